// SPDX-License-Identifier: MIT
// The call history's writer thread: what it keeps of the journal's calls,
// what it reads back, and its faults on real files. Killing and the full
// disk run in children (this executable again): one killed with SIGKILL 60
// times during a flood of calls, the file checked each time; one whose file
// size limit is lowered with SIGXFSZ ignored, so that SQLite's writes fail
// as on a full disk, then raised again.
#include "CallHistory.h"
#include "CallHistoryFixtures.h"
#include "CallJournal.h"
#include "MockClock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace CallHistoryFixtures;
using CallModel::CorvaneState;
using CallModel::Outcome;

namespace {

// Runs CallHistory on real files, in this process and, for the kill and the full disk, in children
// that main() tells apart by their arguments. Most tests drive a CallJournal that the history
// follows, wait in the event loop for a signal or a state, and then read the file through a
// separate CallHistoryStore or plain SQL, so that what counts is what reached the disk. The
// children print their progress line by line on standard output; the parent judges them by those
// lines and by the file they leave. Each test works in a folder of its own, made by init().
const QString floodArgument = u"--flood-child"_s;
const QString fullDiskArgument = u"--full-disk-child"_s;

// Far longer than any step takes on an idle machine.
constexpr int stepTimeoutMs = 30000;

// Flushes after the line, because output to a pipe is buffered in blocks and SIGKILL throws the
// buffer away. The parent would then not know of calls that had been handed over.
void report(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A call with no times and no outcome: those come later, from the journal's methods and the clock.
CallEntry ringing(const QString &identifier, const QString &number = u"+15555550100"_s)
{
    CallEntry call;
    call.identifier = identifier;
    call.source = u"modem"_s;
    call.device = u"Phone"_s;
    call.number = number;
    call.name = u"Carol Jones"_s;
    return call;
}

// Runs the event loop while it waits, so that what the writer thread posts back can arrive.
// Returns false when the time runs out.
bool waitForState(CallHistory &history, CallHistory::State state)
{
    return QTest::qWaitFor([&] { return history.state() == state; }, stepTimeoutMs);
}

QStringList identifiersOf(const QList<CallRecord> &records)
{
    QStringList out;
    for (const CallRecord &record : records)
        out << record.call.identifier;
    return out;
}

// The calls of the history at path, read by a store of the test's own.
QList<CallRecord> storedCalls(const QString &path)
{
    // A connection of its own sees what has been committed and nothing else, so this can be polled
    // while the writer is at work.
    CallHistoryStore store;
    if (store.openForReading(path) != CallHistoryStore::Status::Ok)
        return {};
    // The limit is beyond what the tests write: sixty flood rounds of up to 1.4 s, with a call
    // every 4 ms, make about 21,000 calls.
    return store.page(CallView(), {}, 1000000);
}

// A call every few milliseconds through the journal, each answered and
// ended at once; "<identifier>" is printed once its end has been handed over.
int floodChild(const QString &path, const QString &prefix)
{
    CallHistory history;
    CallJournal journal;
    history.follow(journal);
    history.open(path);
    if (!waitForState(history, CallHistory::State::On))
        return 2;
    // Printed once the file is open, so that the parent's kill time counts from the flood and not
    // from the start of the process.
    report("ready");
    qint64 i = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const QString identifier = prefix + QString::number(i++);
        journal.start(ringing(identifier));
        journal.answer(identifier);
        journal.setCorvaneState(identifier, CorvaneState::Sent);
        journal.end(identifier, Outcome::Answered);
        // Says that the call was handed over, not that it is on the disk; the parent allows a
        // second for the difference.
        report(identifier.toUtf8());
    });
    timer.start(4);
    // Nothing here ends the loop; the parent's SIGKILL does.
    return QCoreApplication::exec();
}

// Moves the soft limit and leaves the hard one, since a process without privileges could not raise
// a lowered hard limit again. RLIM_INFINITY here means back up to the hard limit, as a soft limit
// above it would be refused.
void setFileSizeLimit(rlim_t limit)
{
    rlimit r {};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = limit == RLIM_INFINITY ? r.rlim_max : limit;
    setrlimit(RLIMIT_FSIZE, &r);
}

// Five calls with room, twenty on a full disk, then room again: reports the
// log lines and what the file holds after each step.
int fullDiskChild(const QString &path)
{
    // The signal's default action would end the process. Ignored, it leaves the write to fail with
    // EFBIG, which SQLite reports as an error.
    std::signal(SIGXFSZ, SIG_IGN);
    CallHistory history;
    CallJournal journal;
    QStringList messages;
    QObject::connect(&history, &CallHistory::message,
        [&](const QString &text, bool problem) { messages << (problem ? u"problem: "_s : u"news: "_s) + text; });
    history.follow(journal);
    history.open(path);
    if (!waitForState(history, CallHistory::State::On))
        return 2;
    QSignalSpy written(&history, &CallHistory::written);
    // Takes in from and leaves out to: calls(5, 25) makes the twenty calls D5 to D24. They end
    // missed, so each one also adds to the unseen count.
    const auto calls = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const QString identifier = u"D"_s + QString::number(i);
            journal.start(ringing(identifier));
            journal.end(identifier, Outcome::Missed);
        }
    };
    calls(0, 5);
    // The writer may take them in more than one batch.
    if (!QTest::qWaitFor([&] { return storedCalls(path).size() == 5; }, stepTimeoutMs))
        return 3;
    report("with room: " + QByteArray::number(storedCalls(path).size()));

    // SQLite's pages are at least 512 bytes, so none fits under 64. The limit holds for regular
    // files; report() goes on working through the pipe.
    setFileSizeLimit(64);
    calls(5, 25);
    if (!QTest::qWaitFor([&] { return !messages.isEmpty(); }, stepTimeoutMs))
        return 4;
    // Let the writer fail a few more times (it retries), then make room.
    calls(25, 26);
    // Longer than one retry interval, so at least one retry falls due while the disk is still
    // full.
    QTest::qWait(CallHistory::retryIntervalMs + 500);
    report("full: " + QByteArray::number(storedCalls(path).size()));
    setFileSizeLimit(RLIM_INFINITY);
    written.clear();
    if (!written.wait(stepTimeoutMs))
        return 5;
    // Read after a single written signal, so the first write that succeeds has to bring the whole
    // backlog: 5 + 20 + 1 = 26 calls.
    report("room again: " + QByteArray::number(storedCalls(path).size()));
    report("unseen: " + QByteArray::number(history.unseenMissedCount()));
    // The messages come last, so that the four counts keep fixed places in the output, whatever
    // was said meanwhile.
    for (const QString &message : std::as_const(messages))
        report("message: " + message.toUtf8());
    return 0;
}

} // namespace

class tst_CallHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void keepsTheJournalsCalls();
    void readsAnswerInOrder();
    void deleteClearAndUndo();
    void damagedFileIsKeptAside();
    void newerSchemaTurnsTheHistoryOff();
    void killedDuringAFlood();
    void fullDiskIsCaughtUp();

private:
    // The subfolder does not exist at first: the history has to create it, and a test that writes
    // the file by hand has to call mkpath() before.
    QString path() const { return m_dir->path() + u"/com.corvane.skypemonitor/calls.sqlite"_s; }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTest calls this before every test function. Replacing the pointer deletes the folder of the
// test before, with its files.
void tst_CallHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_CallHistory::keepsTheJournalsCalls()
{
    // The clock moves when told to, so the times below are exact: start at the base time, answered
    // 3 s later, ended at 63 s, which makes a duration of 60.
    MockClock clock(baseTime());
    CallHistory history;
    CallJournal journal;
    history.follow(journal);
    QSignalSpy unseen(&history, &CallHistory::unseenMissedCountChanged);
    history.open(path());
    QVERIFY(waitForState(history, CallHistory::State::On));

    journal.start(ringing(u"M1"_s));
    journal.setPreparedNumber(u"M1"_s, u"15555550100"_s);
    clock.advanceSeconds(3);
    journal.answer(u"M1"_s);
    clock.advanceSeconds(60);
    journal.setCorvaneState(u"M1"_s, CorvaneState::Sent);
    journal.end(u"M1"_s, Outcome::Answered);
    journal.setCorvaneState(u"M1"_s, CorvaneState::Failed, u"osascript exited with status 1: no"_s);
    journal.start(ringing(u"M2"_s, u"+15555550111"_s));
    journal.end(u"M2"_s, Outcome::Missed);
    // M2's end is the last change handed over. Once the count it raises has come back, the file is
    // read without a further wait.
    QVERIFY(unseen.wait(stepTimeoutMs));
    QCOMPARE(history.unseenMissedCount(), 1);

    const QList<CallRecord> calls = storedCalls(path());
    QCOMPARE(identifiersOf(calls), (QStringList { u"M2"_s, u"M1"_s }));
    const CallEntry &m1 = calls.at(1).call;
    QCOMPARE(m1.source, u"modem"_s);
    QCOMPARE(m1.device, u"Phone"_s);
    QCOMPARE(m1.preparedNumber, u"15555550100"_s);
    QCOMPARE(m1.start, baseTime());
    QCOMPARE(m1.answered, baseTime().addSecs(3));
    QCOMPARE(m1.end, baseTime().addSecs(63));
    QCOMPARE(m1.duration, 60);
    QCOMPARE(m1.outcome, Outcome::Answered);
    // The end script's failure came after the end.
    QCOMPARE(m1.corvane, CorvaneState::Failed);
    QCOMPARE(m1.corvaneProblem, u"osascript exited with status 1: no"_s);
    QVERIFY(calls.at(0).unseenMissed);

    history.markMissedSeen();
    QVERIFY(QTest::qWaitFor([&] { return history.unseenMissedCount() == 0; }, stepTimeoutMs));
    // Looked up in the file as well, since the count alone could be right in memory and be lost at
    // the next start.
    QVERIFY(!storedCalls(path()).at(0).unseenMissed);
    QVERIFY(history.close());
    QCOMPARE(history.state(), CallHistory::State::Closed);
}

// A read asked right after a call's start already finds it: the start was
// queued for the writer before anything after it could happen (the call's
// detection script); reads come back in the order asked, each only while
// its owner lives.
void tst_CallHistory::readsAnswerInOrder()
{
    CallHistory history;
    CallJournal journal;
    history.follow(journal);
    // There is no wait for the On state here: the call and all the reads are handed over while the
    // file may still be opening, and have to be answered all the same.
    history.open(path());
    QSignalSpy added(&history, &CallHistory::callAdded);
    journal.start(ringing(u"R1"_s));
    // No event loop has run yet, so the signal must have come from within start() itself.
    QCOMPARE(added.size(), 1);
    QStringList order;
    QObject context;
    history.readRecords({ u"R1"_s }, &context, [&](const QList<CallRecord> &records) {
        order << u"records"_s;
        QCOMPARE(identifiersOf(records), QStringList { u"R1"_s });
    });
    auto alive = std::make_shared<int>(0);
    auto gone = std::make_shared<int>(0);
    history.readView(
        CallView(), 10, alive, &context,
        [&](const QList<CallRecord> &first) {
            order << u"first page"_s;
            QCOMPARE(first.size(), 1);
        },
        [&](const std::optional<CallViewIndex> &index) {
            order << u"index"_s;
            QVERIFY(index);
            QCOMPARE(index->count, 1);
        });
    history.readPage(CallView(), {}, 10, std::weak_ptr<void>(gone), &context,
        [&](const QList<CallRecord> &) { order << u"a page nobody waits for"_s; });
    // Drops the last strong reference while the request is still waiting, as when a list has moved
    // on to another view; its callback must not run.
    gone.reset();
    {
        // Destroyed at the end of the block, before an answer can come. A callback run after that
        // would belong to a dead object.
        QObject shortLived;
        history.readRank(CallView(), u"R1"_s, &shortLived, [&](std::optional<qint64>) { order << u"dead"_s; });
    }
    history.readRank(CallView(), u"R1"_s, &context, [&](std::optional<qint64> rank) {
        order << u"rank"_s;
        QCOMPARE(rank, 0);
    });
    // The wait also ends on a wrong extra entry, and the extra turn of the event loop lets a late
    // one in, so the exact list below catches both.
    QVERIFY(QTest::qWaitFor([&] { return order.size() >= 4; }, stepTimeoutMs));
    QCoreApplication::processEvents();
    QCOMPARE(order, (QStringList { u"records"_s, u"first page"_s, u"index"_s, u"rank"_s }));
}

void tst_CallHistory::deleteClearAndUndo()
{
    QVERIFY(fill(path(), 6));
    CallHistory history;
    history.open(path());
    QSignalSpy removed(&history, &CallHistory::callsRemoved);
    QSignalSpy written(&history, &CallHistory::written);
    const CallView all;
    // Ranks 1..2 and 4, as the list names them.
    const qint64 token = history.deleteCalls(all, { { { 0, 1 }, { 0, 2 } }, { { 0, 4 }, { 0, 4 } } });
    // The removal is announced before the write is done, so a list can drop the rows at once.
    QCOMPARE(removed.size(), 1);
    QVERIFY(written.wait(stepTimeoutMs));
    QCOMPARE(identifiersOf(storedCalls(path())), (QStringList { identifier(5), identifier(2), identifier(0) }));
    // One token stands for both ranges: all three calls come back.
    history.undoDelete(token);
    QVERIFY(written.wait(stepTimeoutMs));
    QCOMPARE(storedCalls(path()).size(), 6);

    history.deleteCalls(all, { { { 0, 0 }, { 0, 0 } } });
    // There is no wait for written here, so close() itself has to see the pending deletion
    // through.
    QVERIFY(history.close());
    // Deleted calls leave the file when the history closes.
    QCOMPARE(query(path(), "SELECT count(*) FROM calls"), u"5"_s);

    CallHistory again;
    again.open(path());
    QSignalSpy writtenAgain(&again, &CallHistory::written);
    again.clear();
    QVERIFY(writtenAgain.wait(stepTimeoutMs));
    QCOMPARE(storedCalls(path()).size(), 0);
}

void tst_CallHistory::damagedFileIsKeptAside()
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    const QByteArray garbage = QByteArray("not a call history ").repeated(300);
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    CallHistory history;
    QSignalSpy messages(&history, &CallHistory::message);
    history.open(path());
    // The state is On, not Off: a damaged file costs the old calls, but new ones are kept in a
    // fresh file.
    QVERIFY(waitForState(history, CallHistory::State::On));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().at(1).toBool(), true);
    const QString message = messages.first().first().toString();
    QVERIFY2(message.startsWith(u"The call history %1 could not be read ("_s.arg(path())), qPrintable(message));
    const QStringList copies = QDir(QFileInfo(path()).absolutePath()).entryList({ u"calls.sqlite.corrupt-*"_s });
    QCOMPARE(copies.size(), 1);
    QVERIFY(message.contains(copies.first()));
    QFile copy(QFileInfo(path()).absolutePath() + u'/' + copies.first());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The bytes are compared in full, as the copy is all that is left for a rescue.
    QCOMPARE(copy.readAll(), garbage);
    QCOMPARE(query(path(), "PRAGMA user_version"), u"2"_s);
}

void tst_CallHistory::newerSchemaTurnsTheHistoryOff()
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    query(path(), "CREATE TABLE calls (id INTEGER PRIMARY KEY, later TEXT)", true);
    query(path(), "PRAGMA user_version = 9");
    QCOMPARE(query(path(), "PRAGMA user_version"), u"9"_s);
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    CallHistory history;
    CallJournal journal;
    history.follow(journal);
    QSignalSpy messages(&history, &CallHistory::message);
    history.open(path());
    QVERIFY(waitForState(history, CallHistory::State::Off));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().first().toString().contains(u"newer version"_s));
    // An Off history still follows the journal. It has to take these calls without touching the
    // file, and close() still has to succeed.
    journal.start(ringing(u"X"_s));
    journal.end(u"X"_s, Outcome::Missed);
    QVERIFY(history.close());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // In WAL mode new data goes to this file first, so the main file alone could look unchanged
    // after a write.
    QVERIFY(!QFile::exists(path() + u"-wal"_s));
}

void tst_CallHistory::killedDuringAFlood()
{
    constexpr int rounds = 60;
    // Most kills fall within the first second, some after it, so that the
    // bound on what may be lost is put to the test.
    QRandomGenerator random(22);
    // Gathered over all the rounds and checked once at the end, so a call that survived its own
    // kill but was lost in a later round is noticed too.
    QSet<QString> handedOverLongBefore;
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // All rounds share one file, so each child starts on what the last kill left. The prefix
        // keeps the calls apart: K3-0 is the first call of round 3.
        child.start(QCoreApplication::applicationFilePath(), { floodArgument, path(), u"K%1-"_s.arg(round) });
        QVERIFY(child.waitForStarted(stepTimeoutMs));
        QElapsedTimer clock;
        QByteArray pending;
        QList<std::pair<qint64, QString>> handedOver; // when read, identifier
        bool ready = false;
        // Takes whole lines and keeps the rest: after "K3-7\nK3-" it notes K3-7 and leaves "K3-"
        // for the next read. The time noted is that of reading, which is no earlier than the
        // handing over, so a call is at least as old as it seems.
        const auto readLines = [&] {
            pending += child.readAllStandardOutput();
            qsizetype newline;
            while ((newline = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(newline));
                pending.remove(0, newline + 1);
                if (line == u"ready") {
                    ready = true;
                    clock.start();
                } else {
                    handedOver.append({ clock.elapsed(), line });
                }
            }
        };
        QVERIFY(QTest::qWaitFor(
            [&] {
                readLines();
                return ready;
            },
            stepTimeoutMs));
        const qint64 killAt = random.bounded(1400);
        while (clock.elapsed() < killAt) {
            child.waitForReadyRead(int(killAt - clock.elapsed()) + 1);
            readLines();
        }
        // Taken before the kill, so lines drained afterwards are not older than this and cannot
        // count as handed over long before.
        const qint64 killedAt = clock.elapsed();
        child.kill();
        QVERIFY(child.waitForFinished(stepTimeoutMs));
        readLines();

        QCOMPARE(query(path(), "PRAGMA integrity_check"), u"ok"_s);
        for (const auto &[at, identifier] : std::as_const(handedOver)) {
            // With a kill at 1300 ms, the calls read before 300 ms count. Rounds killed within the
            // first second add nothing here, but their file is still checked.
            if (at < killedAt - 1000)
                handedOverLongBefore.insert(identifier);
        }
    }
    // Every call that ended more than a second before its kill is there, ended.
    QSet<QString> stored;
    for (const CallRecord &record : storedCalls(path())) {
        // Both values are asked for because the next child's opening gives an outcome to calls
        // left open as well, but Unknown, not Answered.
        if (record.call.outcome == Outcome::Answered && record.call.corvane == CorvaneState::Sent)
            stored.insert(record.call.identifier);
    }
    // Without this the test would pass with nothing to compare, for instance if every kill had
    // come early.
    QVERIFY(!handedOverLongBefore.isEmpty());
    const QSet<QString> lost = handedOverLongBefore - stored;
    QVERIFY2(lost.isEmpty(), qPrintable(QStringList(lost.values()).join(u", "_s)));
}

void tst_CallHistory::fullDiskIsCaughtUp()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { fullDiskArgument, path() });
    QVERIFY(child.waitForFinished(120000));
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Exit codes 2 to 5 tell which of the child's waits ran out; its output is shown with them.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
        qPrintable(lines.join(u'\n') + u'\n' + QString::fromUtf8(child.readAllStandardError())));
    // value() gives an empty string for a line that is not there, so short output fails the
    // comparison and does not stop the program.
    QCOMPARE(lines.value(0), u"with room: 5"_s);
    QCOMPARE(lines.value(1), u"full: 5"_s);
    QCOMPARE(lines.value(2), u"room again: 26"_s);
    QCOMPARE(lines.value(3), u"unseen: 26"_s);
    // One line when the disk filled up, one when the history caught up.
    QCOMPARE(lines.size(), 6);
    QVERIFY2(lines.value(4).startsWith(u"message: problem: The call history cannot be written ("_s),
        qPrintable(lines.value(4)));
    QCOMPARE(lines.value(5), u"message: news: The call history is written again."_s);
    QCOMPARE(query(path(), "PRAGMA integrity_check"), u"ok"_s);
}

// Written out by hand because the child roles must be picked before QTest sees the arguments,
// which it would reject as unknown options.
int main(int argc, char **argv)
{
    if (argc == 4 && QString::fromLocal8Bit(argv[1]) == floodArgument) {
        QCoreApplication app(argc, argv);
        return floodChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == fullDiskArgument) {
        QCoreApplication app(argc, argv);
        return fullDiskChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    tst_CallHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CallHistory.moc"
