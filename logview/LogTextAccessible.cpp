// SPDX-License-Identifier: MIT
#include "LogTextAccessible_p.h"

#include "LogTextView.h"

#include <QTextBoundaryFinder>

#include <climits>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Answers accessibility queries about a log's text view, converting between the int offsets of
// Qt's interface and the store's wider positions. The factory hands out the interface for matching
// widgets. Queries about selection, geometry and scrolling then go to the view, and those about
// text go to its store. The lookups at, before and after an offset share unitAt(), which takes a
// line, word, sentence or character from within a single entry. Positions beyond the int range are
// reported as INT_MAX.
int clampedOffset(qsizetype offset)
{
    return int(std::clamp<qsizetype>(offset, 0, INT_MAX));
}

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// Qt calls this with the object's class name and then with those of its base classes, so a
// subclass of LogTextView matches too. Returning null lets Qt go on to other factories.
QAccessibleInterface *logTextFactory(const QString &className, QObject *object)
{
    if (className == u"LogTextView"_s && object && object->isWidgetType())
        return new LogTextAccessible(static_cast<LogTextView *>(object));
    return nullptr;
}

} // namespace

LogTextAccessible::LogTextAccessible(LogTextView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{ }

void LogTextAccessible::installFactory()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(logTextFactory); });
}

LogTextView *LogTextAccessible::view() const
{
    return static_cast<LogTextView *>(widget());
}

void *LogTextAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The text interface is a second base class with its own address inside the object. The cast
    // has to happen before the pointer becomes void*, because the receiver casts it straight back
    // to that type.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LogTextAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // The EditableText role alone would suggest that the log can be typed into; these flags say
    // otherwise.
    state.readOnly = true;
    state.editable = false;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString LogTextAccessible::text(QAccessible::Text type) const
{
    if (type != QAccessible::Value)
        return QAccessibleWidget::text(type);
    // The lines on screen: the whole log may be far too long to hand over.
    const LogTextStore *store = view()->textStorage();
    const auto [first, last] = view()->visibleEntries();
    if (last < first)
        return QString();
    const qsizetype start = store->entryStart(first);
    // entryStart() gives the log's length for an index past the last entry, so last + 1 also works
    // when the final entry is visible.
    return store->text(start, store->entryStart(last + 1) - start);
}

void LogTextAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    const LogTextRange range = view()->selectedRange();
    // There is at most one selection, index 0. Any other index, or an empty selection, reports 0
    // to 0.
    if (selectionIndex != 0 || range.length == 0) {
        *startOffset = *endOffset = 0;
        return;
    }
    *startOffset = clampedOffset(range.location);
    *endOffset = clampedOffset(range.location + range.length);
}

int LogTextAccessible::selectionCount() const
{
    return view()->selectedRange().length > 0 ? 1 : 0;
}

void LogTextAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void LogTextAccessible::removeSelection(int selectionIndex)
{
    // Collapses the selection to its active end, the position that cursorPosition() reports.
    if (selectionIndex == 0)
        view()->setSelectedRange({ view()->selectionActiveEnd(), 0 });
}

void LogTextAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    // The offsets may come in either order: 9 and 4 select location 4, length 5.
    view()->setSelectedRange({ std::min(startOffset, endOffset), std::abs(endOffset - startOffset) });
}

int LogTextAccessible::cursorPosition() const
{
    return clampedOffset(view()->selectionActiveEnd());
}

void LogTextAccessible::setCursorPosition(int position)
{
    view()->setSelectedRange({ position, 0 });
}

QString LogTextAccessible::text(int startOffset, int endOffset) const
{
    // Widened before subtracting so that the difference cannot overflow an int. A reversed range
    // gives a negative length, which the store treats as empty.
    return view()->textStorage()->text(startOffset, qsizetype(endOffset) - startOffset);
}

bool LogTextAccessible::unitAt(
    qsizetype offset, QAccessible::TextBoundaryType type, qsizetype *start, qsizetype *end) const
{
    const LogTextStore *store = view()->textStorage();
    const qsizetype length = store->length();
    // The end of the log belongs to no unit, so offset == length fails, as does any offset in an
    // empty log.
    if (offset < 0 || offset >= length)
        return false;
    if (type == QAccessible::NoBoundary) {
        *start = 0;
        *end = length;
        return true;
    }
    const qsizetype entry = store->entryAt(offset);
    const qsizetype entryStart = store->entryStart(entry);
    const QString text = store->entryText(entry);
    const qsizetype at = offset - entryStart;
    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
        // A line of the log: from after one break to its next break, included.
        qsizetype from = at;
        // In "ab\ncd", offset 2 is the break itself and yields [0, 3), while offset 3 stops at
        // once after that break and yields [3, 5).
        while (from > 0 && !isBreak(text.at(from - 1)))
            --from;
        qsizetype to = at;
        while (to < text.size() && !isBreak(text.at(to)))
            ++to;
        // In "ab\r\ncd" a search from 0 stops at 2 and moves on by 2, to 4. Without a break the
        // line ends with the entry.
        if (to < text.size())
            to += text.at(to) == u'\r' && to + 1 < text.size() && text.at(to + 1) == u'\n' ? 2 : 1;
        *start = entryStart + from;
        *end = entryStart + to;
        return true;
    }
    const QTextBoundaryFinder::BoundaryType kind = type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
        : type == QAccessible::SentenceBoundary                                      ? QTextBoundaryFinder::Sentence
                                                                                     : QTextBoundaryFinder::Grapheme;
    QTextBoundaryFinder finder(kind, text);
    // Searching back from at + 1 also finds a boundary at the offset itself. In "one two", offset
    // 4 searches back from 5 to 4 and forward from 4 to 7, giving "two".
    finder.setPosition(at + 1);
    qsizetype from = finder.toPreviousBoundary();
    finder.setPosition(at);
    qsizetype to = finder.toNextBoundary();
    *start = entryStart + std::max<qsizetype>(from, 0);
    *end = entryStart + (to < 0 ? text.size() : to);
    return true;
}

QString LogTextAccessible::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const
{
    qsizetype start = 0;
    qsizetype end = 0;
    const qsizetype length = view()->textStorage()->length();
    // At the very end, the unit before it (a screen reader's cursor after the last line).
    const qsizetype at = offset >= length ? length - 1 : offset;
    // Fails for an empty log, where at becomes -1; the range then collapses at the offset asked
    // for.
    if (!unitAt(at, boundaryType, &start, &end)) {
        *startOffset = *endOffset = clampedOffset(offset);
        return QString();
    }
    *startOffset = clampedOffset(start);
    *endOffset = clampedOffset(end);
    return text(*startOffset, *endOffset);
}

QString LogTextAccessible::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const
{
    qsizetype start = 0;
    qsizetype end = 0;
    // Starts with the unit holding offset - 1. If that unit ends beyond offset, the offset lies
    // inside it and the unit before it is taken. For words in "one two", offset 5 first finds [4,
    // 7) and then steps back to the space, [3, 4); offset 4 finds [3, 4) directly.
    if (!unitAt(std::min<qsizetype>(offset, view()->textStorage()->length()) - 1, boundaryType, &start, &end)
        || (end > offset && !unitAt(start - 1, boundaryType, &start, &end))) {
        *startOffset = *endOffset = clampedOffset(offset);
        return QString();
    }
    *startOffset = clampedOffset(start);
    *endOffset = clampedOffset(end);
    return text(*startOffset, *endOffset);
}

QString LogTextAccessible::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const
{
    qsizetype start = 0;
    qsizetype end = 0;
    // The second call starts where the unit holding offset ends, and fails when that unit was the
    // last in the log.
    if (!unitAt(offset, boundaryType, &start, &end) || !unitAt(end, boundaryType, &start, &end)) {
        *startOffset = *endOffset = clampedOffset(offset);
        return QString();
    }
    *startOffset = clampedOffset(start);
    *endOffset = clampedOffset(end);
    return text(*startOffset, *endOffset);
}

int LogTextAccessible::characterCount() const
{
    return clampedOffset(view()->textStorage()->length());
}

QRect LogTextAccessible::characterRect(int offset) const
{
    const QRect rect = view()->rectForPosition(offset);
    if (rect.isEmpty())
        return QRect();
    return QRect(view()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int LogTextAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    // A point outside the viewport has no offset, even if the text would continue there when
    // scrolled.
    if (!view()->viewport()->rect().contains(local))
        return -1;
    return clampedOffset(view()->positionAt(local));
}

void LogTextAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // A reversed range shrinks to an empty one at startIndex.
    view()->scrollRangeToVisible({ startIndex, std::max(endIndex - startIndex, 0) });
}

QString LogTextAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // The entry: every character of it has the same look.
    const LogTextStore *store = view()->textStorage();
    // Negative only for an empty log; offsets outside the text are answered with the first or last
    // entry.
    const qsizetype entry = store->entryAt(offset);
    if (entry < 0) {
        *startOffset = *endOffset = 0;
        return QString();
    }
    *startOffset = clampedOffset(store->entryStart(entry));
    *endOffset = clampedOffset(store->entryStart(entry + 1));
    return QString();
}
