// SPDX-License-Identifier: MIT
// The widget: the store it shows, appends, scrolling, focus, and the public
// calls. The lines are laid out by LogLineLayout, painted by LogTextPainter,
// and selected by LogTextSelection.
#include "LogTextView.h"

#include "LogLineLayout_p.h"
#include "LogTextAccessible_p.h"
#include "LogTextPainter_p.h"
#include "LogTextSelection_p.h"
#include "LogViewText_p.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {

// The angle delta that makes one wheel step; wheelEvent() collects smaller ones until they reach
// it.
constexpr int wheelStep = 120;

// Keys for LogViewText::lookup(), which createContextMenu() calls each time it builds the menu.
constexpr char copyText[] = "Copy";
constexpr char selectAllText[] = "Select All";

// Log order: the entry decides, then the line within it, so {3, 9} is before {4, 0}. Equal
// positions are not before each other, which moveTop() relies on to tell up, down and unmoved
// apart.
bool before(LogTextView::Position a, LogTextView::Position b)
{
    return a.entry < b.entry || (a.entry == b.entry && a.line < b.line);
}

} // namespace

LogTextView::LogTextView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_ownStore(new LogTextStore(this))
    , m_store(m_ownStore)
    , m_lines(std::make_unique<LogLineLayout>(m_store, viewport()))
    , m_selection(std::make_unique<LogTextSelection>(this, *m_lines))
{
    LogTextAccessible::installFactory();
    // Qt does not fill the background before a paint event, so painting has to cover the whole
    // exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The bar is hidden but still in use: syncScrollBar() keeps its range and value current, and a
    // change of its value from elsewhere scrolls the view through scrollBarMoved().
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_settleTimer.setSingleShot(true);
    // An interval of 0 fires once the event loop has handled what is waiting, so a burst of
    // appends is laid out once and not once per entry.
    m_settleTimer.setInterval(0);
    connect(&m_settleTimer, &QTimer::timeout, this, &LogTextView::settleNow);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LogTextView::scrollBarMoved);
    watchStore();
    syncScrollBar();
}

LogTextView::~LogTextView()
{
    // The store may outlive the view (a mirror pane): stop listening first.
    disconnect(m_appendedConnection);
    disconnect(m_clearedConnection);
    disconnect(m_destroyedConnection);
}

void LogTextView::watchStore()
{
    // The connections are kept so that replaceTextStorage() and the destructor can cut exactly
    // these.
    m_appendedConnection = connect(m_store, &LogTextStore::entriesAppended, this, &LogTextView::entriesAppended);
    m_clearedConnection = connect(m_store, &LogTextStore::cleared, this, &LogTextView::storeCleared);
    // The view's own store is its child and needs no watching. A store given from outside may be
    // destroyed while it is shown. QObject sends destroyed() from its own destructor, when the
    // LogTextStore part is already gone.
    if (m_store != m_ownStore) {
        m_destroyedConnection = connect(m_store, &QObject::destroyed, this, [this] {
            // Nothing of the going store may be read any more.
            m_store = m_ownStore;
            replaceTextStorage(nullptr);
        });
    }
}

// Shows another store, or the view's own one for null. The old connections are cut first so that
// the view no longer reacts to the old store, and the layout is switched before anything is
// measured.
void LogTextView::replaceTextStorage(LogTextStore *store)
{
    disconnect(m_appendedConnection);
    disconnect(m_clearedConnection);
    disconnect(m_destroyedConnection);
    m_store = store ? store : m_ownStore;
    watchStore();
    m_lines->setStore(m_store);
    m_top = {};
    m_end = {};
    m_followEnd = false;
    // Makes settleNow() compute the end for the new store. No first unsettled entry is needed, as
    // the whole viewport is marked for painting.
    m_endDirty = true;
    m_firstUnsettled = -1;
    m_selection->reset();
    addPending(viewport()->rect());
    settleNow();
    Q_EMIT selectionChanged();
}

void LogTextView::setString(const QString &text)
{
    // Changes the store on show, so other views of the same store change too. This view follows
    // through the store's signals.
    m_store->setString(text);
}

// --- Appending ---------------------------------------------------------------

void LogTextView::entriesAppended(qsizetype first, qsizetype count)
{
    m_lines->entriesAppended();
    // Keeps the earliest entry of a burst: after appends of 10, 11 and 12 it is still 10, and
    // painting from there covers all three.
    if (m_firstUnsettled < 0)
        m_firstUnsettled = first;
    // Only marks the work here. Laying out waits for the timer, a paint event or a call that needs
    // current positions, whichever comes first.
    m_endDirty = true;
    if (!m_settleTimer.isActive())
        m_settleTimer.start();
    notifyAccessibility(first, count);
}

void LogTextView::storeCleared()
{
    // Read before the reset below, which would always leave it false.
    const bool hadSelection = !m_selection->isEmpty();
    m_lines->storeCleared();
    m_top = {};
    m_end = {};
    m_followEnd = false;
    // The end of an empty log is known, so nothing is left to settle. Both marks must be gone
    // before syncScrollBar(), which otherwise settles again by way of visibleEntries().
    m_endDirty = false;
    m_firstUnsettled = -1;
    m_selection->reset();
    addPending(viewport()->rect());
    syncScrollBar();
    if (hadSelection)
        Q_EMIT selectionChanged();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, QString(), QString());
        QAccessible::updateAccessibility(&event);
    }
}

// Lets const queries such as positionAt() answer for the log as it stands now. Catching up may
// scroll the view and mark areas for painting, despite the const.
void LogTextView::settle() const
{
    const_cast<LogTextView *>(this)->settleNow();
}

// Does the work that appends put off: finds the new end, marks new entries on screen for painting,
// then moves to the end or updates the scroll bar. Without outstanding work it returns at once, so
// callers need not check first.
void LogTextView::settleNow()
{
    m_settleTimer.stop();
    if (!m_endDirty && m_firstUnsettled < 0)
        return;
    if (m_endDirty) {
        m_end = computeEnd();
        m_endDirty = false;
    }
    const qsizetype first = m_firstUnsettled;
    // Cleared before the scrolling below, because syncScrollBar() comes back here through
    // visibleEntries() and settle(). With both marks gone that inner call returns at once.
    m_firstUnsettled = -1;
    // New entries that show where the view is now: a short log, or a view
    // whose last lines are blank.
    if (first >= 0) {
        // Measured from the old top, so it has to come before moveTop(), which shifts the marked
        // area along with the content.
        if (const std::optional<int> y = entryY(first))
            addPending(QRect(0, *y, viewport()->width(), viewport()->height() - *y));
    }
    // m_followEnd stays set, so later appends keep the view at the end until something scrolls it
    // elsewhere.
    if (m_followEnd)
        moveTop(m_end);
    else
        syncScrollBar();
}

// Paints what has changed right away instead of waiting for the event loop.
void LogTextView::displayNow()
{
    settleNow();
    if (!m_pending.isEmpty() && viewport()->isVisible())
        viewport()->repaint(m_pending);
    m_pending = QRegion();
}

// Besides asking Qt for an update, the area is kept in m_pending, because displayNow() repaints it
// at once and moveTop() has to shift it when the content scrolls.
void LogTextView::addPending(const QRect &rect)
{
    const QRect clipped = rect & viewport()->rect();
    if (clipped.isEmpty())
        return;
    m_pending += clipped;
    viewport()->update(clipped);
}

void LogTextView::notifyAccessibility(qsizetype first, qsizetype count) const
{
    // Checked first so that the text is not copied out of the store when no assistive tool is
    // listening.
    if (!QAccessible::isActive())
        return;
    const qsizetype start = m_store->entryStart(first);
    const qsizetype end = m_store->entryStart(first + count);
    // Accessibility events count positions in int, so a start beyond that range is reported as
    // INT_MAX.
    QAccessibleTextInsertEvent event(
        const_cast<LogTextView *>(this), int(std::min<qsizetype>(start, INT_MAX)), m_store->text(start, end - start));
    QAccessible::updateAccessibility(&event);
}

// --- Layout ----------------------------------------------------------------------

int LogTextView::usableHeight() const
{
    // The height between the top and bottom margins, 0 for a viewport too small to hold them.
    return std::max(0, viewport()->height() - 2 * textMargin);
}

int LogTextView::lineHeight(qsizetype entry) const
{
    return m_lines->lineHeight(entry);
}

qsizetype LogTextView::lineCount(qsizetype entry) const
{
    return m_lines->lineCount(entry);
}

void LogTextView::relayout()
{
    m_lines->relayout();
    if (m_store->entryCount() > 0)
        m_top.line = std::min(m_top.line, lineCount(m_top.entry) - 1);
    m_endDirty = true;
    addPending(viewport()->rect());
    settleNow();
}

// The furthest the view scrolls: the top at which the log's last line stands at the bottom.
LogTextView::Position LogTextView::computeEnd() const
{
    const qsizetype count = m_store->entryCount();
    if (count == 0)
        return {};
    return m_lines->topShowingAtBottom({ count - 1, lineCount(count - 1) - 1 }, usableHeight());
}

// Brings a wanted top into the log and no further than m_end, so m_end has to be current: callers
// settle first.
LogTextView::Position LogTextView::clampedTop(Position top) const
{
    const qsizetype count = m_store->entryCount();
    if (count == 0)
        return {};
    // The entry goes first because the number of lines depends on it.
    top.entry = std::clamp<qsizetype>(top.entry, 0, count - 1);
    top.line = std::clamp<qsizetype>(top.line, 0, lineCount(top.entry) - 1);
    return before(m_end, top) ? m_end : top;
}

// The y at which the entry's first line starts in the viewport. There is none for an entry above
// the top, outside the log or below the viewport.
std::optional<int> LogTextView::entryY(qsizetype entry) const
{
    if (entry < m_top.entry || entry >= m_store->entryCount())
        return std::nullopt;
    const int bottom = viewport()->height();
    qsizetype y = textMargin - m_top.line * lineHeight(m_top.entry);
    for (qsizetype e = m_top.entry; e < entry; ++e) {
        y += lineCount(e) * lineHeight(e);
        // Stopping here means that a far entry costs no more line counts than fit on a screen.
        if (y >= bottom)
            return std::nullopt;
    }
    return int(y);
}

std::pair<qsizetype, qsizetype> LogTextView::visibleEntries() const
{
    settle();
    const qsizetype count = m_store->entryCount();
    // First 0 and last -1 make last - first + 1 come to 0 entries.
    if (count == 0)
        return { 0, -1 };
    const int bottom = viewport()->height() - textMargin;
    qsizetype y = textMargin - m_top.line * lineHeight(m_top.entry);
    // Starts as the top entry, so that even a viewport without room for a line reports one.
    qsizetype last = m_top.entry;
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
    // Settling comes first: it brings m_end up to date for clampedTop(), and a move to the end
    // still owed happens before this one and not after it.
    settleNow();
    // A scroll to a given place ends following, or the next append would pull the view back to the
    // end.
    m_followEnd = false;
    moveTop(clampedTop(top));
}

void LogTextView::scrollByLines(qsizetype lines)
{
    settleNow();
    // Walks on a copy so that the view moves and paints once for the whole distance. The walk
    // stops early when there is no further line.
    Position top = m_top;
    for (; lines > 0 && m_lines->nextLine(top); --lines) { }
    for (; lines < 0 && m_lines->previousLine(top); ++lines) { }
    setTopPosition(top);
}

void LogTextView::moveTop(Position top)
{
    if (top == m_top) {
        // The log may have grown while the top stayed, so the bar's range still needs an update.
        syncScrollBar();
        return;
    }
    const Position old = m_top;
    m_top = top;
    // Leaves out the top margin, which stays in place while the lines below it move.
    const QRect area(0, textMargin, viewport()->width(), viewport()->height() - textMargin);
    const int room = area.height();
    // Content moved up (the top went down the log) or down.
    const qsizetype up = before(old, top) ? m_lines->pixelsBetween(old, top, room) : -1;
    const qsizetype down = before(top, old) ? m_lines->pixelsBetween(top, old, room) : -1;
    // Far away (more than a screen): everything is new.
    const qsizetype dy = up > 0 ? -up : down > 0 ? down : 0;
    // Moving pixels works only for a visible viewport, outside a paint event, and when part of the
    // old content stays in view. Otherwise everything is painted again.
    if (viewport()->isVisible() && !m_painting && dy != 0 && std::abs(dy) < room) {
        // What was on screen moves; only the strip that comes in is painted.
        const QRegion inside = m_pending & area;
        // Areas not yet painted move with the pixels: one at y 200 is at y 160 after a scroll by
        // -40. Left where it was, the mark would miss the stale pixels.
        m_pending -= inside;
        m_pending += inside.translated(0, int(dy)) & area;
        viewport()->scroll(0, int(dy), area);
        // The strip the move uncovers: for dy -40 the lowest 40 pixels of the area, for dy 40 the
        // topmost. The + 1 is there because QRect::bottom() is the last row inside the rectangle.
        addPending(dy < 0 ? QRect(0, area.bottom() + 1 + int(dy), area.width(), int(-dy))
                          : QRect(0, area.top(), area.width(), int(dy)));
    } else {
        addPending(viewport()->rect());
    }
    syncScrollBar();
}

// The bar counts entries, not lines or pixels, so scrolling within a long entry leaves its value
// alone.
void LogTextView::syncScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    // Changing the range or value sends valueChanged(). Without this flag scrollBarMoved() would
    // take that for a user's scroll, stop following the end and jump to the first line of an
    // entry.
    m_syncingScrollBar = true;
    const auto [first, last] = visibleEntries();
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
    const qsizetype length = m_store->length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    // A range starting at the log's end means "follow the end".
    if (start == length && length > 0) {
        // Following the end costs nothing until the view is drawn or asked.
        m_followEnd = true;
        // Marks the end as outdated even if nothing was appended, because settleNow() returns
        // early without a mark and would not move the view.
        m_endDirty = true;
        if (!m_settleTimer.isActive())
            m_settleTimer.start();
        return;
    }
    settleNow();
    if (start == 0 && range.length <= 0) {
        // Asking for the start ends following even when the view is there already.
        m_followEnd = false;
        moveTop({});
        return;
    }
    const qsizetype end = std::clamp<qsizetype>(start + range.length, start, length);
    const Position first = m_lines->lineOfPosition(start);
    // The range's end is exclusive, so its last unit is at end - 1. Taking end itself could bring
    // in the line after the range.
    const Position last = range.length > 0 ? m_lines->lineOfPosition(end - 1) : first;
    Position top = m_top;
    // A range starting above the view puts its first line at the top. One ending below scrolls
    // down just far enough to show its last line, unless that would push the first line out: then
    // the start wins.
    if (before(first, m_top)) {
        top = first;
    } else {
        const Position bottomTop = m_lines->topShowingAtBottom(last, usableHeight());
        if (before(m_top, bottomTop))
            top = before(first, bottomTop) ? first : bottomTop;
    }
    // The range is in view already. Following the end, if on, goes on.
    if (top == m_top)
        return;
    m_followEnd = false;
    moveTop(clampedTop(top));
}

// In pixels, and 0 only at the very end: any other top gives at least 1. Beyond a screenful it
// gives usableHeight() + 1 and not the true distance, which would mean measuring every entry
// between.
int LogTextView::distanceToEnd() const
{
    // Following the end: at the end, without laying anything out.
    if (m_followEnd)
        return 0;
    settle();
    if (m_top == m_end)
        return 0;
    const qsizetype pixels = m_lines->pixelsBetween(m_top, m_end, usableHeight());
    return int(pixels < 0 ? usableHeight() + 1 : std::max<qsizetype>(pixels, 1));
}

void LogTextView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        // No vertical part: left for a parent widget to handle.
        event->ignore();
        return;
    }
    // Whole steps only; a touchpad's small steps add up.
    m_wheelRemainder += delta;
    // Division drops the fraction and the remainder keeps its sign. Three deltas of 50 make one
    // step on the third and leave 30 for the next event.
    const int steps = m_wheelRemainder / wheelStep;
    m_wheelRemainder -= steps * wheelStep;
    // A positive delta scrolls towards the log's start, hence the minus.
    scrollByLines(-qsizetype(steps) * QApplication::wheelScrollLines());
    event->accept();
}

// --- Geometry ------------------------------------------------------------------------

qsizetype LogTextView::positionAt(QPoint point) const
{
    settle();
    if (m_store->entryCount() == 0)
        return 0;
    // The layout measures from the first line on show, so the margins are taken off first.
    return m_lines->positionAt(m_top, point - QPoint(textMargin, textMargin));
}

// In viewport coordinates; an empty rectangle when the position is not on screen.
QRect LogTextView::rectForPosition(qsizetype position) const
{
    settle();
    if (m_store->entryCount() == 0)
        return QRect();
    const Position line = m_lines->lineOfPosition(position);
    const std::optional<int> entryTop = entryY(line.entry);
    if (!entryTop)
        return QRect();
    const int height = lineHeight(line.entry);
    const int y = *entryTop + int(line.line) * height;
    // The top entry may have lines scrolled off above. With lines of 16 pixels the top line is at
    // textMargin and the one before it at textMargin - 16, so a cut half a line above the margin
    // separates them.
    if (y < textMargin - height / 2 || y >= viewport()->height())
        return QRect();
    return m_lines->characterRect(line, position).translated(textMargin, y);
}

// --- Painting -------------------------------------------------------------------------

void LogTextView::paintEvent(QPaintEvent *event)
{
    if (m_endDirty || m_firstUnsettled >= 0) {
        // Appends since the last settle: catch up, and paint all of it.
        const Position before = m_top;
        settleNow();
        // The event covers only the area asked for before the top moved, so the whole viewport is
        // asked for again.
        if (!(m_top == before))
            viewport()->update();
    }
    // Comes after settling, which may have added to m_pending. What this event paints need not be
    // painted again by displayNow().
    m_pending -= event->region();
    // While this is set, moveTop() asks for a full update instead of scrolling the viewport's
    // pixels under an open painter.
    m_painting = true;
    const auto painted = qScopeGuard([this] { m_painting = false; });
    QPainter painter(viewport());
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    LogTextPainter(*m_lines, palette(), group, m_selection->range())
        .paint(painter, event->rect(), viewport()->size(), m_top);
}

// --- Selection ---------------------------------------------------------------------------

LogTextRange LogTextView::selectedRange() const
{
    return m_selection->range();
}

qsizetype LogTextView::selectionActiveEnd() const
{
    return m_selection->position();
}

void LogTextView::selectionMoved(bool repaint)
{
    // Marks the whole viewport, since the lines that changed are not passed in.
    if (repaint)
        addPending(viewport()->rect());
    if (QAccessible::isActive()) {
        const LogTextRange range = m_selection->range();
        QAccessibleTextSelectionEvent event(this, int(std::min<qsizetype>(range.location, INT_MAX)),
            int(std::min<qsizetype>(range.location + range.length, INT_MAX)));
        QAccessible::updateAccessibility(&event);
    }
    Q_EMIT selectionChanged();
}

void LogTextView::setSelectedRange(LogTextRange range)
{
    const qsizetype length = m_store->length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    // A range reaching past the log is cut: location 90 and length 50 in a log of 100 units select
    // 90 to 100. A negative length selects nothing.
    const qsizetype end = std::clamp<qsizetype>(start + range.length, start, length);
    m_selection->select(start, end, false);
    // An empty range at the log's end therefore makes the view follow the end.
    scrollRangeToVisible({ start, end - start });
}

QString LogTextView::selectedText() const
{
    const LogTextRange range = selectedRange();
    return m_store->text(range.location, range.length);
}

void LogTextView::copy()
{
    // Without a selection the clipboard keeps what it holds.
    if (!m_selection->isEmpty())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogTextView::selectAll()
{
    // Selects without scrolling, unlike setSelectedRange().
    m_selection->select(0, m_store->length(), false);
}

// Which actions are enabled is decided here and not updated later, so each showing needs a new
// menu. The view is its parent, but the caller decides when it goes.
QMenu *LogTextView::createContextMenu()
{
    auto *menu = new QMenu(this);
    QAction *copyAction = menu->addAction(LogViewText::lookup(UiText::ui, copyText), this, &LogTextView::copy);
    copyAction->setObjectName(u"copyAction"_s);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(!m_selection->isEmpty());
    QAction *selectAllAction
        = menu->addAction(LogViewText::lookup(UiText::ui, selectAllText), this, &LogTextView::selectAll);
    selectAllAction->setObjectName(u"selectAllAction"_s);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(m_store->length() > 0);
    return menu;
}

void LogTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    // popup() returns while the menu is still open, so the menu deletes itself on closing.
    // Otherwise each one would stay until the view is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- Keys and mouse: scrolling here, the rest to the selection ----------------------------

void LogTextView::keyPressEvent(QKeyEvent *event)
{
    // Keys act relative to the top and the end, so waiting appends are taken in first.
    settleNow();
    if (m_selection->keyPress(event))
        return;
    // One line less than fits, so that a line of the old page stays in view: 320 usable pixels
    // with lines of 16 hold 20 and move by 19. Never less than one line, or a low view could not
    // page at all.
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
        scrollRangeToVisible({ 0, 0 });
        return;
    case Qt::Key_End:
        // Goes to the end and follows it from then on, as a range at the log's end does.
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
        // Accepting the override makes Qt send the key as an ordinary key press, which reaches
        // keyPressEvent(), instead of triggering the shortcut.
        if (LogTextSelection::isOwnKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void LogTextView::mousePressEvent(QMouseEvent *event)
{
    if (!m_selection->mousePress(event))
        QAbstractScrollArea::mousePressEvent(event);
}

void LogTextView::mouseMoveEvent(QMouseEvent *event)
{
    m_selection->mouseMove(event);
}

void LogTextView::mouseReleaseEvent(QMouseEvent *event)
{
    m_selection->mouseRelease(event);
}

void LogTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_selection->mouseDoubleClick(event);
}

// --- Focus and changes -----------------------------------------------------------------------

void LogTextView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // paintEvent() picks the active or inactive palette by focus, so a visible selection has to be
    // painted anew when focus comes or goes.
    if (!m_selection->isEmpty())
        addPending(viewport()->rect());
}

void LogTextView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (!m_selection->isEmpty())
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
        // Colours do not change where lines break, so painting is enough.
        addPending(viewport()->rect());
        break;
    default:
        break;
    }
}

void LogTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width changes the line breaks, and relayout() then does everything that follows below
    // as well.
    if (m_lines->widthChanged()) {
        relayout();
        return;
    }
    // With only the height changed the lines stay as they are, but another top now puts the last
    // line at the bottom.
    m_endDirty = true;
    addPending(viewport()->rect());
    settleNow();
}
