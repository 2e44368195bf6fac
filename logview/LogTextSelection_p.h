// SPDX-License-Identifier: MIT
#pragma once

#include "LogTextStore.h"

#include <QPoint>
#include <QTimer>

class LogLineLayout;
class LogTextView;
class QKeyEvent;
class QMouseEvent;

// The selection of a log's text view and the input that makes it: the
// selection keys, a drag with the left button (the view scrolls while the
// pointer is above or below it), a double click's word. It holds the anchor
// and the moving end; the view paints them and tells of each change.
class LogTextSelection
{
public:
    LogTextSelection(LogTextView *view, const LogLineLayout &lines);

    qsizetype anchor() const { return m_anchor; }
    // The moving end, where keyboard selection goes on.
    qsizetype position() const { return m_position; }
    bool isEmpty() const { return m_anchor == m_position; }
    LogTextRange range() const;
    // Sets both ends (clamped to the text); with scroll, the moving end is
    // scrolled into view first.
    void select(qsizetype anchor, qsizetype position, bool scroll);
    // Both ends to 0, untold: the text went away under the selection.
    void reset() { m_anchor = m_position = 0; }

    // Copy, Select All and the selection keys: the view's own keys.
    static bool isOwnKey(const QKeyEvent *event);
    // Acts on one of the view's own keys; false for any other key.
    bool keyPress(const QKeyEvent *event);
    // false for a button other than the left one.
    bool mousePress(const QMouseEvent *event);
    void mouseMove(const QMouseEvent *event);
    void mouseRelease(const QMouseEvent *event);
    void mouseDoubleClick(const QMouseEvent *event);

private:
    qsizetype movedPosition(qsizetype from, int move) const;
    // The pointer is outside the view, mid-drag: scroll a line towards it.
    void autoScroll();
    // The point the drag selects to: the pointer, held inside the viewport.
    QPoint dragPoint() const;

    LogTextView *m_view;
    const LogLineLayout &m_lines;
    qsizetype m_anchor = 0;
    qsizetype m_position = 0;
    bool m_selecting = false;
    QPoint m_lastMousePosition;
    QTimer m_autoScrollTimer;
};
