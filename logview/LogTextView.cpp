// SPDX-License-Identifier: MIT
#include "LogTextView.h"

#include <QHash>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

LogTextStore::LogTextStore(QObject *parent)
    : QObject(parent)
    , m_document(new QTextDocument(this))
    , m_end(m_document)
{
    // The log only grows; an undo stack would keep a second copy of it.
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(3);
}

QString LogTextStore::string() const
{
    // toRawText() keeps no-break spaces, which toPlainText() would turn into spaces.
    QString text = m_document->toRawText();
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    }
    return text;
}

qsizetype LogTextStore::length() const
{
    // The document's last block break is its own, not the log's.
    return m_document->characterCount() - 1;
}

std::vector<LogTextRun> LogTextStore::runs() const
{
    std::vector<LogTextRun> runs;
    // Formats are shared: look each one up once.
    QHash<int, std::pair<QFont, QColor>> looks;
    const auto add = [&](int formatIndex, qsizetype length) {
        auto look = looks.find(formatIndex);
        if (look == looks.end()) {
            const QTextCharFormat format = m_document->allFormats().value(formatIndex).toCharFormat();
            const QColor background = format.hasProperty(QTextFormat::BackgroundBrush)
                ? format.background().color() : QColor();
            look = looks.insert(formatIndex, {format.font(), background});
        }
        if (!runs.empty() && runs.back().font == look->first && runs.back().background == look->second)
            runs.back().length += length;
        else
            runs.push_back({length, look->first, look->second});
    };
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            add(fragment.charFormatIndex(), fragment.length());
        }
        // The break after a block carries the format that the next block starts with.
        const QTextBlock next = block.next();
        if (next.isValid())
            add(next.charFormatIndex(), 1);
    }
    return runs;
}

void LogTextStore::appendAttributedString(const QString &text, const QFont &font, const QColor &background)
{
    if (text.isEmpty())
        return;
    QTextCharFormat format;
    format.setFont(font);
    if (background.isValid())
        format.setBackground(background);
    emit aboutToAppend();
    m_end.movePosition(QTextCursor::End);
    m_end.insertText(text, format);
    emit appended();
}

void LogTextStore::setString(const QString &text)
{
    m_document->clear();
    appendAttributedString(text, m_document->defaultFont(), QColor());
}

LogTextView::LogTextView(QWidget *parent)
    : QTextEdit(parent)
    , m_ownStore(new LogTextStore(this))
    , m_store(m_ownStore)
{
    setDocument(m_store->document());
    watchStore();
}

void LogTextView::replaceTextStorage(LogTextStore *store)
{
    disconnect(m_store, nullptr, this, nullptr);
    m_store = store ? store : m_ownStore;
    setDocument(m_store->document());
    watchStore();
}

void LogTextView::watchStore()
{
    // Entries are inserted at the end, and a cursor end standing there moves
    // along with the inserted text (Qt can keep a cursor's position on insert,
    // not its anchor). The selection must stay where the user put it.
    connect(m_store, &LogTextStore::aboutToAppend, this, [this] {
        const QTextCursor cursor = textCursor();
        m_anchorBeforeAppend = cursor.anchor();
        m_positionBeforeAppend = cursor.position();
    });
    connect(m_store, &LogTextStore::appended, this, [this] {
        QTextCursor cursor = textCursor();
        if (cursor.anchor() == m_anchorBeforeAppend && cursor.position() == m_positionBeforeAppend)
            return;
        // setTextCursor() scrolls to the cursor; the view must not move.
        const int vertical = verticalScrollBar()->value();
        const int horizontal = horizontalScrollBar()->value();
        cursor.setPosition(m_anchorBeforeAppend);
        cursor.setPosition(m_positionBeforeAppend, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        verticalScrollBar()->setValue(vertical);
        horizontalScrollBar()->setValue(horizontal);
    });
}

void LogTextView::setString(const QString &text)
{
    m_store->setString(text);
}

LogTextRange LogTextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void LogTextView::setSelectedRange(LogTextRange range)
{
    const qsizetype length = m_store->length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(start + range.length, start, length);
    QTextCursor cursor(document());
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    scrollRangeToVisible({start, end - start});
}

void LogTextView::scrollRangeToVisible(LogTextRange range)
{
    QScrollBar *bar = verticalScrollBar();
    const qsizetype length = m_store->length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    if (start == 0 && range.length == 0) {
        // The empty range at the start: the first line and the margin above it.
        bar->setValue(bar->minimum());
        return;
    }
    if (start == length) {
        // The empty range at the end: the last line and the margin under it.
        bar->setValue(bar->maximum());
        return;
    }
    QTextCursor cursor(document());
    cursor.setPosition(int(start));
    QRect rect = cursorRect(cursor);
    if (range.length > 0) {
        cursor.setPosition(int(std::min(start + range.length, length)));
        rect = rect.united(cursorRect(cursor));
    }
    const int viewportHeight = viewport()->height();
    if (rect.top() < 0)
        bar->setValue(bar->value() + rect.top());
    else if (rect.bottom() >= viewportHeight)
        bar->setValue(bar->value() + std::min(rect.top(), rect.bottom() - viewportHeight + 1));
}

int LogTextView::distanceToEnd() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}
