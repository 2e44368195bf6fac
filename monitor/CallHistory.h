// SPDX-License-Identifier: MIT
#pragma once

#include "CallHistoryStore.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CallJournal;
class QTimer;

// The call history: every call the journal announces, kept in the history's
// SQLite file (CallHistoryStore) by a thread of its own, and read from there
// for the Calls list. GUI thread only; nothing here waits for the disk.
//
// Writing: each change is queued for the writer as the journal announces it
// (a call's start before its detection script is handed to the runner).
// The writer takes a call's end at once and commits it; other changes it
// takes at most commitDelayMs after they came and commits at most
// commitDelayMs after that, so that a monitor killed at any moment loses at
// most the last half second. A write that fails (a full disk) is logged once;
// the changes since the last commit stay in memory (at most
// maxUnwrittenChanges, the oldest dropped beyond) and are written again every
// retryIntervalMs and with each new change, until the disk has room.
//
// Reading: every read runs on the writer thread after the changes queued
// before it, and its answer comes back through the event loop to context,
// or is dropped when context is gone or alive has expired.
class CallHistory : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Closed,
        Opening,
        On,
        // Calls are not kept this run (a newer schema, a file that cannot be
        // opened or moved aside); message() said why.
        Off,
    };
    Q_ENUM(State)

    static constexpr int commitDelayMs = 250;
    static constexpr int retryIntervalMs = 2000;
    static constexpr qsizetype maxUnwrittenChanges = 100000;
    // How long closing waits for the writer at quit.
    static constexpr int closeBudgetMs = 500;
    // Days calls are kept (0: for ever); older ones go once a day.
    static constexpr char16_t historyDaysKey[] = u"historyDays";

    explicit CallHistory(QObject *parent = nullptr);
    // Closes within closeBudgetMs.
    ~CallHistory() override;

    // Registers historyDays (0) once per process.
    static void registerDefaults();

    // Opens (or creates, migrates, keeps a damaged file aside and starts
    // anew) on the writer thread; stateChanged() tells how it went.
    void open(const QString &path = CallHistoryStore::defaultPath());
    // Writes what is queued, removes the calls deleted this run, and closes
    // the file; waits at most budgetMs for the disk, then leaves the writer
    // to finish alone. False when it had to.
    bool close(int budgetMs = closeBudgetMs);
    State state() const { return m_state; }
    QString path() const { return m_path; }

    // Keeps every call of journal, from now on.
    void follow(CallJournal &journal);

    qint64 unseenMissedCount() const { return m_unseenMissedCount; }

    // ---- Reading -----------------------------------------------------------
    // The view's first calls, then its index.
    void readView(const CallView &view, qint64 firstPageSize, std::weak_ptr<void> alive, QObject *context,
        std::function<void(const QList<CallRecord> &)> onFirstPage,
        std::function<void(const std::optional<CallViewIndex> &)> onIndex);
    void readPage(const CallView &view, const CallLocator &locator, qint64 count, std::weak_ptr<void> alive,
        QObject *context, std::function<void(const QList<CallRecord> &)> onPage);
    void readNewer(const CallView &view, qint64 afterId, qint64 limit, std::weak_ptr<void> alive, QObject *context,
        std::function<void(const QList<CallRecord> &)> onRecords);
    void readRecords(
        const QStringList &identifiers, QObject *context, std::function<void(const QList<CallRecord> &)> onRecords);
    void readRank(const CallView &view, const QString &identifier, QObject *context,
        std::function<void(std::optional<qint64>)> onRank);

    // Every call as CSV to target (CallHistoryExport), including the changes
    // queued so far; done gets the reason when that failed, else an empty string.
    void exportTo(const QString &target, QObject *context, std::function<void(const QString &error)> done);

    // ---- Changing ----------------------------------------------------------
    // Hides the calls of view between each range's two ends (newest first);
    // the token undoes it. The calls leave the file when it closes.
    struct Range
    {
        CallLocator first;
        CallLocator last;
    };
    qint64 deleteCalls(const CallView &view, const QList<Range> &ranges);
    void undoDelete(qint64 token);
    // Every call, for good.
    void clear();
    void markMissedSeen();
    // Removes the ended calls older than historyDays now (none when 0).
    void prune();

Q_SIGNALS:
    void stateChanged(CallHistory::State state);
    // One line for the activity log (translated); problem: one the user must
    // see (a file kept aside, a full disk), not the good news after it.
    void message(const QString &text, bool problem);
    void callAdded(const QString &identifier);
    void callUpdated(const QString &identifier);
    // Calls were deleted, restored, cleared or pruned: views read again.
    void callsRemoved();
    void unseenMissedCountChanged(qint64 count);
    // A batch of changes reached the file.
    void written();

private:
    class Worker;
    struct WriteOp;
    void queueWrite(WriteOp op);
    void queueRead(std::function<void(CallHistoryStore &)> read, std::weak_ptr<void> alive = {});
    void setState(State state);
    void setUnseenMissedCount(qint64 count);

    std::shared_ptr<Worker> m_worker;
    State m_state = State::Closed;
    QString m_path;
    qint64 m_unseenMissedCount = 0;
    qint64 m_nextDeleteToken = 1;
    QTimer *m_pruneTimer = nullptr;
    // Anything alive at all: the reads that come with no owner of their own.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
