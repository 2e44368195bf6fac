// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QTextCursor>
#include <QTextEdit>

#include "RtfWriter.h"

#include <vector>

class QTextDocument;

// A range of UTF-16 positions in a text.
struct LogTextRange
{
    qsizetype location = 0;
    qsizetype length = 0;
    friend bool operator==(const LogTextRange &, const LogTextRange &) = default;
};

// One attribute run of the log: length characters with one font and an
// optional background (an invalid colour is none).
using LogTextRun = RtfWriter::Run;

// The attributed text of a log, held in one QTextDocument (undo off) and
// nowhere else. The document turns a CR, a CRLF, U+2029 and its frame marks
// U+FDD0 and U+FDD1 inside an entry into block breaks of its own, and shows
// U+2028 as a line break: all of them read back as line feeds. Every other
// character reads back as it was appended.
class LogTextStore : public QObject
{
    Q_OBJECT

public:
    explicit LogTextStore(QObject *parent = nullptr);

    QTextDocument *document() const { return m_document; }
    // The log's characters, block breaks and line separators as line feeds:
    // the text of a saved TXT file.
    QString string() const;
    qsizetype length() const;
    // The attribute runs over string(), neighbours with the same look merged.
    std::vector<LogTextRun> runs() const;

    // Appends text as one run at the end; text already there is not touched.
    void appendAttributedString(const QString &text, const QFont &font, const QColor &background);
    // Replaces the whole text by plain text in the document's default font.
    void setString(const QString &text);

signals:
    // Around every append, for the views that show the store.
    void aboutToAppend();
    void appended();

private:
    QTextDocument *m_document;
    // Kept from one append to the next: making a cursor per entry would cost more.
    QTextCursor m_end;
};

// The read-only text view of a log view. It shows a store of its own until
// replaceTextStorage() makes it show another (the split's mirror pane).
class LogTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit LogTextView(QWidget *parent = nullptr);

    LogTextStore *textStorage() const { return m_store; }
    // Shows store instead of the current one; the view does not own it.
    // nullptr goes back to the view's own store.
    void replaceTextStorage(LogTextStore *store);

    QString string() const { return m_store->string(); }
    void setString(const QString &text);

    LogTextRange selectedRange() const;
    // Selects the range (clamped to the text) and scrolls it into view.
    void setSelectedRange(LogTextRange range);
    // Scrolls as little as needed to show the range; the selection stays.
    void scrollRangeToVisible(LogTextRange range);

    // Pixels between the bottom of the visible part and the end of the text
    // (0 when the end is visible).
    int distanceToEnd() const;

private:
    void watchStore();

    LogTextStore *m_ownStore;
    LogTextStore *m_store;
    int m_anchorBeforeAppend = 0;
    int m_positionBeforeAppend = 0;
};
