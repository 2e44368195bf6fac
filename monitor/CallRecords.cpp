// SPDX-License-Identifier: MIT
#include "CallRecords.h"

#include "SystemLog.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Keeps a bounded list of call entries, found by call id, and retires ended ones once their
// replies are in or a deadline passes. append() puts an entry in the unreported list,
// markReported() moves it to the reported one, and markEnded() queues its deadline in m_closing;
// settle() or expire() then removes it and remembers its id. The index holds list iterators, so
// lists and index must change together. One wake-up at a time, set by arm() for the front of
// m_closing, drives expire().
class EventLoopTimer : public TrackerTimer
{
public:
    EventLoopTimer()
    {
        m_clock.start();
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Moved out first: the wake may arm the next one.
            const std::function<void()> wake = std::move(m_wake);
            m_wake = nullptr;
            if (wake)
                wake();
        });
    }

    qint64 now() const override { return m_clock.elapsed(); }

    void wakeAt(qint64 at, std::function<void()> wake) override
    {
        m_wake = std::move(wake);
        if (!m_wake) {
            m_timer.stop();
            return;
        }
        // A time already past gives 0 and fires on the next pass of the event loop; the upper
        // bound keeps the wait within the int that QTimer takes. With at 5000 and now() 1200, the
        // wait is 3800 ms.
        m_timer.start(int(std::clamp<qint64>(at - now(), 0, std::numeric_limits<int>::max())));
    }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::function<void()> m_wake;
};

// A call id comes from Skype and is short; a log line stays short whatever it holds.
QString shortened(const QString &text)
{
    constexpr qsizetype limit = 64;
    return text.size() <= limit ? text : text.first(limit) + u"…"_s;
}

} // namespace

CallRecords::CallRecords() = default;

CallRecords::~CallRecords()
{
    // A wake-up still pending holds this, so it is cancelled before the list goes.
    if (m_timer && m_armedFor >= 0)
        m_timer->wakeAt(0, {});
}

void CallRecords::setTimer(TrackerTimer *timer)
{
    if (m_timer && m_armedFor >= 0)
        m_timer->wakeAt(0, {});
    m_timer = timer;
    // Forgets the old timer's wake-up; otherwise arm() would see the same deadline as already set
    // and leave the new timer idle.
    m_armedFor = -1;
    arm();
}

TrackerTimer &CallRecords::timer()
{
    if (!m_timer) {
        m_ownTimer = std::make_unique<EventLoopTimer>();
        m_timer = m_ownTimer.get();
    }
    return *m_timer;
}

CallRecords::Entry *CallRecords::find(const QString &callID)
{
    const auto found = m_index.constFind(callID);
    // The pointer stays good until the entry is removed: list nodes do not move, not even when
    // markReported() splices them.
    return found == m_index.constEnd() ? nullptr : &**found;
}

CallRecords::Entry &CallRecords::append(const QString &callID)
{
    if (size() >= maxOpen) {
        // Every open call was reported only when a thousand calls are on at
        // once: then the oldest of them goes after all.
        const Entries::iterator oldest = m_unreported.empty() ? m_reported.begin() : m_unreported.begin();
        m_dropLog.happened([&]() -> QString {
            return u"More than %1 calls open: the record of call \"%2\" is dropped."_s.arg(maxOpen).arg(
                shortened(oldest->call->callID()));
        });
        remove(oldest);
    }
    Entry entry;
    entry.call = KVE_SkypeCall::skypeCallWithCallID(callID);
    entry.order = m_nextOrder++;
    m_unreported.push_back(std::move(entry));
    const Entries::iterator appended = std::prev(m_unreported.end());
    m_index.insert(callID, appended);
    return *appended;
}

void CallRecords::markReported(Entry &entry)
{
    if (entry.reported)
        return;
    const Entries::iterator at = m_index.value(entry.call->callID());
    entry.reported = true;
    // Splicing relinks the node without copying it, so the iterator in m_index and the caller's
    // reference both stay valid.
    m_reported.splice(m_reported.end(), m_unreported, at);
}

void CallRecords::markEnded(Entry &entry)
{
    if (entry.ended)
        return;
    entry.ended = true;
    // The wait is the same for each entry and the clock never goes back, so adding at the back
    // keeps m_closing sorted by deadline; expire() and arm() rely on that and look only at the
    // front.
    entry.deadline = timer().now() + replyWait;
    m_closing.push_back(Closing { entry.call->callID(), entry.order, entry.deadline });
    // Entries that left early leave their turn behind: sweep them out once
    // they outnumber the entries that can still be waiting.
    if (qsizetype(m_closing.size()) > 2 * maxOpen)
        std::erase_if(m_closing, [this](const Closing &closing) { return !isClosing(closing); });
    arm();
}

bool CallRecords::settle(Entry &entry)
{
    // With the properties requested, all three bits must be in: 1 + 2 + 4 = 7, so an entry at 3
    // (type and number) keeps waiting for its name or its deadline.
    if (!entry.ended || (entry.call->requestedCallInfo() && entry.replies != AllReplies))
        return false;
    retire(m_index.value(entry.call->callID()));
    return true;
}

void CallRecords::beginWait(Entry &entry, quint8 answersDue)
{
    if (entry.waiting || answersDue == 0)
        return;
    entry.waiting = true;
    entry.answersDue = answersDue;
    ++m_waitingCount;
    m_waits.push_back(Closing { entry.call->callID(), entry.order, timer().now() + replyWait });
    if (qsizetype(m_waits.size()) > 2 * maxOpen)
        std::erase_if(m_waits, [this](const Closing &wait) { return !isWaiting(wait); });
    arm();
}

void CallRecords::endWait(Entry &entry)
{
    if (!entry.waiting)
        return;
    entry.waiting = false;
    entry.answersDue = 0;
    --m_waitingCount;
}

bool CallRecords::isWaiting(const Closing &wait)
{
    const Entry *entry = find(wait.callID);
    return entry && entry->order == wait.order && entry->waiting;
}

void CallRecords::forgetEnded(const QString &callID)
{
    if (m_ended.remove(callID))
        m_endedOrder.erase(std::find(m_endedOrder.begin(), m_endedOrder.end(), callID));
}

bool CallRecords::isClosing(const Closing &closing)
{
    const Entry *entry = find(closing.callID);
    // The same id with another order number is a newer entry, which a leftover deadline must not
    // retire.
    return entry && entry->order == closing.order;
}

void CallRecords::remove(Entries::iterator entry)
{
    if (entry->waiting)
        --m_waitingCount;
    m_index.remove(entry->call->callID());
    (entry->reported ? m_reported : m_unreported).erase(entry);
}

void CallRecords::retire(Entries::iterator entry)
{
    rememberEnded(entry->call->callID());
    remove(entry);
}

void CallRecords::rememberEnded(const QString &callID)
{
    // A second place in m_endedOrder would make the set forget the id when the first one is
    // popped, while the other still stood in the queue.
    if (m_ended.contains(callID))
        return;
    if (qsizetype(m_endedOrder.size()) >= maxEnded) {
        m_ended.remove(m_endedOrder.front());
        m_endedOrder.pop_front();
    }
    m_ended.insert(callID);
    m_endedOrder.push_back(callID);
}

void CallRecords::expire()
{
    const qint64 now = timer().now();
    while (!m_closing.empty() && m_closing.front().deadline <= now) {
        const Closing closing = std::move(m_closing.front());
        m_closing.pop_front();
        if (isClosing(closing))
            retire(m_index.value(closing.callID));
    }
    while (!m_waits.empty() && m_waits.front().deadline <= now) {
        const Closing wait = std::move(m_waits.front());
        m_waits.pop_front();
        if (isWaiting(wait)) {
            // Answers that never came are none: a reply later than this is late.
            Entry &entry = *find(wait.callID);
            entry.replies = AllReplies;
            endWait(entry);
            if (m_waitOver)
                m_waitOver(wait.callID);
        }
    }
    arm();
}

void CallRecords::arm()
{
    if (m_closing.empty() && m_waits.empty()) {
        if (m_armedFor >= 0)
            timer().wakeAt(0, {});
        m_armedFor = -1;
        return;
    }
    qint64 deadline = std::numeric_limits<qint64>::max();
    if (!m_closing.empty())
        deadline = m_closing.front().deadline;
    if (!m_waits.empty())
        deadline = std::min(deadline, m_waits.front().deadline);
    if (deadline == m_armedFor)
        return;
    m_armedFor = deadline;
    timer().wakeAt(deadline, [this] {
        m_armedFor = -1;
        expire();
    });
}

void CallRecords::clear()
{
    m_index.clear();
    m_unreported.clear();
    m_reported.clear();
    m_closing.clear();
    m_waits.clear();
    m_waitingCount = 0;
    m_ended.clear();
    m_endedOrder.clear();
    arm();
}

QList<std::shared_ptr<KVE_SkypeCall>> CallRecords::calls() const
{
    QList<const Entry *> entries;
    entries.reserve(size());
    for (const Entry &entry : m_unreported)
        entries << &entry;
    for (const Entry &entry : m_reported)
        entries << &entry;
    // The reported list is in order of report, so joining the two lists does not give creation
    // order without a sort.
    std::sort(entries.begin(), entries.end(), [](const Entry *a, const Entry *b) { return a->order < b->order; });
    QList<std::shared_ptr<KVE_SkypeCall>> result;
    result.reserve(entries.size());
    for (const Entry *entry : entries)
        result << entry->call;
    return result;
}
