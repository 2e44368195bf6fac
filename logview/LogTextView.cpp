// SPDX-License-Identifier: MIT
#include "LogTextView.h"

#include "LogTextAccessible_p.h"
#include "LogViewText_p.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The most text shaped and broken into lines at once. Longer paragraphs are
// laid out in pieces, so that one huge line costs time in proportion to its
// length (the shaper and the line breaker are not linear in it); a piece
// ends after a space or at a character's end, and so does its last line.
constexpr qsizetype pieceUnits = 2048;
// Inside one huge grapheme cluster (marks on marks) the pieces are smaller:
// shaping a cluster costs the square of its length.
constexpr qsizetype clusterPieceUnits = 256;
// A line count too large for the cache: the layout is asked instead.
constexpr quint16 manyLines = 0xFFFF;
// Laid-out entries kept, in UTF-16 units (plus a little per entry): far more
// than a screen shows.
constexpr qsizetype layoutCacheUnits = 256 * 1024;
// Charged for an entry on top of its text, so that many short entries fill the cache too: an entry
// of 100 units costs 164, and 1598 of those fit into the 262144 units.
constexpr qsizetype layoutOverheadUnits = 64;
// One line a tick, see autoScroll(): 50 ms give at most 20 lines a second.
constexpr int autoScrollMilliseconds = 50;
// Qt reports wheel angles in eighths of a degree; 120 is the 15 degree notch of a common mouse
// wheel.
constexpr int wheelStep = 120;

bool isBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// The entry's paragraphs as (start, length): the text between line breaks, a
// CRLF counting as one break. An entry's last break ends its last paragraph.
std::vector<std::pair<qsizetype, qsizetype>> paragraphsOf(QStringView text)
{
    // "a\r\nb\n" gives (0,1) and (3,1): the last break opens no third paragraph. "a\n\nb" gives
    // (0,1), (2,0) and (3,1), so a blank line between breaks is kept as an empty paragraph.
    std::vector<std::pair<qsizetype, qsizetype>> paragraphs;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isBreak(c))
            continue;
        paragraphs.emplace_back(start, i - start);
        // Steps over the line feed of a CRLF, which would otherwise count as a second break and
        // add an empty paragraph.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break is a paragraph of its own. An empty text still yields (0,0), so an
    // entry has at least one paragraph and hence at least one line.
    if (start < text.size() || paragraphs.empty())
        paragraphs.emplace_back(start, text.size() - start);
    return paragraphs;
}

// Where the piece of paragraph that starts at from ends.
qsizetype pieceEnd(QStringView paragraph, qsizetype from)
{
    // From here on more than pieceUnits units are left, so reading paragraph[limit] or
    // paragraph[cut] below stays inside the paragraph. The results below all lie beyond from,
    // which is what ends the loop in layoutOf().
    if (paragraph.size() - from <= pieceUnits)
        return paragraph.size();
    // The search runs back from the limit through the second half of the piece and returns the
    // index after the space. With from 0 and a space at 2000 the piece ends at 2001; a space at
    // 900 is too early to be used.
    const qsizetype limit = from + pieceUnits;
    // After a space late in the piece: a line would break there anyway.
    for (qsizetype i = limit; i > from + pieceUnits / 2; --i) {
        if (paragraph[i - 1] == u' ' || paragraph[i - 1] == u'\t')
            return i;
    }
    // One unit more than a piece is handed over, so that the finder can see whether the character
    // at the limit goes on behind it.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, paragraph.mid(from, pieceUnits + 1));
    graphemes.setPosition(pieceUnits);
    if (graphemes.isAtBoundary())
        return limit;
    // A boundary in the first half would make a short piece, so it counts as being inside one huge
    // cluster and the small fixed cut below is taken.
    if (const qsizetype boundary = graphemes.toPreviousBoundary(); boundary > pieceUnits / 2)
        return from + boundary;
    // Cuts inside the cluster, but not between the two halves of a surrogate pair: then the piece
    // is 255 units long instead of 256.
    qsizetype cut = from + clusterPieceUnits;
    if (paragraph[cut - 1].isHighSurrogate() && paragraph[cut].isLowSurrogate())
        --cut;
    return cut;
}

// Strict order down the log: false for equal positions, which moveTop() and clampedTop() rely on.
bool before(LogTextView::Position a, LogTextView::Position b)
{
    return a.entry < b.entry || (a.entry == b.entry && a.line < b.line);
}

} // namespace

// One entry broken into lines at the current width. The text is cut into pieces with a QTextLayout
// each, while lines numbers the lines of the whole entry through all pieces. Offsets given and
// returned here count from the entry's start, whereas a QTextLine counts from the start of its
// piece; pieceStarts converts between the two.
struct LogTextView::EntryLayout
{
    struct LineRef
    {
        // Index into pieces, and the number of the line within that piece, where counting starts
        // again at 0.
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

    // A QTextLine refers to the QTextLayout it came from, so it must not be used after this
    // EntryLayout is gone.
    QTextLine textLine(qsizetype i) const
    {
        const LineRef ref = lines[size_t(i)];
        return pieces[ref.piece]->lineAt(int(ref.line));
    }
    qsizetype pieceOfLine(qsizetype i) const { return lines[size_t(i)].piece; }
    qsizetype lineStart(qsizetype i) const { return pieceStarts[lines[size_t(i)].piece] + textLine(i).textStart(); }
    qsizetype lineEnd(qsizetype i) const { return lineStart(i) + textLine(i).textLength(); }
    // The line holding offset; an offset in a line break belongs to the line before.
    qsizetype lineOfOffset(qsizetype offset) const
    {
        qsizetype low = 0;
        qsizetype high = qsizetype(lines.size()) - 1;
        while (low < high) {
            // Rounded up, because low = middle would make no progress with two candidates left if
            // middle could equal low.
            const qsizetype middle = (low + high + 1) / 2;
            if (lineStart(middle) <= offset)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    }
};

LogTextView::LogTextView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_ownStore(new LogTextStore(this))
    , m_store(m_ownStore)
{
    LogTextAccessible::installFactory();
    m_layouts.setMaxCost(layoutCacheUnits);
    // Qt no longer clears the viewport before painting, so paintEvent() has to fill the whole
    // rectangle it is asked for.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The bars are hidden, but the vertical one still holds range, page and value: syncScrollBar()
    // writes them and scrollBarMoved() reacts to changes.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_settleTimer.setSingleShot(true);
    // Fires when control is back in the event loop, so a burst of appends within one turn is
    // settled once.
    m_settleTimer.setInterval(0);
    connect(&m_settleTimer, &QTimer::timeout, this, &LogTextView::settleNow);
    m_autoScrollTimer.setInterval(autoScrollMilliseconds);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, &LogTextView::autoScroll);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LogTextView::scrollBarMoved);
    watchStore();
    syncScrollBar();
}

LogTextView::~LogTextView()
{
    // The store may outlive the view (a mirror pane): stop listening first.
    disconnect(m_appendedConnection);
    // ~QObject would drop the connections too, but runs after the members of this class are
    // destroyed; a signal in between would reach a slot that uses them.
    disconnect(m_clearedConnection);
    disconnect(m_destroyedConnection);
}

void LogTextView::watchStore()
{
    m_appendedConnection = connect(m_store, &LogTextStore::entriesAppended, this, &LogTextView::entriesAppended);
    m_clearedConnection = connect(m_store, &LogTextStore::cleared, this, &LogTextView::storeCleared);
    // The view's own store is its child and lives as long as the view needs it, so its destruction
    // is not watched.
    if (m_store != m_ownStore) {
        // destroyed comes from ~QObject, when the LogTextStore part of the object has already been
        // destructed; the slot therefore switches stores before anything can ask for text or
        // lengths.
        m_destroyedConnection = connect(m_store, &QObject::destroyed, this, [this] {
            // Nothing of the going store may be read any more.
            m_store = m_ownStore;
            replaceTextStorage(nullptr);
        });
    }
}

// Shows another store, or the view's own one for null. The view does not take ownership. What was
// derived from the old store is dropped, since entry indexes, look numbers and text positions mean
// something else in the new one; view and selection go back to the start.
void LogTextView::replaceTextStorage(LogTextStore *store)
{
    disconnect(m_appendedConnection);
    disconnect(m_clearedConnection);
    disconnect(m_destroyedConnection);
    m_store = store ? store : m_ownStore;
    watchStore();
    // 0 stands for a line count not yet known; lineCount() fills it in when it is first needed.
    m_lineCounts.assign(size_t(m_store->entryCount()), 0);
    m_layouts.clear();
    m_lookLineHeights.clear();
    m_top = {};
    m_end = {};
    m_followEnd = false;
    m_endDirty = true;
    // No entry needs a repaint of its own: the whole viewport is marked below, and the dirty end
    // makes settleNow() do its work.
    m_firstUnsettled = -1;
    m_anchor = m_position = 0;
    addPending(viewport()->rect());
    settleNow();
    emit selectionChanged();
}

void LogTextView::setString(const QString &text)
{
    // Changes the store itself, so other views on the same store change with it. This view follows
    // through the store's signals like the others.
    m_store->setString(text);
}

// --- Appending ---------------------------------------------------------------

void LogTextView::entriesAppended(qsizetype first, qsizetype count)
{
    // Notes what came in and leaves the layout for later, so that an append does not wait for line
    // breaking. The new entries get the count 0, unknown.
    m_lineCounts.resize(size_t(m_store->entryCount()), 0);
    // Keeps the earliest entry of a burst: after entries 10, 11 and 12 it is still 10, and
    // settleNow() repaints from there down.
    if (m_firstUnsettled < 0)
        m_firstUnsettled = first;
    m_endDirty = true;
    if (!m_settleTimer.isActive())
        m_settleTimer.start();
    notifyAccessibility(first, count);
}

void LogTextView::storeCleared()
{
    // Must be read before the reset below. A bare position without selected text goes back to 0
    // without a signal.
    const bool hadSelection = m_anchor != m_position;
    m_lineCounts.clear();
    m_layouts.clear();
    m_top = {};
    m_end = {};
    m_followEnd = false;
    // An empty log ends where it starts, so m_end is already right. With both marks clean, the
    // settle() inside syncScrollBar() returns at once.
    m_endDirty = false;
    m_firstUnsettled = -1;
    m_anchor = m_position = 0;
    addPending(viewport()->rect());
    syncScrollBar();
    if (hadSelection)
        emit selectionChanged();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, QString(), QString());
        QAccessible::updateAccessibility(&event);
    }
}

void LogTextView::settle() const
{
    // Lets const queries catch up with pending appends before they answer, so callers see the
    // state as if settling had happened at once.
    const_cast<LogTextView *>(this)->settleNow();
}

// Brings end, pending paint area, top and scroll bar up to date after appends, in that order. It
// runs from the timer, or earlier when a query, a key or a paint needs settled values; a second
// call finds nothing to do.
void LogTextView::settleNow()
{
    m_settleTimer.stop();
    if (!m_endDirty && m_firstUnsettled < 0)
        return;
    if (m_endDirty) {
        m_end = computeEnd();
        m_endDirty = false;
    }
    // Both marks must be clean before moveTop() and syncScrollBar() are called: these reach
    // visibleEntries(), which settles again, and would recurse without end.
    const qsizetype first = m_firstUnsettled;
    m_firstUnsettled = -1;
    // New entries that show where the view is now: a short log, or a view
    // whose last lines are blank.
    if (first >= 0) {
        // Measured against the old top and before moveTop(), which shifts the pending area
        // together with the pixels on screen. Entries below the viewport give no y and need no
        // painting.
        if (const std::optional<int> y = entryY(first))
            addPending(QRect(0, *y, viewport()->width(), viewport()->height() - *y));
    }
    // moveTop() updates the scroll bar as well, even when the top stays where it is.
    if (m_followEnd)
        moveTop(m_end);
    else
        syncScrollBar();
}

void LogTextView::displayNow()
{
    // Paints what is pending at once instead of waiting for the event loop. In a hidden viewport
    // the area is just forgotten, as Qt paints the whole widget when it is shown.
    settleNow();
    if (!m_pending.isEmpty() && viewport()->isVisible())
        viewport()->repaint(m_pending);
    m_pending = QRegion();
}

void LogTextView::addPending(const QRect &rect)
{
    const QRect clipped = rect & viewport()->rect();
    if (clipped.isEmpty())
        return;
    // Recorded twice: m_pending is what displayNow() repaints at once, update() asks Qt for the
    // same area in its normal course.
    m_pending += clipped;
    viewport()->update(clipped);
}

void LogTextView::notifyAccessibility(qsizetype first, qsizetype count) const
{
    // Checked first because the event carries a copy of the appended text, which is wasted when no
    // assistive tool listens.
    if (!QAccessible::isActive())
        return;
    const qsizetype start = m_store->entryStart(first);
    const qsizetype end = m_store->entryStart(first + count);
    QAccessibleTextInsertEvent event(
        const_cast<LogTextView *>(this), int(std::min<qsizetype>(start, INT_MAX)), m_store->text(start, end - start));
    QAccessible::updateAccessibility(&event);
}

// --- Layout ----------------------------------------------------------------------

int LogTextView::layoutWidth() const
{
    // At least 1, so that lines are still given a positive width when the view is narrower than
    // its two margins.
    return std::max(1, viewport()->width() - 2 * textMargin);
}

int LogTextView::usableHeight() const
{
    return std::max(0, viewport()->height() - 2 * textMargin);
}

int LogTextView::lineHeight(qsizetype entry) const
{
    const auto look = size_t(std::max<qsizetype>(m_store->entryLook(entry), 0));
    if (look >= m_lookLineHeights.size())
        m_lookLineHeights.resize(look + 1, 0);
    // Taken after the resize, which may move the vector's elements. 0 means not measured yet,
    // hence the minimum of 1 below.
    int &height = m_lookLineHeights[look];
    if (height == 0)
        height = std::max(1, int(std::ceil(QFontMetricsF(m_store->entryFont(entry), viewport()).height())));
    return height;
}

// Breaks an entry into paragraphs, those into pieces and those into lines, and notes the line
// count on the way. The result belongs to the cache, which may delete it when another entry is
// laid out, so callers take what they need from it before they go on to the next entry.
const LogTextView::EntryLayout &LogTextView::layoutOf(qsizetype entry) const
{
    if (const EntryLayout *cached = m_layouts.object(entry))
        return *cached;
    if (size_t(entry) >= m_lineCounts.size())
        m_lineCounts.resize(size_t(m_store->entryCount()), 0);
    auto layout = std::make_unique<EntryLayout>();
    const QString text = m_store->entryText(entry);
    const QFont &font = m_store->entryFont(entry);
    const int height = lineHeight(entry);
    const qreal width = layoutWidth();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const auto &[start, length] : paragraphsOf(text)) {
        const QStringView paragraph = QStringView(text).mid(start, length);
        qsizetype from = 0;
        // The body runs once even for an empty paragraph: an empty QTextLayout still makes one
        // line, so a blank line takes up its height and an entry has at least one line.
        do {
            const qsizetype to = pieceEnd(paragraph, from);
            auto piece = std::make_unique<QTextLayout>(paragraph.mid(from, to - from).toString(), font, viewport());
            piece->setTextOption(option);
            // Keeps the shaped text after endLayout(); otherwise Qt would shape it again when the
            // piece is drawn or measured.
            piece->setCacheEnabled(true);
            const auto pieceIndex = quint32(layout->pieces.size());
            const qsizetype firstLine = qsizetype(layout->lines.size());
            piece->beginLayout();
            quint32 lineIndex = 0;
            for (QTextLine line = piece->createLine(); line.isValid(); line = piece->createLine()) {
                line.setLineWidth(width);
                // Lines sit on the fixed grid of lineHeight(), not at their own height, and count
                // from the top of the piece; paintEvent() adds where the piece begins.
                line.setPosition(QPointF(0, qreal(lineIndex) * height));
                layout->lines.push_back({ pieceIndex, lineIndex++ });
            }
            piece->endLayout();
            layout->pieceStarts.push_back(start + from);
            layout->pieceFirstLines.push_back(firstLine);
            // Set for the last piece of a paragraph, and there only if a break follows. In
            // "ab\ncd" the first piece gets 2 and the second -1.
            layout->pieceBreaks.push_back(to == paragraph.size() && start + length < text.size() ? start + length : -1);
            layout->pieces.push_back(std::move(piece));
            from = to;
        } while (from < paragraph.size());
    }
    const qsizetype lines = qsizetype(layout->lines.size());
    // Counts that do not fit are stored as manyLines: 70000 lines become 65535, and lineCount()
    // then asks the layout.
    m_lineCounts[size_t(entry)] = quint16(std::min<qsizetype>(lines, manyLines));
    EntryLayout *made = layout.release();
    m_layouts.insert(entry, made, text.size() + layoutOverheadUnits);
    return *made;
}

qsizetype LogTextView::lineCount(qsizetype entry) const
{
    // An index outside the log has 0 lines; an existing entry has at least 1.
    if (entry < 0 || entry >= m_store->entryCount())
        return 0;
    // The count outlives the layout in the cache, so scrolling over entries once seen does not lay
    // them out again. An unknown count costs one layout here.
    const quint16 known = m_lineCounts[size_t(entry)];
    if (known != 0 && known != manyLines)
        return known;
    return qsizetype(layoutOf(entry).lines.size());
}

void LogTextView::relayout()
{
    // Needed when the width or a font changes: wrapping, line counts and heights all depend on
    // them. Entries are laid out again one by one as they are asked for, not the whole log at
    // once.
    m_layouts.clear();
    std::fill(m_lineCounts.begin(), m_lineCounts.end(), quint16(0));
    m_lookLineHeights.clear();
    m_layoutWidth = layoutWidth();
    if (m_store->entryCount() > 0)
        m_top.line = std::min(m_top.line, lineCount(m_top.entry) - 1);
    m_endDirty = true;
    addPending(viewport()->rect());
    settleNow();
}

// Moves one line down, across entries. At the log's last line it returns false and leaves position
// as it was; callers use that to stop and to tell that nothing moved.
bool LogTextView::nextLine(Position &position) const
{
    if (position.line + 1 < lineCount(position.entry)) {
        ++position.line;
    } else if (position.entry + 1 < m_store->entryCount()) {
        ++position.entry;
        position.line = 0;
    } else {
        return false;
    }
    return true;
}

bool LogTextView::previousLine(Position &position) const
{
    if (position.line > 0) {
        --position.line;
    } else if (position.entry > 0) {
        --position.entry;
        // May have to lay out the entry above to learn which line is its last.
        position.line = lineCount(position.entry) - 1;
    } else {
        return false;
    }
    return true;
}

// The top with which the given line is the last whole line in view. It walks up while whole lines
// fit: at a usable height of 100 and lines of 16, 84 pixels remain, five more lines take 80, and
// the top is five lines above. The walk covers about one screen, however long the log is.
LogTextView::Position LogTextView::topShowingAtBottom(Position line) const
{
    // Negative when not even one line fits; then the line itself becomes the top.
    qsizetype room = usableHeight() - lineHeight(line.entry);
    Position top = line;
    for (Position above = line; previousLine(above);) {
        const int height = lineHeight(above.entry);
        if (height > room)
            break;
        room -= height;
        top = above;
    }
    return top;
}

LogTextView::Position LogTextView::computeEnd() const
{
    const qsizetype count = m_store->entryCount();
    if (count == 0)
        return {};
    // m_end is the lowest top that scrolling allows, with the log's last line at the bottom. If
    // the whole log fits, the walk stops at its first line, and there is nothing to scroll.
    return topShowingAtBottom({ count - 1, lineCount(count - 1) - 1 });
}

LogTextView::Position LogTextView::clampedTop(Position top) const
{
    const qsizetype count = m_store->entryCount();
    if (count == 0)
        return {};
    top.entry = std::clamp<qsizetype>(top.entry, 0, count - 1);
    top.line = std::clamp<qsizetype>(top.line, 0, lineCount(top.entry) - 1);
    // Compares with m_end, so the view must be settled before this is called.
    return before(m_end, top) ? m_end : top;
}

// Height from the top of line a to the top of line b, where a must not come after b. Across
// entries it gives -1 once the sum exceeds limit and stops counting there, so far jumps stay
// cheap; within one entry the distance comes back whatever the limit.
qsizetype LogTextView::pixelsBetween(Position a, Position b, qsizetype limit) const
{
    if (a.entry == b.entry)
        return (b.line - a.line) * lineHeight(a.entry);
    qsizetype pixels = (lineCount(a.entry) - a.line) * lineHeight(a.entry);
    for (qsizetype entry = a.entry + 1; entry < b.entry && pixels <= limit; ++entry)
        pixels += lineCount(entry) * lineHeight(entry);
    if (pixels > limit)
        return -1;
    pixels += b.line * lineHeight(b.entry);
    return pixels > limit ? -1 : pixels;
}

std::optional<int> LogTextView::entryY(qsizetype entry) const
{
    if (entry < m_top.entry || entry >= m_store->entryCount())
        return std::nullopt;
    const int bottom = viewport()->height();
    qsizetype y = textMargin - m_top.line * lineHeight(m_top.entry);
    for (qsizetype e = m_top.entry; e < entry; ++e) {
        y += lineCount(e) * lineHeight(e);
        if (y >= bottom)
            return std::nullopt;
    }
    return int(y);
}

LogTextView::Position LogTextView::lineOfPosition(qsizetype position) const
{
    const qsizetype entry = m_store->entryAt(position);
    if (entry < 0)
        return {};
    // The position length() belongs to the last entry, with an offset just behind its text; that
    // leads to the entry's last line.
    const qsizetype offset
        = std::clamp<qsizetype>(position - m_store->entryStart(entry), 0, m_store->entryLength(entry));
    return { entry, layoutOf(entry).lineOfOffset(offset) };
}

std::pair<qsizetype, qsizetype> LogTextView::visibleEntries() const
{
    settle();
    const qsizetype count = m_store->entryCount();
    // An empty range, first after last; syncScrollBar() turns its size 0 into a page step of 1.
    if (count == 0)
        return { 0, -1 };
    const int bottom = viewport()->height() - textMargin;
    qsizetype y = textMargin - m_top.line * lineHeight(m_top.entry);
    qsizetype last = m_top.entry;
    // The last entry counts even if just part of its first line is in view.
    for (qsizetype e = m_top.entry; e < count && y < bottom; ++e) {
        last = e;
        y += lineCount(e) * lineHeight(e);
    }
    return { m_top.entry, last };
}

// --- Scrolling ---------------------------------------------------------------------

LogTextView::Position LogTextView::topPosition() const
{
    settle();
    return m_top;
}

LogTextView::Position LogTextView::endPosition() const
{
    settle();
    return m_end;
}

void LogTextView::setTopPosition(Position top)
{
    // Settled first because clampedTop() needs the current end. Choosing a top explicitly stops
    // following the end, so later appends leave the view where it is.
    settleNow();
    m_followEnd = false;
    moveTop(clampedTop(top));
}

void LogTextView::scrollByLines(qsizetype lines)
{
    // Counting has to start from the top as settled: while the view follows the end, m_top may
    // still be the place before the latest appends.
    settleNow();
    Position top = m_top;
    // Walks to the log's very last line if asked; setTopPosition() then holds the result at m_end.
    for (; lines > 0 && nextLine(top); --lines) { }
    for (; lines < 0 && previousLine(top); ++lines) { }
    setTopPosition(top);
}

// Sets the top and arranges the repaint; the top has to be valid already. Small moves shift the
// pixels on screen, larger ones repaint everything. It leaves m_followEnd to its callers.
void LogTextView::moveTop(Position top)
{
    // The top may stay while the log grew, so the bar's range still needs an update.
    if (top == m_top) {
        syncScrollBar();
        return;
    }
    const Position old = m_top;
    m_top = top;
    // The top margin is left out, since it stays blank and text must not be shifted into it.
    const QRect area(0, textMargin, viewport()->width(), viewport()->height() - textMargin);
    const int room = area.height();
    // Content moved up (the top went down the log) or down.
    const qsizetype up = before(old, top) ? pixelsBetween(old, top, room) : -1;
    const qsizetype down = before(top, old) ? pixelsBetween(top, old, room) : -1;
    // Far away (more than a screen): everything is new.
    const qsizetype dy = up > 0 ? -up : down > 0 ? down : 0;
    // dy is negative when the content moves up: two lines of 16 further down the log give -32. It
    // is 0 when pixelsBetween() gave up, and then the whole viewport is repainted.
    if (viewport()->isVisible() && !m_painting && dy != 0 && std::abs(dy) < room) {
        // What was on screen moves; only the strip that comes in is painted.
        const QRegion inside = m_pending & area;
        // Parts still waiting for paint move with the pixels around them; left in place,
        // displayNow() would repaint the wrong spot.
        m_pending -= inside;
        m_pending += inside.translated(0, int(dy)) & area;
        viewport()->scroll(0, int(dy), area);
        // The strip that came in: with area.bottom() at 299 and dy at -32 it starts at 268 and is
        // 32 high, down to row 299.
        addPending(dy < 0 ? QRect(0, area.bottom() + 1 + int(dy), area.width(), int(-dy))
                          : QRect(0, area.top(), area.width(), int(dy)));
    } else {
        addPending(viewport()->rect());
    }
    syncScrollBar();
}

void LogTextView::syncScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    // Changing range or value makes the bar emit valueChanged; the mark keeps scrollBarMoved()
    // from taking that for a move by the user and cutting the top to the start of its entry.
    m_syncingScrollBar = true;
    const auto [first, last] = visibleEntries();
    // The bar counts entries, not lines or pixels, so its range is known without laying out the
    // log. The maximum is the entry on top when the log's end shows.
    bar->setRange(0, int(std::min<qsizetype>(m_end.entry, INT_MAX)));
    bar->setPageStep(int(std::clamp<qsizetype>(last - first + 1, 1, INT_MAX)));
    bar->setSingleStep(1);
    bar->setValue(int(std::min<qsizetype>(m_top.entry, INT_MAX)));
    m_syncingScrollBar = false;
}

void LogTextView::scrollBarMoved(int value)
{
    if (m_syncingScrollBar)
        return;
    settleNow();
    // Moving the bar stops following, even when it is moved to its end.
    m_followEnd = false;
    // The bar's end is the log's end, whatever line of its entry that is.
    moveTop(value >= verticalScrollBar()->maximum() ? m_end : clampedTop({ value, 0 }));
}

void LogTextView::scrollContentsBy(int, int)
{
    // The scroll bar counts entries; scrollBarMoved() does the scrolling.
}

void LogTextView::scrollRangeToVisible(LogTextRange range)
{
    // Scrolls as little as needed. A range at the log's very end has a special meaning: the view
    // follows the end from then on, also through later appends.
    const qsizetype length = m_store->length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    if (start == length && length > 0) {
        // Following the end costs nothing until the view is drawn or asked.
        m_followEnd = true;
        m_endDirty = true;
        if (!m_settleTimer.isActive())
            m_settleTimer.start();
        return;
    }
    settleNow();
    // The start of the log is reached without laying out the range.
    if (start == 0 && range.length <= 0) {
        m_followEnd = false;
        moveTop({});
        return;
    }
    const qsizetype end = std::clamp<qsizetype>(start + range.length, start, length);
    const Position first = lineOfPosition(start);
    // The line of the range's last character, not of the position behind it: for location 10 and
    // length 5 that is 14. Position 15 may already be on the next line, which need not be shown.
    const Position last = range.length > 0 ? lineOfPosition(end - 1) : first;
    Position top = m_top;
    // A range starting above the view gets its first line on top. One ending below it gets its
    // last line to the bottom, unless it is taller than the view: then its first line goes on top.
    // A range in full view moves nothing.
    if (before(first, m_top)) {
        top = first;
    } else {
        const Position bottomTop = topShowingAtBottom(last);
        if (before(m_top, bottomTop))
            top = before(first, bottomTop) ? first : bottomTop;
    }
    if (top == m_top)
        return;
    m_followEnd = false;
    moveTop(clampedTop(top));
}

int LogTextView::distanceToEnd() const
{
    // Following the end: at the end, without laying anything out.
    if (m_followEnd)
        return 0;
    settle();
    if (m_top == m_end)
        return 0;
    const qsizetype pixels = pixelsBetween(m_top, m_end, usableHeight());
    // At least 1 when the top is not at the end, so that 0 means at the end; usableHeight() + 1
    // stands for more than a screen.
    return int(pixels < 0 ? usableHeight() + 1 : std::max<qsizetype>(pixels, 1));
}

// Runs while the button is held with the mouse above or below the viewport, when no move events
// need arrive. Each tick scrolls one line and extends the selection to the edge line that came in.
void LogTextView::autoScroll()
{
    if (m_lastMousePosition.y() < 0)
        scrollByLines(-1);
    else if (m_lastMousePosition.y() >= viewport()->height())
        scrollByLines(1);
    else
        return;
    const QPoint inside(m_lastMousePosition.x(), std::clamp(m_lastMousePosition.y(), 0, viewport()->height() - 1));
    setSelection(m_anchor, positionAt(inside), false);
}

// --- Geometry ------------------------------------------------------------------------

qsizetype LogTextView::positionAt(QPoint point) const
{
    settle();
    const qsizetype count = m_store->entryCount();
    if (count == 0)
        return 0;
    // Walks down from the top line. A point in the top margin gives the top line, a point below
    // the log's last line gives length().
    Position line = m_top;
    qsizetype y = textMargin;
    for (;;) {
        const int height = lineHeight(line.entry);
        if (point.y() < y + height)
            break;
        y += height;
        if (!nextLine(line))
            return m_store->length();
    }
    const EntryLayout &layout = layoutOf(line.entry);
    const QTextLine textLine = layout.textLine(line.line);
    int cursor = textLine.xToCursor(point.x() - textMargin);
    // The space a line ends in belongs to the next line when wrapped there.
    cursor = std::min(cursor, textLine.textStart() + textLine.textLength());
    // The cursor counts from the start of its piece, so three offsets add up: entry start 1000,
    // piece start 2048 and cursor 7 give position 3055.
    const qsizetype offset = layout.pieceStarts[size_t(layout.pieceOfLine(line.line))] + cursor;
    return m_store->entryStart(line.entry) + offset;
}

// The rectangle of the character at position in viewport coordinates, empty if its line is not in
// view.
QRect LogTextView::rectForPosition(qsizetype position) const
{
    settle();
    if (m_store->entryCount() == 0)
        return QRect();
    const Position line = lineOfPosition(position);
    const std::optional<int> entryTop = entryY(line.entry);
    if (!entryTop)
        return QRect();
    const int height = lineHeight(line.entry);
    const int y = *entryTop + int(line.line) * height;
    // The line just above the top begins a whole height higher, at textMargin - height, and is
    // ruled out here although its entry may be in view.
    if (y < textMargin - height / 2 || y >= viewport()->height())
        return QRect();
    const EntryLayout &layout = layoutOf(line.entry);
    const QTextLine textLine = layout.textLine(line.line);
    const qsizetype pieceStart = layout.pieceStarts[size_t(layout.pieceOfLine(line.line))];
    const int cursor = int(position - m_store->entryStart(line.entry) - pieceStart);
    const qreal x = textLine.cursorToX(cursor);
    // At a line's end there is no next character, so half a line height serves as the width.
    const qreal next
        = cursor < textLine.textStart() + textLine.textLength() ? textLine.cursorToX(cursor + 1) : x + height / 2.0;
    // At least one pixel wide, also where the next cursor position is not to the right, as in
    // right-to-left text. This QRect constructor takes the last pixel inside, hence the - 1.
    return QRect(
        QPoint(int(x) + textMargin, y), QPoint(int(std::ceil(std::max(next, x + 1))) + textMargin - 1, y + height - 1));
}

// --- Painting -------------------------------------------------------------------------

void LogTextView::paintEvent(QPaintEvent *event)
{
    if (m_endDirty || m_firstUnsettled >= 0) {
        // Appends since the last settle: catch up, and paint all of it.
        const Position before = m_top;
        settleNow();
        // The event covers just the area known before settling; once the top has moved, the rest
        // of the viewport is out of date too.
        if (!(m_top == before))
            viewport()->update();
    }
    m_pending -= event->region();
    // Keeps moveTop() from shifting pixels while they are being drawn. The guard clears the mark
    // on the early return for an empty log as well.
    m_painting = true;
    const auto painted = qScopeGuard([this] { m_painting = false; });
    QPainter painter(viewport());
    const QRect clip = event->rect();
    painter.fillRect(clip, palette().brush(QPalette::Base));
    const qsizetype count = m_store->entryCount();
    if (count == 0)
        return;
    // Lines above the top lie in the margin: never draw there.
    const QRect textArea(0, textMargin, viewport()->width(), viewport()->height() - textMargin);
    painter.setClipRect(clip & textArea);
    painter.setPen(palette().color(QPalette::Text));

    // Without the focus the selection is drawn in the inactive colours, which is why focus changes
    // repaint it.
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selectionFormat;
    selectionFormat.setBackground(palette().brush(group, QPalette::Highlight));
    selectionFormat.setForeground(palette().brush(group, QPalette::HighlightedText));
    const qsizetype selectionStart = std::min(m_anchor, m_position);
    const qsizetype selectionEnd = std::max(m_anchor, m_position);

    // Starts above the margin when the top line is not the first of its entry; the clip set above
    // cuts off what lies there.
    qsizetype entryTop = textMargin - m_top.line * lineHeight(m_top.entry);
    for (qsizetype entry = m_top.entry; entry < count && entryTop <= clip.bottom(); ++entry) {
        const int height = lineHeight(entry);
        // Entries above what is painted (most of them, after an append) are skipped by their line count.
        const qsizetype entryBottom = entryTop + lineCount(entry) * height;
        if (entryBottom <= clip.top()) {
            entryTop = entryBottom;
            continue;
        }
        const EntryLayout &layout = layoutOf(entry);
        const qsizetype start = m_store->entryStart(entry);
        const QColor &background = m_store->entryBackground(entry);
        QTextCharFormat backgroundFormat;
        if (background.isValid())
            backgroundFormat.setBackground(background);
        // Pieces are skipped by their line counts in the same way, so an entry of thousands of
        // lines costs just the pieces in view.
        for (size_t piece = 0; piece < layout.pieces.size(); ++piece) {
            const QTextLayout &text = *layout.pieces[piece];
            const qsizetype pieceTop = entryTop + layout.pieceFirstLines[piece] * height;
            const qsizetype pieceBottom = pieceTop + qsizetype(text.lineCount()) * height;
            if (pieceBottom <= clip.top())
                continue;
            if (pieceTop > clip.bottom())
                break;
            const qsizetype pieceStart = start + layout.pieceStarts[piece];
            const qsizetype pieceLength = text.text().size();
            // The selection is appended after the entry's background so that it is drawn over it.
            QList<QTextLayout::FormatRange> formats;
            if (background.isValid())
                formats.append({ 0, int(pieceLength), backgroundFormat });
            // The part of the selection inside this piece. A piece at 100 to 150 and a selection
            // from 120 to 300 give 120 to 150, that is offset 20 and length 30.
            const qsizetype from = std::max(selectionStart, pieceStart);
            const qsizetype to = std::min(selectionEnd, pieceStart + pieceLength);
            if (from < to)
                formats.append({ int(from - pieceStart), int(to - from), selectionFormat });
            text.draw(&painter, QPointF(textMargin, qreal(pieceTop)), formats, QRectF(clip));
            // A selected line break shows as a little selected space.
            if (const qsizetype lineBreak = layout.pieceBreaks[piece]; lineBreak >= 0) {
                // The break is not part of any piece's text, so draw() cannot mark it. A CRLF is
                // judged by its first unit.
                const qsizetype at = start + lineBreak;
                if (at >= selectionStart && at < selectionEnd) {
                    const QTextLine last = text.lineAt(text.lineCount() - 1);
                    const qreal x = textMargin + last.naturalTextWidth();
                    painter.fillRect(
                        QRectF(x, qreal(pieceBottom - height), height / 3.0, height), selectionFormat.background());
                }
            }
        }
        entryTop = entryBottom;
    }
}

// --- Selection ---------------------------------------------------------------------------

LogTextRange LogTextView::selectedRange() const
{
    return { std::min(m_anchor, m_position), std::abs(m_position - m_anchor) };
}

// anchor is the end that stays and position the one that moves; either may come first in the text.
// Both are clamped to the log.
void LogTextView::setSelection(qsizetype anchor, qsizetype position, bool scroll)
{
    const qsizetype length = m_store->length();
    anchor = std::clamp<qsizetype>(anchor, 0, length);
    position = std::clamp<qsizetype>(position, 0, length);
    // Done before the check for changes, so that the position scrolls into view even when the
    // selection stays the same.
    if (scroll)
        scrollRangeToVisible({ position, 0 });
    if (anchor == m_anchor && position == m_position)
        return;
    // No caret is painted, so moving an empty selection changes nothing on screen. The signal is
    // sent all the same.
    const bool visibleChange = m_anchor != m_position || anchor != position;
    m_anchor = anchor;
    m_position = position;
    if (visibleChange)
        addPending(viewport()->rect());
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, int(std::min<qsizetype>(std::min(anchor, position), INT_MAX)),
            int(std::min<qsizetype>(std::max(anchor, position), INT_MAX)));
        QAccessible::updateAccessibility(&event);
    }
    emit selectionChanged();
}

void LogTextView::setSelectedRange(LogTextRange range)
{
    const qsizetype length = m_store->length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(start + range.length, start, length);
    // Not scrolled from here: setSelection() would look at the range's end alone and, for a range
    // reaching the log's end, start to follow it.
    setSelection(start, end, false);
    scrollRangeToVisible({ start, end - start });
}

QString LogTextView::selectedText() const
{
    const LogTextRange range = selectedRange();
    return m_store->text(range.location, range.length);
}

void LogTextView::copy()
{
    // Without a selection the clipboard keeps what it has.
    if (m_anchor != m_position)
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogTextView::selectAll()
{
    setSelection(0, m_store->length(), false);
}

QMenu *LogTextView::createContextMenu()
{
    // The caller has to delete the menu; the parent does so at the latest when the view goes.
    // Which actions are enabled is decided now, so a menu is made afresh each time.
    auto *menu = new QMenu(this);
    QAction *copyAction = menu->addAction(LogViewText::lookup(UiText::ui, "Copy"), this, &LogTextView::copy);
    copyAction->setObjectName(u"copyAction"_s);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(m_anchor != m_position);
    QAction *selectAllAction
        = menu->addAction(LogViewText::lookup(UiText::ui, "Select All"), this, &LogTextView::selectAll);
    selectAllAction->setObjectName(u"selectAllAction"_s);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(m_store->length() > 0);
    return menu;
}

void LogTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    // popup() returns while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- Keyboard ------------------------------------------------------------------------------

namespace {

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

// Read by event(), keyPressEvent() and extendSelectionByKey(), so a new row is claimed from window
// shortcuts and handled as well; its Move needs a case in movedPosition().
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

// Works out where a Move leads from a position and changes nothing. The result is a position in
// the log, whichever entry it lands in.
qsizetype LogTextView::movedPosition(qsizetype from, int operation) const
{
    const qsizetype length = m_store->length();
    if (operation == StartOfLog)
        return 0;
    if (operation == EndOfLog || m_store->entryCount() == 0)
        return length;
    const Position line = lineOfPosition(from);
    const qsizetype entryStart = m_store->entryStart(line.entry);
    const qsizetype entryLength = m_store->entryLength(line.entry);
    const EntryLayout &layout = layoutOf(line.entry);
    const qsizetype offset = from - entryStart;
    switch (operation) {
    case NextChar:
    case PreviousChar:
    case NextWord:
    case PreviousWord: {
        const bool forwards = operation == NextChar || operation == NextWord;
        // Being behind the entry's text is possible in the last entry alone: elsewhere that
        // position is already the start of the next entry.
        if (forwards && offset >= entryLength)
            return length;
        if (!forwards && from == 0)
            return 0;
        // Going back from an entry's start goes into the entry before.
        const qsizetype entry = !forwards && offset == 0 ? line.entry - 1 : line.entry;
        const qsizetype start = m_store->entryStart(entry);
        const QString text = m_store->entryText(entry);
        QTextBoundaryFinder finder(operation == NextWord || operation == PreviousWord ? QTextBoundaryFinder::Word
                                                                                      : QTextBoundaryFinder::Grapheme,
            text);
        // Coming from an entry's start this is the end of the entry before: with entries starting
        // at 80 and 100, from 100 becomes 20 in the first one's text, and the search goes back
        // from there.
        finder.setPosition(from - start);
        const qsizetype boundary = forwards ? finder.toNextBoundary() : finder.toPreviousBoundary();
        // The finder returns -1 when it finds no further boundary; the entry's end or start then
        // takes its place.
        return start + (boundary < 0 ? (forwards ? text.size() : 0) : boundary);
    }
    case StartOfLine:
        return entryStart + layout.lineStart(line.line);
    case EndOfLine:
        return entryStart + layout.lineEnd(line.line);
    case NextLine:
    case PreviousLine:
    case NextPage:
    case PreviousPage: {
        const QTextLine textLine = layout.textLine(line.line);
        const qsizetype pieceStart = layout.pieceStarts[size_t(layout.pieceOfLine(line.line))];
        // Fetched before the walk below, which may lay out other entries and push this layout out
        // of the cache.
        const qreal x = textLine.cursorToX(int(offset - pieceStart));
        const bool forwards = operation == NextLine || operation == NextPage;
        qsizetype steps = 1;
        // One line less than fits, so that a line of the old page stays in view: at 160 pixels and
        // lines of 16 a page is 9 lines. At least one line is moved.
        if (operation == NextPage || operation == PreviousPage)
            steps = std::max(1, usableHeight() / lineHeight(line.entry) - 1);
        Position target = line;
        for (; steps > 0 && (forwards ? nextLine(target) : previousLine(target)); --steps) { }
        // No line in that direction: the position goes to the very end or start of the log. A page
        // cut short by the log's edge keeps the line it reached.
        if (target == line)
            return forwards ? length : 0;
        const EntryLayout &targetLayout = layoutOf(target.entry);
        const QTextLine targetLine = targetLayout.textLine(target.line);
        const int cursor = std::min(targetLine.xToCursor(x), targetLine.textStart() + targetLine.textLength());
        return m_store->entryStart(target.entry)
            + targetLayout.pieceStarts[size_t(targetLayout.pieceOfLine(target.line))] + cursor;
    }
    default:
        return from;
    }
}

void LogTextView::extendSelectionByKey(QKeyEvent *event)
{
    for (const KeyMove &keyMove : selectionKeys) {
        if (event->matches(keyMove.key)) {
            setSelection(m_anchor, movedPosition(m_position, keyMove.move), true);
            return;
        }
    }
}

void LogTextView::keyPressEvent(QKeyEvent *event)
{
    settleNow();
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    // Must come before the switch below, which looks at the key without its modifiers: Shift+Up
    // would scroll there instead of extending the selection.
    for (const KeyMove &keyMove : selectionKeys) {
        if (event->matches(keyMove.key)) {
            extendSelectionByKey(event);
            return;
        }
    }
    const qsizetype page = std::max(1, usableHeight() / lineHeight(m_top.entry) - 1);
    switch (event->key()) {
    case Qt::Key_Up:
        scrollByLines(-1);
        return;
    case Qt::Key_Down:
        scrollByLines(1);
        return;
    case Qt::Key_PageUp:
        scrollByLines(-page);
        return;
    case Qt::Key_PageDown:
        scrollByLines(page);
        return;
    case Qt::Key_Home:
        // Home ends following the log's end, while End below turns it on, since a range at
        // length() means just that.
        scrollRangeToVisible({ 0, 0 });
        return;
    case Qt::Key_End:
        scrollRangeToVisible({ m_store->length(), 0 });
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

bool LogTextView::event(QEvent *event)
{
    // The view's own keys win over window shortcuts while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool own = key == QKeySequence::Copy || key == QKeySequence::SelectAll
            || std::any_of(std::begin(selectionKeys), std::end(selectionKeys),
                [key](const KeyMove &keyMove) { return key->matches(keyMove.key); });
        // Qt sends an accepted override on as an ordinary key press, which keyPressEvent() then
        // handles.
        if (own) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// --- Mouse ------------------------------------------------------------------------------------

void LogTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype position = positionAt(event->position().toPoint());
    m_selecting = true;
    m_lastMousePosition = event->position().toPoint();
    // With Shift the old anchor stays and the selection reaches to the click; without it both ends
    // go to the click, which drops the selection.
    if (event->modifiers() & Qt::ShiftModifier)
        setSelection(m_anchor, position, false);
    else
        setSelection(position, position, false);
}

void LogTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    m_lastMousePosition = event->position().toPoint();
    // Outside, move events alone would stop the scrolling as soon as the mouse rests, so the timer
    // takes over until the mouse comes back in or the button is released.
    const bool outside = m_lastMousePosition.y() < 0 || m_lastMousePosition.y() >= viewport()->height();
    if (outside && !m_autoScrollTimer.isActive())
        m_autoScrollTimer.start();
    else if (!outside)
        m_autoScrollTimer.stop();
    const QPoint inside(m_lastMousePosition.x(), std::clamp(m_lastMousePosition.y(), 0, viewport()->height() - 1));
    setSelection(m_anchor, positionAt(inside), false);
}

void LogTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_selecting = false;
    m_autoScrollTimer.stop();
    // On platforms with a separate mouse selection, such as X11, the selected text goes there; the
    // normal clipboard is left alone.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (m_anchor != m_position && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_store->entryCount() == 0)
        return;
    const qsizetype position = positionAt(event->position().toPoint());
    const qsizetype entry = m_store->entryAt(position);
    const qsizetype start = m_store->entryStart(entry);
    const QString text = m_store->entryText(entry);
    const qsizetype offset = std::min(position - start, text.size());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(offset);
    // Stays at the click if a word starts right there, otherwise goes back to the boundary before.
    // In "error: disk" a click at offset 9 selects 7 to 11.
    qsizetype from = offset;
    if (!words.isAtBoundary() || !(words.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
        from = std::max<qsizetype>(words.toPreviousBoundary(), 0);
    // The search back may have moved the finder, so it is put at the click again before looking
    // forwards.
    words.setPosition(offset);
    qsizetype to = words.toNextBoundary();
    if (to < 0)
        to = text.size();
    // The button is still down: dragging on extends the selection from the word's start, which is
    // now the anchor.
    m_selecting = true;
    setSelection(start + from, start + to, false);
}

void LogTextView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        // A purely horizontal turn is left to the parent widget.
        event->ignore();
        return;
    }
    // Whole steps only; a touchpad's small steps add up.
    m_wheelRemainder += delta;
    // Division rounds towards zero, so the remainder keeps its sign and both directions add up
    // alike: three deltas of 50 make 150, which is one step with 30 left over.
    const int steps = m_wheelRemainder / wheelStep;
    m_wheelRemainder -= steps * wheelStep;
    // A positive delta means turning away from the user, which goes up the log, hence the minus.
    scrollByLines(-qsizetype(steps) * QApplication::wheelScrollLines());
    event->accept();
}

// --- Focus and changes -----------------------------------------------------------------------

void LogTextView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Focus changes just the selection's colours, so without a selection there is nothing to
    // repaint.
    if (m_anchor != m_position)
        addPending(viewport()->rect());
}

void LogTextView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (m_anchor != m_position)
        addPending(viewport()->rect());
}

void LogTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        relayout();
        break;
    case QEvent::PaletteChange:
        // Colours do not affect line breaks, so the layouts are kept.
        addPending(viewport()->rect());
        break;
    default:
        break;
    }
}

void LogTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Line breaks depend on the width alone. A change of height keeps the layouts and just moves
    // the end, as a different number of lines fits on the screen.
    if (layoutWidth() != m_layoutWidth) {
        relayout();
        return;
    }
    m_endDirty = true;
    addPending(viewport()->rect());
    settleNow();
}
