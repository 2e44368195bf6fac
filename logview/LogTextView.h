// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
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

// The attributed text of a log: the exact characters, their runs, and a
// QTextDocument that shows them. The document alone would not do: it turns a
// carriage return into a paragraph break, and the saved log must keep it.
class LogTextStore : public QObject
{
    Q_OBJECT

public:
    explicit LogTextStore(QObject *parent = nullptr);

    QTextDocument *document() const { return m_document; }
    const QString &string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    const std::vector<LogTextRun> &runs() const { return m_runs; }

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
    QString m_text;
    std::vector<LogTextRun> m_runs;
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
