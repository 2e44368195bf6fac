// SPDX-License-Identifier: MIT
#include "CallListModel.h"

#include "CallListView.h"
#include "Clock.h"
#include "UiText.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using CallModel::Direction;
using CallModel::Outcome;

namespace {

// These constants are keys, not finished text: each goes through UiText::ui_ at the moment it is
// shown, so no looked-up text is stored here.
const QString whenKey = u"When"_s;
const QString callerKey = u"Caller"_s;
const QString callKey = u"Call"_s;
const QString sourceKey = u"Source"_s;
const QString durationKey = u"Duration"_s;
const QString corvaneColumnKey = u"Corvane"_s;
// whenText puts the time in place of %@ through UiText::fill, so a changed key has to keep that
// mark.
const QString yesterdayKey = u"Yesterday %@"_s;
const QString unknownCallerKey = u"Unknown caller"_s;
const QString notToldKey = u"Corvane was not told of this call."_s;
const QString droppedKey = u"The monitor ended before Corvane was told of this call."_s;

// The time of day as the user's locale writes it, to the minute.
QString timeText(const QTime &time)
{
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // A format such as "h:mm:ss AP" becomes "h:mm AP"; one without ":ss" stays as it is.
    format.remove(u":ss"_s);
    return QLocale().toString(time, format);
}

enum class IconKind { Incoming, Outgoing, Missed, NotTaken, Ongoing };

// The outcome is optional, so its absence is tested before it is read. Direction decides the kind
// only for an answered call; for the other kinds callIcon still shows the direction by the way its
// arrow points.
IconKind iconKind(const CallEntry &call)
{
    if (!call.outcome)
        return IconKind::Ongoing;
    if (*call.outcome == Outcome::Missed)
        return IconKind::Missed;
    if (*call.outcome != Outcome::Answered)
        return IconKind::NotTaken;
    return call.direction == Direction::Outgoing ? IconKind::Outgoing : IconKind::Incoming;
}

// An arrow into the phone (incoming) or out of it (outgoing), in the
// colour of how the call went; drawn, so that no icon theme is needed.
QIcon callIcon(IconKind kind, Direction direction)
{
    // Icons are drawn once per kind and direction and then shared, because data() asks for one
    // each time a cell is painted. The cache has no lock, so it belongs to the GUI thread, as
    // pixmaps do.
    static QHash<int, QIcon> icons;
    // Doubling the kind leaves the lowest bit free for the direction, so no two pairs share a key:
    // Missed is 2, which gives 4 for an incoming call and 5 for an outgoing one.
    const int key = int(kind) * 2 + (direction == Direction::Outgoing ? 1 : 0);
    if (const auto it = icons.constFind(key); it != icons.constEnd())
        return *it;
    QIcon icon;
    // Two sizes go into one icon, so that the style can pick the nearer one instead of scaling a
    // single drawing.
    for (const int size : { 16, 32 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor colour;
        switch (kind) {
        case IconKind::Incoming:
            colour = QColor(0x2e, 0x7d, 0x32);
            break;
        case IconKind::Outgoing:
            colour = QColor(0x15, 0x65, 0xc0);
            break;
        case IconKind::Missed:
            colour = QColor(0xc6, 0x28, 0x28);
            break;
        case IconKind::NotTaken:
            colour = QColor(0x75, 0x75, 0x75);
            break;
        case IconKind::Ongoing:
            colour = QColor(0xef, 0x6c, 0x00);
            break;
        }
        const qreal s = size;
        painter.setPen(QPen(colour, s * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Incoming points down to the left, outgoing up to the right.
        const bool out = direction == Direction::Outgoing;
        // Coordinates are fractions of the size, with y growing downwards. At size 16 an incoming
        // arrow runs from (12, 4) to (4, 12).
        const QPointF from = out ? QPointF(s * 0.25, s * 0.75) : QPointF(s * 0.75, s * 0.25);
        const QPointF to = out ? QPointF(s * 0.75, s * 0.25) : QPointF(s * 0.25, s * 0.75);
        painter.drawLine(from, to);
        const qreal head = s * 0.35;
        // Both strokes of the head start at the tip and reach back towards the tail, one level and
        // one upright. For the incoming arrow at size 16 they end at (9.6, 12) and (4, 6.4).
        const qreal dx = out ? -head : head;
        const qreal dy = out ? head : -head;
        QPainterPath arrow;
        arrow.moveTo(to.x() + dx, to.y());
        arrow.lineTo(to);
        arrow.lineTo(to.x(), to.y() + dy);
        painter.drawPath(arrow);
        icon.addPixmap(pixmap);
    }
    icons.insert(key, icon);
    return icon;
}

} // namespace

// The history's signals drive the model from here on. Changes that can shift many rows at once go
// to reload, while a new call or a changed call takes the cheaper path through onCallAdded or
// onCallUpdated. The lambdas have this model as their context, so they are disconnected when it is
// destroyed.
CallListModel::CallListModel(CallHistory *history, QObject *parent)
    : QAbstractTableModel(parent)
    , m_history(history)
{
    if (m_history) {
        connect(m_history, &CallHistory::callAdded, this, &CallListModel::onCallAdded);
        connect(m_history, &CallHistory::callUpdated, this, &CallListModel::onCallUpdated);
        connect(m_history, &CallHistory::callsRemoved, this, [this] { reload(true); });
        connect(m_history, &CallHistory::unseenMissedCountChanged, this, &CallListModel::onUnseenChanged);
        // A history that could not be opened at first may be there later.
        connect(m_history, &CallHistory::stateChanged, this, [this] { reload(true); });
    }
    reload(false);
}

CallListModel::~CallListModel() = default;

// Another view has other rows at every rank, so nothing read before can be kept and the list
// starts empty.
void CallListModel::setView(const CallView &view)
{
    m_view = view;
    reload(false);
}

// Starts the reading of m_view over. With keepRows and an index already there, the old rows stay
// until onIndex swaps them. Otherwise the model is emptied first, the first calls appear through
// onFirstPage, and onIndex then sets the full size. Without a history only the emptying is done.
void CallListModel::reload(bool keepRows)
{
    // The new token replaces the one that earlier page, view and newer-call reads were given, so
    // those reads no longer belong to the current state. The bookkeeping for them is cleared with
    // it; a page left in m_pending would not be asked for again.
    m_alive = std::make_shared<int>(0);
    m_wanted.clear();
    m_pending.clear();
    m_newerPending = false;
    m_newerAgain = false;
    m_heldFirst.clear();
    // Before the index has come there is no complete list to keep, so such a reload falls back to
    // a reset even if keepRows is set.
    const bool inPlace = keepRows && m_indexed;
    // Read anew in place, the rows read before stay on screen until the new
    // index replaces them at once; no page is asked for meanwhile.
    m_reloading = inPlace;
    if (!inPlace) {
        beginResetModel();
        m_indexed = false;
        m_index.reset();
        m_pages.clear();
        m_first.clear();
        m_head.clear();
        endResetModel();
    }
    if (!m_history)
        return;
    // The first calls and the index come in two separate callbacks. In place, the first calls are
    // only held back, because showing them against the old index would mix two states of the view.
    m_history->readView(
        m_view, firstPageSize, m_alive, this,
        [this, inPlace](const QList<CallRecord> &records) {
            if (inPlace)
                m_heldFirst = records;
            else
                onFirstPage(records);
        },
        [this, inPlace](const std::optional<CallViewIndex> &index) { onIndex(index, inPlace); });
}

// Runs only for a view read from empty, so the rows go in at 0 with nothing before them. An empty
// view inserts nothing, but the signal is still sent so that listeners need not wait.
void CallListModel::onFirstPage(const QList<CallRecord> &records)
{
    if (!records.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, int(records.size()) - 1);
        m_first = records;
        endInsertRows();
    }
    Q_EMIT firstPageLoaded();
}

void CallListModel::onIndex(const std::optional<CallViewIndex> &index, bool inPlace)
{
    // With no index the rows on screen stay as they are: the old list after a reload in place, or
    // the first calls after a fresh read.
    if (!index) {
        m_reloading = false;
        return;
    }
    // Cuts the first calls into ordinary pages, so that record() finds them without reading them
    // again. A full first read of 128 calls gives pages 0 and 1; 100 calls give one page of 64 and
    // one of 36.
    const auto seedPages = [this](const QList<CallRecord> &first) {
        for (qint64 page = 0; page * pageSize < first.size(); ++page)
            m_pages.insert(page, Page { first.mid(page * pageSize, pageSize), ++m_useClock });
    };
    if (inPlace) {
        // Everything at once, so that the list keeps its place.
        beginResetModel();
        m_reloading = false;
        // Pages asked for during the reload were noted but not read, since requestPages turns back
        // meanwhile. Forgetting them lets record() ask for them again, now against the new index.
        m_wanted.clear();
        m_index = index;
        m_head.clear();
        m_first.clear();
        m_pages.clear();
        seedPages(m_heldFirst);
        m_heldFirst.clear();
        m_indexed = true;
        endResetModel();
        Q_EMIT firstPageLoaded();
    } else {
        // The first calls are already rows, so only the difference is announced. With 128 rows
        // shown and a count of 1000, rows 128 to 999 are inserted. If calls went away between the
        // two reads, the surplus is removed from the end.
        const int before = rowCount();
        const int after = int(index->count);
        m_index = index;
        // The pages have to be filled before m_first is cleared and m_indexed is set, as record()
        // looks in m_pages from then on.
        seedPages(m_first);
        m_first.clear();
        m_head.clear();
        m_indexed = true;
        if (after > before) {
            beginInsertRows(QModelIndex(), before, after - 1);
            endInsertRows();
        } else if (after < before) {
            beginRemoveRows(QModelIndex(), after, before - 1);
            endRemoveRows();
        }
    }
    Q_EMIT indexed();
    // Calls that were announced while the index was being read may not be in it, so they are asked
    // for now. The flag is cleared first because onCallAdded may set it again.
    if (m_newerAgain) {
        m_newerAgain = false;
        onCallAdded();
    }
}

qint64 CallListModel::anchoredRows() const
{
    return m_index ? m_index->count : 0;
}

// Rows are the head followed by the indexed calls, or just the first calls until the index is
// there. A valid parent has no children, as a table model requires.
int CallListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (!m_indexed)
        return int(m_first.size());
    // The sum is made in 64 bits and capped, because Qt counts rows in an int.
    return int(std::min<qint64>(m_head.size() + anchoredRows(), std::numeric_limits<int>::max()));
}

int CallListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Gives a starting call id and the number of calls to skip from it, so that a row deep in the view
// is reached without counting from its beginning. An id of 0 means that the skip counts from the
// start of the view.
CallLocator CallListModel::locator(int row) const
{
    if (!m_indexed)
        return CallLocator { 0, row };
    if (row < m_head.size())
        return CallLocator { m_head.at(row).id, 0 };
    // Ranks count from the index's first call and leave the head out. With a stride of 256 and 10
    // calls in the head, row 300 has rank 290: anchor 1, then 34 calls further.
    const qint64 rank = row - m_head.size();
    const qint64 stride = CallHistoryStore::defaultStride;
    const size_t anchor = size_t(rank / stride);
    if (!m_index || anchor >= m_index->anchors.size())
        return CallLocator { 0, rank };
    return CallLocator { m_index->anchors[anchor], rank % stride };
}

// Looks up a row and, as a side effect, notes its page for reading when it is missing. The pointer
// goes into the model's own lists, so use it at once: a page arriving, an eviction or a reload can
// end its life.
const CallRecord *CallListModel::record(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    if (!m_indexed)
        return &m_first.at(row);
    if (row < m_head.size())
        return &m_head.at(row);
    const qint64 rank = row - m_head.size();
    const qint64 page = rank / pageSize;
    if (const auto it = m_pages.constFind(page); it != m_pages.constEnd()) {
        // Each lookup marks the page as just used, which keeps pages on screen out of evictPages'
        // reach. The use clock is a plain counter, not a time.
        it->lastUse = ++m_useClock;
        const qint64 offset = rank % pageSize;
        // A page can hold fewer calls than its place in the index promises. Such a row stays empty
        // and its page is not asked for again.
        return offset < it->records.size() ? &it->records.at(offset) : nullptr;
    }
    // A page already asked for or about to be is left alone, since painting calls this for every
    // cell of every row shown.
    if (!m_pending.contains(page) && !m_wanted.contains(page)) {
        m_wanted.insert(page);
        if (!m_requestQueued) {
            m_requestQueued = true;
            // The zero timer runs once control is back in the event loop, so one paint or scroll
            // gathers its missing pages into a single requestPages call. It also keeps reads from
            // starting inside a data() call.
            QTimer::singleShot(0, const_cast<CallListModel *>(this), [this] { requestPages(); });
        }
    }
    return nullptr;
}

// Moves the noted pages from m_wanted to m_pending and starts one read for each. It is const
// because it is reached from data(); the members it changes are mutable.
void CallListModel::requestPages() const
{
    // Cleared before the early return, so that a later miss can set the timer again even if
    // nothing is read this time.
    m_requestQueued = false;
    if (!m_history || m_reloading)
        return;
    auto *self = const_cast<CallListModel *>(this);
    for (const qint64 page : std::as_const(m_wanted)) {
        m_pending.insert(page);
        const qint64 stride = CallHistoryStore::defaultStride;
        const qint64 rank = page * pageSize;
        const size_t anchor = size_t(rank / stride);
        // The same step as in locator, for the page's first rank. With a stride of 256, page 5
        // starts at rank 320, which is anchor 1 and 64 calls further.
        const CallLocator at = m_index && anchor < m_index->anchors.size()
            ? CallLocator { m_index->anchors[anchor], rank % stride }
            : CallLocator { 0, rank };
        m_history->readPage(m_view, at, pageSize, m_alive, self,
            [self, page](const QList<CallRecord> &records) { self->onPage(page, records); });
    }
    m_wanted.clear();
}

void CallListModel::onPage(qint64 page, const QList<CallRecord> &records)
{
    m_pending.remove(page);
    // An empty answer is stored too, so that record() does not ask for the same page over and
    // over.
    m_pages.insert(page, Page { records, ++m_useClock });
    evictPages();
    if (!records.isEmpty()) {
        // The head's size is taken now, not when the page was asked for, because calls may have
        // come in at the top since; the page's rank is not moved by them.
        const qint64 first = m_head.size() + page * pageSize;
        emitRowsChanged(int(first), int(first + records.size() - 1));
    }
    Q_EMIT pageLoaded();
}

// Removes the page with the oldest use until maxPages are left. A plain search is enough for so
// few pages. Evicted rows are not announced; they are read again when they are next asked for.
void CallListModel::evictPages() const
{
    while (m_pages.size() > maxPages) {
        auto oldest = m_pages.begin();
        for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        m_pages.erase(oldest);
    }
}

void CallListModel::emitRowsChanged(int first, int last)
{
    if (first <= last)
        Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

// Asks for the calls newer than the newest one known. Only one such read runs at a time; what is
// announced meanwhile sets m_newerAgain, and onNewer or onIndex then asks once more, so a burst
// costs few reads.
void CallListModel::onCallAdded()
{
    if (!m_history)
        return;
    if (!m_indexed || m_newerPending || m_reloading) {
        m_newerAgain = true;
        return;
    }
    m_newerPending = true;
    // The newest known call is the head's first, or the index's first anchor when the head is
    // empty. For a view with no calls it stays 0.
    qint64 newest = 0;
    if (!m_head.isEmpty())
        newest = m_head.first().id;
    else if (m_index && !m_index->anchors.empty())
        newest = m_index->anchors.front();
    // One call more than the head may hold is asked for, so that too many can be told from exactly
    // enough: 513 answers overflow an empty head, 512 still fit.
    m_history->readNewer(
        m_view, newest, maxHead + 1, m_alive, this, [this](const QList<CallRecord> &records) { onNewer(records); });
}

void CallListModel::onNewer(const QList<CallRecord> &records)
{
    m_newerPending = false;
    // Past the limit the view is read anew in place, which takes the head's calls into the index.
    // reload also clears m_newerAgain, so there is nothing left to follow up here.
    if (records.size() + m_head.size() > maxHead) {
        reload(true);
        return;
    }
    if (!records.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, int(records.size()) - 1);
        // The new calls go before the older head, keeping it newest first. Pages are keyed by rank
        // below the head, so none of them has to move.
        m_head = records + m_head;
        endInsertRows();
    }
    if (m_newerAgain) {
        m_newerAgain = false;
        onCallAdded();
    }
}

// Searches only what is in memory and starts no read. The row is written only when a call is
// found, and the pointer lasts until the lists change.
CallRecord *CallListModel::findRecord(const QString &identifier, int *row)
{
    QList<CallRecord> &first = m_indexed ? m_head : m_first;
    for (qsizetype i = 0; i < first.size(); ++i) {
        if (first[i].call.identifier == identifier) {
            *row = int(i);
            return &first[i];
        }
    }
    // The pages lie in a hash and come in no order, so the row is worked out from the key. With 3
    // calls in the head, the sixth call of page 2 is row 3 + 128 + 5 = 136.
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        for (qsizetype i = 0; i < it->records.size(); ++i) {
            if (it->records[i].call.identifier == identifier) {
                *row = int(m_head.size() + it.key() * pageSize + i);
                return &it->records[i];
            }
        }
    }
    return nullptr;
}

int CallListModel::loadedRow(const QString &identifier) const
{
    int row = -1;
    return const_cast<CallListModel *>(this)->findRecord(identifier, &row) ? row : -1;
}

void CallListModel::onCallUpdated(const QString &identifier)
{
    if (!m_history)
        return;
    if (m_view.followsChanges()) {
        // The call may enter or leave the view: read it anew, once for a burst.
        if (!m_reloadQueued) {
            // Set until the timer has run, so that a burst of changes leads to a single reload.
            m_reloadQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_reloadQueued = false;
                reload(true);
            });
        }
        return;
    }
    // A call that is not in memory needs nothing: its page will bring the current state when it is
    // read.
    if (loadedRow(identifier) >= 0) {
        m_history->readRecords(
            { identifier }, this, [this](const QList<CallRecord> &records) { onRecordsRefreshed(records); });
    }
}

void CallListModel::onRecordsRefreshed(const QList<CallRecord> &records)
{
    for (const CallRecord &fresh : records) {
        int row = -1;
        // The row is looked up again because rows may have moved, or the page may have gone, while
        // the read was under way. Then the call is updated at its new place or passed over.
        if (CallRecord *cached = findRecord(fresh.call.identifier, &row)) {
            *cached = fresh;
            emitRowsChanged(row, row);
        }
    }
}

// Only a fall to zero is handled here: then every call in memory is known to be seen, and the
// marks can be cleared without a read. Other counts do not say which calls they concern.
void CallListModel::onUnseenChanged(qint64 count)
{
    if (count != 0)
        return;
    bool any = false;
    const auto clear = [&any](QList<CallRecord> &records) {
        for (CallRecord &record : records) {
            any = any || record.unseenMissed;
            record.unseenMissed = false;
        }
    };
    clear(m_first);
    clear(m_head);
    for (Page &page : m_pages)
        clear(page.records);
    // The bold font depends on the mark, so the views are told, but not when no call in memory
    // carried it.
    if (any)
        emitRowsChanged(0, rowCount() - 1);
}

// The roles that hold for a whole row are answered first, then those that depend on the column. A
// row not read yet gives nothing but LoadedRole.
QVariant CallListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // This lookup also asks for the page if it is missing, so it comes before the test of
    // LoadedRole: asking whether a row is loaded starts its loading.
    const CallRecord *record = this->record(index.row());
    if (role == CallListView::LoadedRole)
        return record != nullptr;
    if (!record)
        return QVariant();
    const CallEntry &call = record->call;
    const int column = index.column();
    switch (role) {
    case IdentifierRole:
        return call.identifier;
    case NumberRole:
        return call.number;
    case NameRole:
        return call.shownName();
    case Qt::FontRole:
        if (record->unseenMissed) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        if (column == DurationColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default:
        break;
    }
    switch (column) {
    case MarkColumn: {
        const QString problem = corvaneProblemText(call);
        if (problem.isEmpty())
            return QVariant();
        if (role == Qt::DecorationRole)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        if (role == Qt::ToolTipRole)
            return problem;
        return QVariant();
    }
    case WhenColumn:
        if (role == Qt::DisplayRole)
            return whenText(call.start.toLocalTime(), Clock::currentDateTime());
        if (role == Qt::ToolTipRole)
            return QLocale().toString(call.start.toLocalTime(), QLocale::LongFormat);
        return QVariant();
    case CallerColumn: {
        const QString name = call.shownName();
        if (role == Qt::DisplayRole) {
            if (!name.isEmpty())
                return name;
            // The caller shows as the name, else the number, else a fixed text. The number moves
            // to the second line only when a name takes the first, so that it does not show twice.
            return call.number.isEmpty() ? UiText::ui_(unknownCallerKey) : call.number;
        }
        if (role == CallListView::SecondLineRole && !name.isEmpty())
            return call.number;
        if (role == Qt::ToolTipRole)
            return name.isEmpty() ? call.number : name + u'\n' + call.number;
        return QVariant();
    }
    case CallColumn:
        if (role == Qt::DisplayRole)
            return callWord(call);
        if (role == Qt::DecorationRole)
            return callIcon(iconKind(call), call.direction);
        return QVariant();
    case SourceColumn:
        if (role == Qt::DisplayRole)
            return sourceName(call.source);
        // The device is left out when it would only repeat the source's name on the line above.
        if (role == CallListView::SecondLineRole && call.device != sourceName(call.source))
            return call.device;
        return QVariant();
    case DurationColumn:
        if (role == Qt::DisplayRole)
            return durationText(call.duration);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant CallListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::ToolTipRole && section == MarkColumn)
        return UiText::ui_(corvaneColumnKey);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case WhenColumn:
        return UiText::ui_(whenKey);
    case CallerColumn:
        return UiText::ui_(callerKey);
    case CallColumn:
        return UiText::ui_(callKey);
    case SourceColumn:
        return UiText::ui_(sourceKey);
    case DurationColumn:
        return UiText::ui_(durationKey);
    // The mark column has no title on screen; its meaning is given by the tooltip above.
    default:
        return QString();
    }
}

// Goes by calendar day, not by hours passed: a call at 23:55 seen at 00:10 is already yesterday's.
// Older calls show only their date. Both times must be in the same zone; data() passes local time.
QString CallListModel::whenText(const QDateTime &start, const QDateTime &now)
{
    if (!start.isValid())
        return QString();
    const QDate day = start.date();
    if (day == now.date())
        return timeText(start.time());
    if (day == now.date().addDays(-1))
        return UiText::fill(UiText::ui_(yesterdayKey), { timeText(start.time()) });
    return QLocale().toString(day, QLocale::ShortFormat);
}

// A call without an outcome is still going on: once answered it is in progress, before that its
// direction chooses the word.
QString CallListModel::callWord(const CallEntry &call)
{
    const bool outgoing = call.direction == Direction::Outgoing;
    if (!call.outcome) {
        if (call.answered.isValid())
            return UiText::ui_(u"In progress"_s);
        return UiText::ui_(outgoing ? u"Calling"_s : u"Ringing"_s);
    }
    switch (*call.outcome) {
    case Outcome::Answered:
        return UiText::ui_(outgoing ? u"Outgoing"_s : u"Incoming"_s);
    case Outcome::Missed:
        return UiText::ui_(outgoing ? u"Not answered"_s : u"Missed"_s);
    case Outcome::Refused:
        return UiText::ui_(u"Refused"_s);
    case Outcome::Busy:
        return UiText::ui_(u"Busy"_s);
    case Outcome::Cancelled:
        return UiText::ui_(u"Cancelled"_s);
    case Outcome::Failed:
        return UiText::ui_(u"Failed"_s);
    case Outcome::Unknown:
        return UiText::ui_(u"Interrupted"_s);
    }
    return QString();
}

QString CallListModel::sourceName(const QString &source)
{
    static const QHash<QString, QString> names {
        { u"skype"_s, u"Skype"_s },
        { u"sip"_s, u"SIP"_s },
        { u"modem"_s, u"Phone modem"_s },
        { u"kdeconnect"_s, u"KDE Connect"_s },
        { u"router"_s, u"Router"_s },
        { u"pbx"_s, u"Phone system"_s },
        { u"mqtt"_s, u"MQTT"_s },
    };
    const auto it = names.constFind(source);
    // A source that is not in the table shows under its own name, so a new one needs no entry here
    // to be visible.
    return it == names.constEnd() ? source : UiText::ui_(*it);
}

// Without a duration the cell stays empty, which differs from a duration of zero, shown as 0:00.
QString CallListModel::durationText(std::optional<qint64> seconds)
{
    if (!seconds)
        return QString();
    // A negative duration is shown as 0:00.
    const qint64 s = std::max<qint64>(0, *seconds);
    // Hours appear only from 3600 seconds on: 65 gives 1:05, 3599 gives 59:59 and 3661 gives
    // 1:01:01. The leading part is not padded.
    if (s < 3600)
        return u"%1:%2"_s.arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
    return u"%1:%2:%3"_s.arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
}

QString CallListModel::corvaneProblemText(const CallEntry &call)
{
    switch (call.corvane) {
    case CallModel::CorvaneState::Failed:
        // The reason stored with the call goes first; the general text only fills in when there is
        // none.
        return call.corvaneProblem.isEmpty() ? UiText::ui_(notToldKey) : call.corvaneProblem;
    case CallModel::CorvaneState::Dropped:
        return call.corvaneProblem.isEmpty() ? UiText::ui_(droppedKey) : call.corvaneProblem;
    default:
        return QString();
    }
}
