// SPDX-License-Identifier: MIT
#include "LogTextPainter_p.h"

#include "LogLineLayout_p.h"
#include "LogTextStore.h"

#include <QPainter>

// Draws the slice of a log that a paint event exposes, working downwards from the top position.
// The constructor turns the selection into a half-open range of text positions and prepares its
// highlight format. paint() converts line counts into pixel tops and passes the entries that reach
// into the clip to paintEntry(), which draws their pieces and any selected line breaks. The line
// layout and the palette are held by reference, so both must outlive the painter.
LogTextPainter::LogTextPainter(
    const LogLineLayout &lines, const QPalette &palette, QPalette::ColorGroup group, LogTextRange selection)
    : m_lines(lines)
    , m_palette(palette)
    , m_selectionStart(selection.location)
    , m_selectionEnd(selection.location + selection.length)
{
    m_selectionFormat.setBackground(palette.brush(group, QPalette::Highlight));
    m_selectionFormat.setForeground(palette.brush(group, QPalette::HighlightedText));
}

void LogTextPainter::paint(QPainter &painter, const QRect &clip, const QSize &viewport, LogTextView::Position top) const
{
    constexpr int margin = LogTextView::textMargin;
    painter.fillRect(clip, m_palette.brush(QPalette::Base));
    const qsizetype count = m_lines.store().entryCount();
    if (count == 0)
        return;
    // Lines above the top lie in the margin: never draw there.
    const QRect textArea(0, margin, viewport.width(), viewport.height() - margin);
    painter.setClipRect(clip & textArea);
    painter.setPen(m_palette.color(QPalette::Text));

    qsizetype entryTop = margin - top.line * m_lines.lineHeight(top.entry);
    for (qsizetype entry = top.entry; entry < count && entryTop <= clip.bottom(); ++entry) {
        // Entries above what is painted (most of them, after an append) are skipped by their line count.
        const qsizetype entryBottom = entryTop + m_lines.lineCount(entry) * m_lines.lineHeight(entry);
        if (entryBottom > clip.top())
            paintEntry(painter, clip, entry, entryTop);
        entryTop = entryBottom;
    }
}

void LogTextPainter::paintEntry(QPainter &painter, const QRect &clip, qsizetype entry, qsizetype entryTop) const
{
    const LogTextStore &store = m_lines.store();
    const LogLineLayout::EntryLayout &layout = m_lines.layoutOf(entry);
    const int height = m_lines.lineHeight(entry);
    const qsizetype start = store.entryStart(entry);
    const QColor &background = store.entryBackground(entry);
    QTextCharFormat backgroundFormat;
    if (background.isValid())
        backgroundFormat.setBackground(background);
    for (size_t piece = 0; piece < layout.pieces.size(); ++piece) {
        const QTextLayout &text = *layout.pieces[piece];
        const qsizetype pieceTop = entryTop + layout.pieceFirstLines[piece] * height;
        const qsizetype pieceBottom = pieceTop + qsizetype(text.lineCount()) * height;
        if (pieceBottom <= clip.top())
            continue;
        // Pieces stack downwards, so none after this one can reach the clip either.
        if (pieceTop > clip.bottom())
            break;
        const qsizetype pieceStart = start + layout.pieceStarts[piece];
        const qsizetype pieceLength = text.text().size();
        QList<QTextLayout::FormatRange> formats;
        if (background.isValid())
            formats.append({ 0, int(pieceLength), backgroundFormat });
        // The overlap of two half-open ranges: a selection from 110 to 130 on a piece from 100 to
        // 120 gives 110 to 120, so a format at 10 with length 10. Without an overlap, from is not
        // below to.
        const qsizetype from = std::max(m_selectionStart, pieceStart);
        const qsizetype to = std::min(m_selectionEnd, pieceStart + pieceLength);
        if (from < to)
            formats.append({ int(from - pieceStart), int(to - from), m_selectionFormat });
        text.draw(&painter, QPointF(LogTextView::textMargin, qreal(pieceTop)), formats, QRectF(clip));
        // A selected line break shows as a little selected space.
        if (const qsizetype lineBreak = layout.pieceBreaks[piece]; lineBreak >= 0) {
            const qsizetype at = start + lineBreak;
            // The break comes after the piece's text, where no format range reaches, so it is
            // filled by hand behind the piece's last line.
            if (at >= m_selectionStart && at < m_selectionEnd) {
                const QTextLine last = text.lineAt(text.lineCount() - 1);
                const qreal x = LogTextView::textMargin + last.naturalTextWidth();
                painter.fillRect(
                    QRectF(x, qreal(pieceBottom - height), height / 3.0, height), m_selectionFormat.background());
            }
        }
    }
}
