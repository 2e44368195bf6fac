// SPDX-License-Identifier: MIT
#include "LogTextSelection_p.h"

#include "LogLineLayout_p.h"
#include "LogTextView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Turns key presses and mouse events into an anchor and a moving end, both text positions in the
// whole log. Keys go through movedPosition(), mouse points through the view's positionAt(), and
// both finish in select(), which clamps the ends and tells the view. A press or double click
// starts a drag, moves extend it and the release ends it. While the pointer rests outside the
// viewport, a timer goes on scrolling and selecting from the last pointer position stored.
constexpr int autoScrollMilliseconds = 50;

// Local to this file, so movedPosition() is declared with a plain int for it.
enum Move {
    NextChar,
    PreviousChar,
    NextWord,
    PreviousWord,
    NextLine,
    PreviousLine,
    StartOfLine,
    EndOfLine,
    NextPage,
    PreviousPage,
    StartOfLog,
    EndOfLog
};

struct KeyMove
{
    QKeySequence::StandardKey key;
    Move move;
};

// Both isOwnKey() and keyPress() read this table, so they agree on which keys are taken. A new
// Move also needs a case in movedPosition(), whose default leaves the position where it is.
constexpr KeyMove selectionKeys[] = {
    { QKeySequence::SelectNextChar, NextChar },
    { QKeySequence::SelectPreviousChar, PreviousChar },
    { QKeySequence::SelectNextWord, NextWord },
    { QKeySequence::SelectPreviousWord, PreviousWord },
    { QKeySequence::SelectNextLine, NextLine },
    { QKeySequence::SelectPreviousLine, PreviousLine },
    { QKeySequence::SelectStartOfLine, StartOfLine },
    { QKeySequence::SelectEndOfLine, EndOfLine },
    { QKeySequence::SelectNextPage, NextPage },
    { QKeySequence::SelectPreviousPage, PreviousPage },
    { QKeySequence::SelectStartOfDocument, StartOfLog },
    { QKeySequence::SelectEndOfDocument, EndOfLog },
};

} // namespace

LogTextSelection::LogTextSelection(LogTextView *view, const LogLineLayout &lines)
    : m_view(view)
    , m_lines(lines)
{
    m_autoScrollTimer.setInterval(autoScrollMilliseconds);
    // With the view as context, the connection ends when the view is destroyed.
    QObject::connect(&m_autoScrollTimer, &QTimer::timeout, view, [this] { autoScroll(); });
}

LogTextRange LogTextSelection::range() const
{
    // The anchor may lie after the moving end: anchor 12 and position 5 give location 5, length 7.
    return { std::min(m_anchor, m_position), std::abs(m_position - m_anchor) };
}

void LogTextSelection::select(qsizetype anchor, qsizetype position, bool scroll)
{
    const qsizetype length = m_view->textStorage()->length();
    anchor = std::clamp<qsizetype>(anchor, 0, length);
    position = std::clamp<qsizetype>(position, 0, length);
    // Done before the early return below, so a key that cannot move the end any further still
    // brings it into view.
    if (scroll)
        m_view->scrollRangeToVisible({ position, 0 });
    if (anchor == m_anchor && position == m_position)
        return;
    // False only when the selection was empty and stays empty, as when a click moves both ends
    // from 5 to 9: no highlight appears or goes.
    const bool visibleChange = m_anchor != m_position || anchor != position;
    m_anchor = anchor;
    m_position = position;
    m_view->selectionMoved(visibleChange);
}

// --- Keyboard ---------------------------------------------------------------------------------

bool LogTextSelection::isOwnKey(const QKeyEvent *event)
{
    return event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)
        || std::any_of(std::begin(selectionKeys), std::end(selectionKeys),
            [event](const KeyMove &keyMove) { return event->matches(keyMove.key); });
}

bool LogTextSelection::keyPress(const QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        m_view->copy();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        m_view->selectAll();
        return true;
    }
    for (const KeyMove &keyMove : selectionKeys) {
        if (event->matches(keyMove.key)) {
            // The anchor stays, so repeated keys grow or shrink the selection at its moving end.
            select(m_anchor, movedPosition(m_position, keyMove.move), true);
            return true;
        }
    }
    return false;
}

qsizetype LogTextSelection::movedPosition(qsizetype from, int move) const
{
    const LogTextStore &store = *m_view->textStorage();
    const qsizetype length = store.length();
    if (move == StartOfLog)
        return 0;
    if (move == EndOfLog || store.entryCount() == 0)
        return length;
    const LogTextView::Position line = m_lines.lineOfPosition(from);
    const qsizetype entryStart = store.entryStart(line.entry);
    const qsizetype offset = from - entryStart;
    switch (move) {
    case NextChar:
    case PreviousChar:
    case NextWord:
    case PreviousWord: {
        const bool forwards = move == NextChar || move == NextWord;
        if (forwards && offset >= store.entryLength(line.entry))
            return length;
        if (!forwards && from == 0)
            return 0;
        // Going back from an entry's start goes into the entry before.
        const qsizetype entry = !forwards && offset == 0 ? line.entry - 1 : line.entry;
        const qsizetype start = store.entryStart(entry);
        const QString text = store.entryText(entry);
        // Graphemes, not single QChars, are stepped over, so a character stored as a surrogate
        // pair is never split.
        QTextBoundaryFinder finder(
            move == NextWord || move == PreviousWord ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Grapheme, text);
        finder.setPosition(from - start);
        const qsizetype boundary = forwards ? finder.toNextBoundary() : finder.toPreviousBoundary();
        // The finder answers -1 when there is no boundary left; the entry's end or start stands
        // in. Its boundaries count from the entry's start, hence the addition.
        return start + (boundary < 0 ? (forwards ? text.size() : 0) : boundary);
    }
    case StartOfLine:
        return entryStart + m_lines.layoutOf(line.entry).lineStart(line.line);
    case EndOfLine:
        return entryStart + m_lines.layoutOf(line.entry).lineEnd(line.line);
    case NextLine:
    case PreviousLine:
    case NextPage:
    case PreviousPage: {
        // Taken afresh from the current position at each key; no column is remembered from earlier
        // moves.
        const qreal x = m_lines.xOfPosition(line, from);
        const bool forwards = move == NextLine || move == NextPage;
        qsizetype steps = 1;
        // One line less than fits, so that pages overlap: a usable height of 400 at 16 per line
        // gives 25 - 1 = 24 steps. At least one step is made even in a very low view.
        if (move == NextPage || move == PreviousPage)
            steps = std::max(1, m_view->usableHeight() / m_lines.lineHeight(line.entry) - 1);
        LogTextView::Position target = line;
        // Stops early at either end of the log with target on the last line reached, so a page may
        // be shorter than asked.
        for (; steps > 0 && (forwards ? m_lines.nextLine(target) : m_lines.previousLine(target)); --steps) { }
        // Not a single step was possible: from the last line go to the log's end, from the first
        // to its start.
        if (target == line)
            return forwards ? length : 0;
        return m_lines.positionInLine(target, x);
    }
    default:
        return from;
    }
}

// --- Mouse ------------------------------------------------------------------------------------

bool LogTextSelection::mousePress(const QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    const qsizetype position = m_view->positionAt(event->position().toPoint());
    m_selecting = true;
    m_lastMousePosition = event->position().toPoint();
    // Shift extends the existing selection from its anchor; a plain click collapses it to the
    // clicked position.
    if (event->modifiers() & Qt::ShiftModifier)
        select(m_anchor, position, false);
    else
        select(position, position, false);
    return true;
}

void LogTextSelection::mouseMove(const QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    m_lastMousePosition = event->position().toPoint();
    const int height = m_view->viewport()->height();
    const bool outside = m_lastMousePosition.y() < 0 || m_lastMousePosition.y() >= height;
    // A running timer is left alone, because start() would begin its interval again and steady
    // pointer movement could hold off every tick.
    if (outside && !m_autoScrollTimer.isActive())
        m_autoScrollTimer.start();
    else if (!outside)
        m_autoScrollTimer.stop();
    select(m_anchor, m_view->positionAt(dragPoint()), false);
}

void LogTextSelection::mouseRelease(const QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_selecting = false;
    m_autoScrollTimer.stop();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A plain click leaves the selection empty and must not replace what the platform's selection
    // clipboard holds.
    if (!isEmpty() && clipboard->supportsSelection())
        clipboard->setText(m_view->selectedText(), QClipboard::Selection);
}

void LogTextSelection::mouseDoubleClick(const QMouseEvent *event)
{
    const LogTextStore &store = *m_view->textStorage();
    if (event->button() != Qt::LeftButton || store.entryCount() == 0)
        return;
    const qsizetype position = m_view->positionAt(event->position().toPoint());
    const qsizetype entry = store.entryAt(position);
    const qsizetype start = store.entryStart(entry);
    const QString text = store.entryText(entry);
    const qsizetype offset = std::min(position - start, text.size());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(offset);
    qsizetype from = offset;
    // An offset already at a word's start is kept; otherwise step back. In "foo bar", offset 5
    // steps back to 4, and the next boundary after 5 is 7, so "bar" is selected.
    if (!words.isAtBoundary() || !(words.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
        from = std::max<qsizetype>(words.toPreviousBoundary(), 0);
    // The step back may have moved the finder; the search for the end counts from the clicked
    // offset again.
    words.setPosition(offset);
    qsizetype to = words.toNextBoundary();
    if (to < 0)
        to = text.size();
    // A drag may follow the double click; it extends from the word's start, which is now the
    // anchor.
    m_selecting = true;
    select(start + from, start + to, false);
}

void LogTextSelection::autoScroll()
{
    if (m_lastMousePosition.y() < 0)
        m_view->scrollByLines(-1);
    else if (m_lastMousePosition.y() >= m_view->viewport()->height())
        m_view->scrollByLines(1);
    else
        return;
    // After the scroll the same point lies over other text, so the position must be looked up
    // again.
    select(m_anchor, m_view->positionAt(dragPoint()), false);
}

QPoint LogTextSelection::dragPoint() const
{
    // Only y is held inside: in a viewport 300 high, a pointer at 320 selects to row 299, one at
    // -15 to row 0.
    return QPoint(m_lastMousePosition.x(), std::clamp(m_lastMousePosition.y(), 0, m_view->viewport()->height() - 1));
}
