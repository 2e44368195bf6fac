// SPDX-License-Identifier: MIT
#pragma once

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
// oldest one not yet reported to Corvane goes first, with one system-log
// line); the last maxEnded ended ids are remembered.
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
    void expire();
    void arm();
    TrackerTimer &timer();

    Entries m_unreported; // by creation
    Entries m_reported; // by report
    QHash<QString, Entries::iterator> m_index;
    // Ended entries waiting for their replies, by deadline (all wait as
    // long); an entry that left early is skipped when its turn comes.
    std::deque<Closing> m_closing;
    QSet<QString> m_ended;
    std::deque<QString> m_endedOrder;
    quint64 m_nextOrder = 0;
    TrackerTimer *m_timer = nullptr;
    std::unique_ptr<TrackerTimer> m_ownTimer;
    qint64 m_armedFor = -1;
};
