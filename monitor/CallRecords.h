// SPDX-License-Identifier: MIT
#pragma once

#include "BurstLog.h"
#include "CallModel.h"
#include "KVE_SkypeCall.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>

// Monotonic time for the calls list, and one wake-up at a time. The default
// runs on the Qt event loop; tests bring their own to step through time.
class TrackerTimer
{
public:
    virtual ~TrackerTimer() = default;
    // Milliseconds on a clock that never goes back.
    virtual qint64 now() const = 0;
    // Calls wake once, at or after the time at, from the event loop; replaces
    // any wake-up not yet called. An empty wake cancels.
    virtual void wakeAt(qint64 at, std::function<void()> wake) = 0;
};

// The controller's calls list: one entry per Skype call id while the call
// goes on, and the ids of the calls that ended lately, so that the lines
// Skype sends after a call's end make no new record. Bounded on every side:
// a call that reached its final status leaves once its three GET replies
// have come or replyWait has passed; at most maxOpen entries stay open (the
// oldest one not yet reported to Corvane goes first; a flood of them makes
// two system-log lines, BurstLog); the last maxEnded ended ids are remembered.
class CallRecords
{
public:
    static constexpr qsizetype maxOpen = 1000;
    static constexpr qsizetype maxEnded = 1000;
    static constexpr qint64 replyWait = 5000; // milliseconds

    // The three properties asked for when a call first rings.
    enum Reply : quint8 { TypeReply = 1, NumberReply = 2, NameReply = 4, AllReplies = 7 };

    struct Entry
    {
        std::shared_ptr<KVE_SkypeCall> call;
        quint64 order = 0; // creation order
        quint8 replies = 0; // the Reply bits of the property lines seen
        bool reported = false; // Corvane was told of the start
        bool ended = false; // a final status came
        bool missed = false; // that status was MISSED
        bool missedTold = false;
        bool outgoing = false; // its TYPE holds OUTGOING
        bool inProgress = false; // STATUS INPROGRESS came
        std::optional<CallModel::Outcome> outcome; // from the first final status
        bool journaled = false; // the journal has the call
        bool journalEnded = false;
        qint64 deadline = 0; // once ended: when it leaves at the latest
        // While its GET answers are out (replyWait at most), the call's
        // later lines wait here, to be read after the answers in order.
        bool waiting = false;
        quint8 answersDue = 0;
        std::deque<QString> held;
    };

    CallRecords();
    ~CallRecords();
    CallRecords(const CallRecords &) = delete;
    CallRecords &operator=(const CallRecords &) = delete;

    // Not owned; nullptr restores the event loop's timer. The timer must
    // outlive the list or be replaced before it goes.
    void setTimer(TrackerTimer *timer);

    // The entry of callID, or null.
    Entry *find(const QString &callID);
    // A new entry for callID at the end, after making room for it.
    Entry &append(const QString &callID);
    // Whether callID is among the ended calls remembered.
    bool hasEnded(const QString &callID) const { return m_ended.contains(callID); }

    // Corvane was told of the start: the entry is no longer the first to go.
    void markReported(Entry &entry);
    // The call reached a final status: the entry leaves at settle() once its
    // replies are in, or when replyWait has passed.
    void markEnded(Entry &entry);
    // Retires an ended entry whose replies are all in (or were never asked
    // for); entry is gone afterwards when this returns true.
    bool settle(Entry &entry);
    // The entry waits for answersDue answers; should replyWait pass first,
    // the function set with setWaitOver() is called with its call id.
    void beginWait(Entry &entry, quint8 answersDue);
    // The wait is over (at replyWait, the replies that did not come count as in).
    void endWait(Entry &entry);
    void setWaitOver(std::function<void(const QString &callID)> waitOver) { m_waitOver = std::move(waitOver); }
    // Entries waiting for their answers.
    qsizetype waitingCount() const { return m_waitingCount; }
    // callID is no longer among the ended calls: it rings anew.
    void forgetEnded(const QString &callID);

    // Drops every entry and forgets the ended ids.
    void clear();

    qsizetype size() const { return qsizetype(m_index.size()); }
    // The records, oldest first.
    QList<std::shared_ptr<KVE_SkypeCall>> calls() const;

private:
    using Entries = std::list<Entry>;

    struct Closing
    {
        QString callID;
        quint64 order = 0;
        qint64 deadline = 0;
    };

    void remove(Entries::iterator entry);
    void retire(Entries::iterator entry);
    void rememberEnded(const QString &callID);
    bool isClosing(const Closing &closing);
    bool isWaiting(const Closing &wait);
    void expire();
    void arm();
    TrackerTimer &timer();

    Entries m_unreported; // by creation
    Entries m_reported; // by report
    QHash<QString, Entries::iterator> m_index;
    // Ended entries waiting for their replies, by deadline (all wait as
    // long); an entry that left early is skipped when its turn comes.
    std::deque<Closing> m_closing;
    // Waiting entries by deadline, skipped in the same way.
    std::deque<Closing> m_waits;
    qsizetype m_waitingCount = 0;
    std::function<void(const QString &callID)> m_waitOver;
    QSet<QString> m_ended;
    std::deque<QString> m_endedOrder;
    quint64 m_nextOrder = 0;
    TrackerTimer *m_timer = nullptr;
    std::unique_ptr<TrackerTimer> m_ownTimer;
    qint64 m_armedFor = -1;
    BurstLog m_dropLog { QStringLiteral("Skype: %1 more call records were dropped") };
};
