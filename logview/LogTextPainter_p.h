// SPDX-License-Identifier: MIT
#pragma once

#include "LogTextView.h"

#include <QPalette>
#include <QTextCharFormat>

class LogLineLayout;
class QPainter;

// Paints a log view's lines from its top line down, only those in the clip:
// each entry in its font on its background, the selection in the palette's
// highlight (a selected line break as a narrow selected space). Made for one
// paint event.
class LogTextPainter
{
public:
    LogTextPainter(
        const LogLineLayout &lines, const QPalette &palette, QPalette::ColorGroup group, LogTextRange selection);

    // Fills clip with the base colour and draws the lines there, the top
    // line's top at LogTextView::textMargin; the margin above stays blank.
    void paint(QPainter &painter, const QRect &clip, const QSize &viewport, LogTextView::Position top) const;

private:
    // The entry whose first line's top is at entryTop (above the view when
    // the top line is further down in it).
    void paintEntry(QPainter &painter, const QRect &clip, qsizetype entry, qsizetype entryTop) const;

    const LogLineLayout &m_lines;
    const QPalette &m_palette;
    QTextCharFormat m_selectionFormat;
    qsizetype m_selectionStart;
    qsizetype m_selectionEnd;
};
