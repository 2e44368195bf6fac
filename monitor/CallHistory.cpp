// SPDX-License-Identifier: MIT
#include "CallHistory.h"

#include "CallHistoryExport.h"
#include "CallJournal.h"
#include "Clock.h"
#include "KVE_UserDefaults.h"
#include "KVE_UserDefaultsController.h"
#include "SystemLog.h"
#include "UiText.h"

#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Keeps calls in a store that one writer thread owns, so that the GUI thread need not wait for the
// disk. CallHistory turns journal signals, user actions and reads into tasks; Worker::run() takes
// them in order, gathers changes into a transaction and posts results back to the GUI thread. The
// mutex guards the queue, the stop flags and the pointer to the history, while the store and the
// pending changes belong to the writer. open() comes first: without a worker, changes and reads
// are dropped. Failed changes wait in memory for a retry, and a damaged file is replaced by a new
// one.
const QString movedAsideKey
    = u"The call history %@ could not be read (%@); it was kept as %@ and a new one was started."_s;
const QString notMovedAsideKey
    = u"The call history %@ could not be read (%@) nor kept aside; calls are not kept this time."_s;
const QString newerSchemaKey = u"The call history %@ is from a newer version of the monitor; it is left as it is "
                               u"and calls are not kept this time."_s;
const QString cannotOpenKey = u"The call history %@ cannot be opened (%@); calls are not kept this time."_s;
const QString cannotWriteKey = u"The call history cannot be written (%@); the calls are kept in memory and "
                               u"written when there is room."_s;
const QString writtenAgainKey = u"The call history is written again."_s;
const QString lostChangesKey = u"The call history could not keep up: its oldest unwritten changes were lost."_s;

// 86,400,000 ms, which still fits the int that QTimer takes.
constexpr int pruneIntervalMs = 24 * 60 * 60 * 1000;

} // namespace

// One change, complete enough to be applied more than once: after a rollback the same object is
// kept and applied again later. The kind decides which fields count.
struct CallHistory::WriteOp
{
    enum class Kind { Upsert, Corvane, MarkSeen, Delete, Undelete, Clear, Prune };
    Kind kind = Kind::Upsert;
    CallEntry call; // Upsert; Corvane: identifier, corvane, corvaneProblem
    std::optional<int> failedScripts; // Corvane
    CallView view; // Delete
    QList<Range> ranges; // Delete, resolved into idRanges when first applied
    std::vector<std::pair<qint64, qint64>> idRanges;
    // Positions in a view shift when calls come or go, but ids stay. Once this is set, a repeated
    // Delete uses the ids found the first time instead of looking the positions up again.
    bool resolved = false;
    qint64 token = 0; // Delete, Undelete
    QDateTime cutoff; // Prune

    // Committed at once rather than with the batch: a call's end, what the user did.
    bool urgent() const { return kind != Kind::Upsert || call.outcome.has_value(); }
};

// The writer thread and what it owns. Shared with the thread, so that a
// writer left to finish alone at quit outlives the history.
class CallHistory::Worker
{
public:
    // Either a change or a read. When write is empty, read is called at its turn, unless alive has
    // expired by then.
    struct Task
    {
        std::optional<WriteOp> write;
        std::function<void(CallHistoryStore *)> read;
        std::weak_ptr<void> alive;
    };

    explicit Worker(CallHistory *frontend)
        : m_frontend(frontend)
    { }

    void start(const std::shared_ptr<Worker> &self, const QString &path)
    {
        // Set before the thread exists, so the writer can use it without the lock.
        m_path = path;
        m_thread = std::thread([self] { self->run(); });
    }

    // A read, or a change to commit at once, wakes the writer; any other
    // change waits for it at most commitDelayMs, so that the writer does not
    // compete with the runner starting a call's detection script.
    void push(Task task)
    {
        const bool wake = !task.write || task.write->urgent();
        {
            const std::lock_guard lock(m_mutex);
            // A notify sent while the writer is busy reaches no waiter. The count remains, and the
            // writer checks it before it sleeps.
            if (wake)
                ++m_waking;
            else if (m_queue.empty())
                m_queuedAt = SteadyClock::now();
            m_queue.push_back(std::move(task));
        }
        if (wake)
            m_wake.notify_one();
    }

    // Asks the writer to finish and blocks the caller for at most budgetMs; false means the thread
    // was left to go on alone. The wait releases the mutex, which the writer needs to take its
    // last tasks and to post.
    bool stop(int budgetMs)
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_wake.notify_one();
        const bool finished = m_done.wait_for(lock, std::chrono::milliseconds(budgetMs), [this] { return m_finished; });
        // Cleared under the lock that post() takes, so nothing new is queued for the history once
        // stop() has returned.
        m_frontend = nullptr;
        lock.unlock();
        if (finished)
            m_thread.join();
        else
            m_thread.detach();
        return finished;
    }

    // Runs f on the GUI thread with the history, unless it has gone.
    void post(std::function<void(CallHistory &)> f)
    {
        const std::lock_guard lock(m_mutex);
        // The lock is held until the call is queued, so the history cannot be detached between the
        // test and its use. f itself runs later from the event loop, outside this lock, and may
        // push new tasks.
        if (CallHistory *frontend = m_frontend) {
            QMetaObject::invokeMethod(
                frontend, [frontend, f = std::move(f)] { f(*frontend); }, Qt::QueuedConnection);
        }
    }

private:
    void run();
    void openStore();
    void apply(WriteOp op);
    bool applyToStore(WriteOp &op);
    void commitBatch();
    void writeFailed();
    void retry();
    void keep(WriteOp op);
    void handleDamage(std::vector<WriteOp> extra);
    void reportUnseen();
    // One line for the activity log; a problem unless it is good news.
    void postMessage(const QString &key, const QStringList &values, bool problem = true);
    void postState(State state);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Task> m_queue;
    // Tasks queued that wake the writer, and when the first of those that
    // do not came.
    int m_waking = 0;
    SteadyClock::time_point m_queuedAt;
    bool m_stopping = false;
    bool m_finished = false;
    CallHistory *m_frontend = nullptr;
    std::thread m_thread;

    // The thread's own.
    QString m_path;
    CallHistoryStore m_store;
    // Once set it stays set for this worker: apply() then drops each change it is given.
    bool m_off = false;
    // Set when a new file has replaced a damaged one. It limits a run to one such replacement,
    // since further damage turns the history off.
    bool m_reopened = false;
    // The changes applied in the open transaction. They are held until the commit succeeds,
    // because a rollback undoes them all and they must then be applied again.
    std::vector<WriteOp> m_batch;
    bool m_batchUrgent = false;
    SteadyClock::time_point m_commitAt;
    // Changes waiting for a retry, oldest first.
    std::deque<WriteOp> m_unwritten;
    bool m_failing = false;
    SteadyClock::time_point m_retryAt;
    qint64 m_lost = 0;
    // Starts at -1 so that the first count is reported even when it is 0.
    qint64 m_lastUnseen = -1;
};

// Each round takes the whole queue under the lock and works on it without the lock, so push() is
// not held up by the disk. After the tasks come the commit and the retry, if due. The loop ends
// when a stop was asked for and no task is left.
void CallHistory::Worker::run()
{
    openStore();
    for (;;) {
        std::deque<Task> tasks;
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            const auto queueDueAt = [this] { return m_queuedAt + std::chrono::milliseconds(commitDelayMs); };
            const auto due = [this, &queueDueAt] {
                const SteadyClock::time_point now = SteadyClock::now();
                return m_waking > 0 || m_stopping || (!m_queue.empty() && now >= queueDueAt())
                    || (m_store.inTransaction() && now >= m_commitAt) || (m_failing && now >= m_retryAt);
            };
            if (!due()) {
                std::optional<SteadyClock::time_point> until;
                const auto earliest
                    = [&until](SteadyClock::time_point at) { until = until ? std::min(*until, at) : at; };
                if (!m_queue.empty())
                    earliest(queueDueAt());
                if (m_store.inTransaction())
                    earliest(m_commitAt);
                if (m_failing)
                    earliest(m_retryAt);
                if (until)
                    m_wake.wait_until(lock, *until, due);
                else
                    m_wake.wait(lock, due);
            }
            // Reset together with the swap, under one lock, so the count again matches the queue,
            // which is now empty.
            m_waking = 0;
            tasks.swap(m_queue);
            stopping = m_stopping;
        }
        for (Task &task : tasks) {
            if (task.write) {
                apply(std::move(*task.write));
            } else if (!task.alive.expired()) {
                // The read gets null when the store is not open, and damage it came upon is dealt
                // with before the next task.
                task.read(m_store.isOpen() ? &m_store : nullptr);
                if (m_store.takeDamage())
                    handleDamage({});
            }
        }
        // Tested after all the tasks of the round, so an urgent change takes the others of its
        // batch into the same commit. A stop commits whatever is open without waiting for its
        // time.
        if (m_store.inTransaction() && (m_batchUrgent || stopping || SteadyClock::now() >= m_commitAt))
            commitBatch();
        // A stop allows one more try even when the retry time has not come.
        if (m_failing && (stopping || SteadyClock::now() >= m_retryAt))
            retry();
        if (stopping) {
            // Looked at again under the lock: a task pushed during this round gets a round of its
            // own before the writer leaves.
            const std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                break;
        }
    }
    // The calls deleted this run leave the file for good.
    if (m_store.isOpen() && !m_failing && m_store.begin()) {
        if (m_store.purgeDeleted())
            m_store.commit();
        else
            m_store.rollback();
    }
    m_store.close();
    {
        const std::lock_guard lock(m_mutex);
        // Set after the store is closed, so a true result from stop() means that the writer has
        // let go of the file.
        m_finished = true;
    }
    m_done.notify_all();
}

// The text is looked up and filled on the GUI thread. A key with fewer than three values is fine,
// as values.value() gives an empty string past the end.
void CallHistory::Worker::postMessage(const QString &key, const QStringList &values, bool problem)
{
    post([key, values, problem](CallHistory &history) {
        const QString format = UiText::ui_(key);
        const auto value = [&values](qsizetype i) { return values.value(i); };
        Q_EMIT history.message(UiText::fill(format, { value(0), value(1), value(2) }), problem);
    });
}

void CallHistory::Worker::postState(State state)
{
    post([state](CallHistory &history) { history.setState(state); });
}

// Ends in On or Off. A damaged file is moved aside and the path opened again; if no copy can be
// made, or the second opening fails too, the history stays off for this run.
void CallHistory::Worker::openStore()
{
    CallHistoryStore::Status status = m_store.openForWriting(m_path);
    if (status == CallHistoryStore::Status::Damaged) {
        // Taken before the file is moved and reopened, since the message needs the reason of the
        // first failure.
        const QString reason = m_store.errorString();
        const QString aside = CallHistoryStore::moveAside(m_path);
        if (aside.isEmpty()) {
            postMessage(notMovedAsideKey, { m_path, reason });
            m_off = true;
        } else {
            postMessage(movedAsideKey, { m_path, reason, aside });
            m_reopened = true;
            status = m_store.openForWriting(m_path);
        }
    }
    // Also judges the second opening above. m_off is tested so that a failed move, already
    // reported, does not bring a second message.
    if (!m_off && status == CallHistoryStore::Status::NewerSchema) {
        postMessage(newerSchemaKey, { m_path });
        m_off = true;
    } else if (!m_off && status != CallHistoryStore::Status::Ok) {
        postMessage(cannotOpenKey, { m_path, m_store.errorString() });
        m_off = true;
    }
    postState(m_off ? State::Off : State::On);
    if (!m_off)
        reportUnseen();
}

// Posts the count just when it differs from the last one sent, so it can be called after each
// commit.
void CallHistory::Worker::reportUnseen()
{
    const qint64 unseen = m_store.unseenMissedCount();
    if (unseen != m_lastUnseen) {
        m_lastUnseen = unseen;
        post([unseen](CallHistory &history) { history.setUnseenMissedCount(unseen); });
    }
}

void CallHistory::Worker::apply(WriteOp op)
{
    if (m_off)
        return;
    // While older changes wait, a new one must queue behind them. Written directly, it could be
    // overtaken later by an older state of the same call.
    if (m_failing) {
        keep(std::move(op));
        return;
    }
    if (!m_store.inTransaction()) {
        if (!m_store.begin()) {
            keep(std::move(op));
            writeFailed();
            return;
        }
        // The time runs from the first change of the batch; later ones do not push it back.
        m_commitAt = SteadyClock::now() + std::chrono::milliseconds(commitDelayMs);
        m_batchUrgent = false;
    }
    if (!applyToStore(op)) {
        if (m_store.takeDamage()) {
            std::vector<WriteOp> extra;
            // This change is not in m_batch yet, so it is handed over separately to be replayed
            // after the batch.
            extra.push_back(std::move(op));
            handleDamage(std::move(extra));
            return;
        }
        // The batch is rolled back: all of it waits for room.
        m_store.rollback();
        // The batch goes first and the failed change last, which keeps the order in which they
        // came.
        for (WriteOp &earlier : m_batch)
            keep(std::move(earlier));
        m_batch.clear();
        keep(std::move(op));
        writeFailed();
        return;
    }
    m_batchUrgent = m_batchUrgent || op.urgent();
    m_batch.push_back(std::move(op));
}

// Applies one change inside the open transaction and returns false when the store fails. It takes
// the change by reference because a Delete stores the ids it finds in it for a later replay.
bool CallHistory::Worker::applyToStore(WriteOp &op)
{
    switch (op.kind) {
    case WriteOp::Kind::Upsert:
        return m_store.upsert(op.call);
    case WriteOp::Kind::Corvane:
        return m_store.setCorvaneState(op.call.identifier, op.call.corvane, op.call.corvaneProblem, op.failedScripts);
    case WriteOp::Kind::MarkSeen:
        return m_store.markMissedSeen();
    case WriteOp::Kind::Delete:
        if (!op.resolved) {
            for (const Range &range : std::as_const(op.ranges)) {
                // Ids fall along the view, so the first position gives the upper bound. If the
                // range begins at id 48 and ends at id 46, the pair is (48, 46). A range with no
                // id at either end is left out, unless the store reports damage.
                const std::optional<qint64> hi = m_store.idAt(op.view, range.first);
                const std::optional<qint64> lo = m_store.idAt(op.view, range.last);
                if (hi && lo)
                    op.idRanges.emplace_back(*hi, *lo);
                else if (m_store.lastErrorIsDamage())
                    return false;
            }
            op.resolved = true;
        }
        for (const auto &[hi, lo] : op.idRanges) {
            if (!m_store.softDelete(op.view, hi, lo, op.token))
                return false;
        }
        return true;
    case WriteOp::Kind::Undelete:
        return m_store.undelete(op.token);
    case WriteOp::Kind::Clear:
        return m_store.clear();
    case WriteOp::Kind::Prune:
        return m_store.prune(op.cutoff);
    }
    return true;
}

// On success the batch is forgotten and the GUI thread is told. On failure its changes move to
// m_unwritten, or are replayed into a new file when the cause was damage.
void CallHistory::Worker::commitBatch()
{
    if (!m_store.commit()) {
        if (m_store.takeDamage()) {
            handleDamage({});
            return;
        }
        m_store.rollback();
        for (WriteOp &op : m_batch)
            keep(std::move(op));
        m_batch.clear();
        writeFailed();
        return;
    }
    m_batch.clear();
    reportUnseen();
    post([](CallHistory &history) { Q_EMIT history.written(); });
}

void CallHistory::Worker::writeFailed()
{
    // Reported when the trouble begins, not at each further failure before a retry succeeds.
    if (!m_failing)
        postMessage(cannotWriteKey, { m_store.errorString() });
    m_failing = true;
    m_retryAt = SteadyClock::now() + std::chrono::milliseconds(retryIntervalMs);
}

// Writes the waiting changes in one transaction, all or none. They stay in m_unwritten until the
// commit succeeds, so each early return leaves them complete for the next try.
void CallHistory::Worker::retry()
{
    // Moved on first, so that the early returns below already have their next time set and the
    // writer does not spin.
    m_retryAt = SteadyClock::now() + std::chrono::milliseconds(retryIntervalMs);
    if (!m_store.begin())
        return;
    for (WriteOp &op : m_unwritten) {
        if (!applyToStore(op)) {
            m_store.rollback();
            return;
        }
    }
    if (!m_store.commit()) {
        m_store.rollback();
        return;
    }
    m_unwritten.clear();
    m_failing = false;
    postMessage(writtenAgainKey, {}, false);
    reportUnseen();
    post([](CallHistory &history) { Q_EMIT history.written(); });
}

void CallHistory::Worker::keep(WriteOp op)
{
    // When the limit is reached the oldest change makes room for the new one. The loss is reported
    // once per worker, as m_lost is never reset.
    if (qsizetype(m_unwritten.size()) >= maxUnwrittenChanges) {
        m_unwritten.pop_front();
        if (m_lost++ == 0)
            postMessage(lostChangesKey, {});
    }
    m_unwritten.push_back(std::move(op));
}

// A file found damaged while in use is kept aside once and a new one started
// with the changes of the batch under way (and extra); the calls before them
// stay in the copy.
void CallHistory::Worker::handleDamage(std::vector<WriteOp> extra)
{
    // Taken out of m_batch first, because apply() fills m_batch anew during the replay below.
    std::vector<WriteOp> replay = std::move(m_batch);
    m_batch.clear();
    for (WriteOp &op : extra)
        replay.push_back(std::move(op));
    // Read before the rollback and the close, which may change the store's last error.
    const QString reason = m_store.errorString();
    m_store.rollback();
    m_store.close();
    // With a new file already started in this run no second copy is made, and the empty name leads
    // to the Off branch.
    const QString aside = m_reopened ? QString() : CallHistoryStore::moveAside(m_path);
    if (aside.isEmpty() || m_store.openForWriting(m_path) != CallHistoryStore::Status::Ok) {
        postMessage(notMovedAsideKey, { m_path, reason });
        m_off = true;
        m_store.close();
        m_batch.clear();
        m_unwritten.clear();
        m_failing = false;
        postState(State::Off);
        return;
    }
    m_reopened = true;
    postMessage(movedAsideKey, { m_path, reason, aside });
    // The new file lacks the earlier calls, so what was read from the old one no longer holds.
    post([](CallHistory &history) { Q_EMIT history.callsRemoved(); });
    // Damage during the replay comes back here with m_reopened set and turns the history off;
    // apply() then drops the remaining changes, so the recursion ends.
    for (WriteOp &op : replay)
        apply(std::move(op));
}

// ---- The history on the GUI thread ---------------------------------------

CallHistory::CallHistory(QObject *parent)
    : QObject(parent)
{ }

CallHistory::~CallHistory()
{
    // After an explicit close() there is no worker and this returns at once.
    close();
}

void CallHistory::registerDefaults()
{
    static std::once_flag once;
    // The default of 0 days means no age limit, as prune() does nothing for 0 or less.
    std::call_once(once, [] { KVE_UserDefaults::registerDefault(qint64(0), QString::fromUtf16(historyDaysKey)); });
}

void CallHistory::open(const QString &path)
{
    // A second call while a worker exists changes nothing, not even the path.
    if (m_worker)
        return;
    registerDefaults();
    m_path = path;
    m_worker = std::make_shared<Worker>(this);
    // Opening lasts until the writer posts On or Off, which arrives through the event loop.
    setState(State::Opening);
    m_worker->start(m_worker, path);

    m_pruneTimer = new QTimer(this);
    m_pruneTimer->setInterval(pruneIntervalMs);
    connect(m_pruneTimer, &QTimer::timeout, this, &CallHistory::prune);
    m_pruneTimer->start();
    connect(KVE_UserDefaultsController::shared(), &KVE_UserDefaultsController::valueChanged, this,
        [this](const QString &key) {
            if (key == QString::fromUtf16(historyDaysKey))
                prune();
        });
    prune();
}

// Blocks the GUI thread for at most budgetMs. Returns true when there was nothing to close or the
// writer finished, and false when it goes on alone.
bool CallHistory::close(int budgetMs)
{
    if (!m_worker)
        return true;
    const bool finished = m_worker->stop(budgetMs);
    if (!finished)
        SystemLog::write(
            u"Quit: the call history was still writing after %1 ms; its last changes may be missing"_s.arg(budgetMs));
    // Gives up the history's share only; a detached thread still holds its own.
    m_worker.reset();
    if (m_pruneTimer)
        m_pruneTimer->stop();
    setState(State::Closed);
    return finished;
}

void CallHistory::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void CallHistory::setUnseenMissedCount(qint64 count)
{
    if (count == m_unseenMissedCount)
        return;
    m_unseenMissedCount = count;
    Q_EMIT unseenMissedCountChanged(count);
}

// Without a worker the change is dropped silently, and the callers still send their signals.
void CallHistory::queueWrite(WriteOp op)
{
    if (m_worker)
        m_worker->push(Worker::Task { std::move(op), {}, {} });
}

// Queues read for the writer thread. An empty or expired alive is replaced by the history's own
// token, so such a read is bound to the history instead of an owner. When the store is not open,
// read is not called and its callbacks get no answer.
void CallHistory::queueRead(std::function<void(CallHistoryStore &)> read, std::weak_ptr<void> alive)
{
    if (!m_worker)
        return;
    m_worker->push(Worker::Task { std::nullopt,
        [read = std::move(read)](CallHistoryStore *store) {
            if (store)
                read(*store);
        },
        alive.expired() ? std::weak_ptr<void>(m_alive) : std::move(alive) });
}

// Turns each journal signal into a queued change and then into a signal of the history. The change
// is queued first, so a listener that asks for the call straight away has its read placed behind
// the write.
void CallHistory::follow(CallJournal &journal)
{
    const auto upsert = [this](const CallEntry &call) {
        WriteOp op;
        op.call = call;
        queueWrite(std::move(op));
    };
    connect(&journal, &CallJournal::callStarted, this, [this, upsert](const CallEntry &call) {
        upsert(call);
        Q_EMIT callAdded(call.identifier);
    });
    // An answer, an end and any other change are stored alike, by writing the whole call again.
    for (auto signal : { &CallJournal::callAnswered, &CallJournal::callEnded, &CallJournal::callChanged }) {
        connect(&journal, signal, this, [this, upsert](const CallEntry &call) {
            upsert(call);
            Q_EMIT callUpdated(call.identifier);
        });
    }
    connect(&journal, &CallJournal::corvaneStateChanged, this,
        [this](const QString &identifier, CallModel::CorvaneState state, const QString &problem,
            bool detectionScriptFailed, bool endScriptFailed) {
            // Carries the identifier and the Corvane fields alone, so the rest of the stored call
            // is not overwritten with defaults.
            WriteOp op;
            op.kind = WriteOp::Kind::Corvane;
            op.call.identifier = identifier;
            op.call.corvane = state;
            op.call.corvaneProblem = problem;
            // A bit for each script: 1 when the detection script failed, 2 when the end script
            // did, 3 for both.
            op.failedScripts = (detectionScriptFailed ? 1 : 0) | (endScriptFailed ? 2 : 0);
            queueWrite(std::move(op));
            Q_EMIT callUpdated(identifier);
        });
}

namespace {

// On the GUI thread: an answer reaches its owner unless the owner has gone
// or no longer waits for it (it reads anew).
template <typename Result>
void deliver(const QPointer<QObject> &context, const std::weak_ptr<void> &alive,
    const std::function<void(const Result &)> &callback, const Result &result)
{
    if (context && !alive.expired())
        callback(result);
}

} // namespace

// Answers twice: the first page as soon as it is read, so that there is something to show, then
// the index of the whole view. The index is given up when alive expires, and onIndex is then not
// called.
void CallHistory::readView(const CallView &view, qint64 firstPageSize, std::weak_ptr<void> alive, QObject *context,
    std::function<void(const QList<CallRecord> &)> onFirstPage,
    std::function<void(const std::optional<CallViewIndex> &)> onIndex)
{
    const QPointer<QObject> guard(context);
    // The read runs on the writer's thread and posts through its own share of the worker, since
    // m_worker belongs to the GUI thread and close() may reset it meanwhile.
    std::shared_ptr<Worker> worker = m_worker;
    queueRead(
        [worker, view, firstPageSize, alive, guard, onFirstPage, onIndex](CallHistoryStore &store) {
            QList<CallRecord> first = store.page(view, CallLocator(), firstPageSize);
            worker->post(
                [guard, alive, onFirstPage, first](CallHistory &) { deliver(guard, alive, onFirstPage, first); });
            std::optional<CallViewIndex> index
                = store.index(view, CallHistoryStore::defaultStride, [alive] { return alive.expired(); });
            if (!alive.expired()) {
                worker->post([guard, alive, onIndex, index = std::move(index)](
                                 CallHistory &) { deliver(guard, alive, onIndex, index); });
            }
        },
        alive);
}

void CallHistory::readPage(const CallView &view, const CallLocator &locator, qint64 count, std::weak_ptr<void> alive,
    QObject *context, std::function<void(const QList<CallRecord> &)> onPage)
{
    const QPointer<QObject> guard(context);
    std::shared_ptr<Worker> worker = m_worker;
    queueRead(
        [worker, view, locator, count, guard, alive, onPage](CallHistoryStore &store) {
            QList<CallRecord> records = store.page(view, locator, count);
            worker->post([guard, alive, onPage, records](CallHistory &) { deliver(guard, alive, onPage, records); });
        },
        alive);
}

void CallHistory::readNewer(const CallView &view, qint64 afterId, qint64 limit, std::weak_ptr<void> alive,
    QObject *context, std::function<void(const QList<CallRecord> &)> onRecords)
{
    const QPointer<QObject> guard(context);
    std::shared_ptr<Worker> worker = m_worker;
    queueRead(
        [worker, view, afterId, limit, guard, alive, onRecords](CallHistoryStore &store) {
            QList<CallRecord> records = store.newer(view, afterId, limit);
            worker->post(
                [guard, alive, onRecords, records](CallHistory &) { deliver(guard, alive, onRecords, records); });
        },
        alive);
}

void CallHistory::readRecords(
    const QStringList &identifiers, QObject *context, std::function<void(const QList<CallRecord> &)> onRecords)
{
    const QPointer<QObject> guard(context);
    std::shared_ptr<Worker> worker = m_worker;
    const std::weak_ptr<void> alive = m_alive;
    queueRead([worker, identifiers, guard, alive, onRecords](CallHistoryStore &store) {
        QList<CallRecord> records;
        for (const QString &identifier : identifiers) {
            // An identifier without a record is skipped, so the answer may be shorter than the
            // list and must be matched by identifier, not by position.
            if (std::optional<CallRecord> record = store.record(identifier))
                records.append(std::move(*record));
        }
        worker->post([guard, alive, onRecords, records](CallHistory &) { deliver(guard, alive, onRecords, records); });
    });
}

// Takes no alive token: the answer comes as long as context exists, even if the view has changed
// since, and the caller has to tell whether it still applies.
void CallHistory::readRank(const CallView &view, const QString &identifier, QObject *context,
    std::function<void(std::optional<qint64>)> onRank)
{
    const QPointer<QObject> guard(context);
    std::shared_ptr<Worker> worker = m_worker;
    queueRead([worker, view, identifier, guard, onRank](CallHistoryStore &store) {
        const std::optional<qint64> rank = store.rankOf(view, identifier);
        worker->post([guard, onRank, rank](CallHistory &) {
            if (guard)
                onRank(rank);
        });
    });
}

void CallHistory::exportTo(const QString &target, QObject *context, std::function<void(const QString &error)> done)
{
    const QPointer<QObject> guard(context);
    // Unlike the other reads, this one answers when the history is off. The answer is queued, so
    // done does not run before exportTo() has returned.
    if (!m_worker || m_state == State::Off) {
        QMetaObject::invokeMethod(
            this,
            [guard, done] {
                if (guard)
                    done(UiText::ui_(u"The call history is off."_s));
            },
            Qt::QueuedConnection);
        return;
    }
    std::shared_ptr<Worker> worker = m_worker;
    queueRead([worker, target, guard, done](CallHistoryStore &store) {
        const QString error = CallHistoryExport::writeCsv(store, target);
        worker->post([guard, done, error](CallHistory &) {
            if (guard)
                done(error);
        });
    });
}

// Returns at once with the token that undoDelete() takes. The positions in ranges are turned into
// ids by the writer when the change reaches its turn, after the changes queued before it.
qint64 CallHistory::deleteCalls(const CallView &view, const QList<Range> &ranges)
{
    WriteOp op;
    op.kind = WriteOp::Kind::Delete;
    op.view = view;
    op.ranges = ranges;
    op.token = m_nextDeleteToken++;
    const qint64 token = op.token;
    queueWrite(std::move(op));
    Q_EMIT callsRemoved();
    return token;
}

void CallHistory::undoDelete(qint64 token)
{
    WriteOp op;
    op.kind = WriteOp::Kind::Undelete;
    op.token = token;
    queueWrite(std::move(op));
    // Calls come back here instead of going, but the views have to be read anew just the same.
    Q_EMIT callsRemoved();
}

void CallHistory::clear()
{
    WriteOp op;
    op.kind = WriteOp::Kind::Clear;
    queueWrite(std::move(op));
    Q_EMIT callsRemoved();
}

// The new count is not set here: the change commits at once, and reportUnseen() then sends what
// the store says.
void CallHistory::markMissedSeen()
{
    WriteOp op;
    op.kind = WriteOp::Kind::MarkSeen;
    queueWrite(std::move(op));
}

void CallHistory::prune()
{
    const qint64 days = KVE_UserDefaults::readIntegerDefault(QString::fromUtf16(historyDaysKey));
    if (days <= 0 || !m_worker)
        return;
    WriteOp op;
    op.kind = WriteOp::Kind::Prune;
    // With 30 days, a prune at noon UTC on 31 March gives noon UTC on 1 March as the cutoff.
    op.cutoff = Clock::currentDateTimeUtc().addDays(-days);
    queueWrite(std::move(op));
    Q_EMIT callsRemoved();
}
