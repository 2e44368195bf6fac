// SPDX-License-Identifier: MIT
#pragma once

#include "LogTextView.h"

#include <QCache>
#include <QTextLayout>

#include <memory>
#include <vector>

class LogTextStore;
class QWidget;

// The lines of a log view's entries at the viewport's width. An entry is laid
// out when it is first asked for and its line count kept, so that a log of
// millions of entries costs nothing until looked at; laid-out entries are
// cached. Lines are walked as (entry, line) positions, and text positions map
// to lines and to points on them. Points are measured from the left of the
// text and the top of a line, without the view's margin. GUI thread only.
class LogLineLayout
{
public:
    using Position = LogTextView::Position;

    // An entry's paragraphs laid out in pieces, each a QTextLayout whose lines
    // stack from 0 at the entry's line height; its lines, in order, point into them.
    struct EntryLayout
    {
        struct LineRef
        {
            quint32 piece;
            quint32 line;
        };
        std::vector<std::unique_ptr<QTextLayout>> pieces;
        // Per piece: where its text starts in the entry, its first line, and
        // where the line break after it is (-1: none).
        std::vector<qsizetype> pieceStarts;
        std::vector<qsizetype> pieceFirstLines;
        std::vector<qsizetype> pieceBreaks;
        std::vector<LineRef> lines;

        QTextLine textLine(qsizetype i) const
        {
            const LineRef ref = lines[size_t(i)];
            return pieces[ref.piece]->lineAt(int(ref.line));
        }
        qsizetype pieceOfLine(qsizetype i) const { return lines[size_t(i)].piece; }
        qsizetype lineStart(qsizetype i) const { return pieceStarts[lines[size_t(i)].piece] + textLine(i).textStart(); }
        qsizetype lineEnd(qsizetype i) const { return lineStart(i) + textLine(i).textLength(); }
        // The line holding offset; an offset in a line break belongs to the line before.
        qsizetype lineOfOffset(qsizetype offset) const;
    };

    // Lays out store's entries in viewport (its fonts, its width).
    LogLineLayout(const LogTextStore *store, QWidget *viewport);

    const LogTextStore &store() const { return *m_store; }
    // Lays out store from now on; nothing of the old one is kept.
    void setStore(const LogTextStore *store);
    // Makes room for the entries the store appended.
    void entriesAppended();
    // Forgets the entries of the emptied store.
    void storeCleared();

    // The width lines wrap at: the viewport's, less the margins.
    int width() const;
    // True when width() is not the one of the last relayout().
    bool widthChanged() const { return width() != m_laidOutWidth; }
    // Forgets every layout, line count and line height: the width, the font
    // or the style changed.
    void relayout();

    const EntryLayout &layoutOf(qsizetype entry) const;
    // Lines of the entry (0 for none such); lays it out if need be.
    qsizetype lineCount(qsizetype entry) const;
    // The pixel height of the entry's lines, one for each look.
    int lineHeight(qsizetype entry) const;

    // Steps to the line after (before) position, in the entry or the next
    // (previous) one; false, position unchanged, at the log's end (start).
    bool nextLine(Position &position) const;
    bool previousLine(Position &position) const;
    // Pixels from a's top to b's top (b at or after a), or -1 when more than limit.
    qsizetype pixelsBetween(Position a, Position b, qsizetype limit) const;
    // The first line of those that end with line and fit in height.
    Position topShowingAtBottom(Position line, int height) const;
    // The line holding the text position (clamped to the text).
    Position lineOfPosition(qsizetype position) const;

    // Where the character at position (on line) starts, across the line.
    qreal xOfPosition(Position line, qsizetype position) const;
    // The text position on line nearest to x; never past the line's end.
    qsizetype positionInLine(Position line, qreal x) const;
    // The text position at point, which is measured from the top of line top;
    // the end of the text below the last line.
    qsizetype positionAt(Position top, QPoint point) const;
    // Where the character at position (on line) is drawn: its line's top at 0.
    QRect characterRect(Position line, qsizetype position) const;

private:
    // A line count too large for m_lineCounts: the layout is asked instead.
    static constexpr quint16 manyLines = 0xFFFF;

    const LogTextStore *m_store;
    QWidget *m_viewport;
    int m_laidOutWidth = -1;
    // Line counts of entries at the current width; 0 not known yet, manyLines:
    // look at the layout.
    mutable std::vector<quint16> m_lineCounts;
    mutable QCache<qsizetype, EntryLayout> m_layouts;
    mutable std::vector<int> m_lookLineHeights;
};
