// SPDX-License-Identifier: MIT
// corvane-skype-monitor --export-calls: the exact bytes of the CSV, to
// standard output and to a file, beside a monitor writing the same history;
// a file of the first schema read as it is; the files it refuses.
#include "CallHistoryFixtures.h"
#include "CallHistoryStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CallHistoryFixtures;
using CallModel::CorvaneState;
using CallModel::Direction;
using CallModel::Outcome;

namespace {

// Both exact-output tests begin their expected bytes with this line, so adding, renaming or
// reordering a column means changing it together with their rows. Lines end in CRLF.
const QByteArray header = "id,start,end,direction,outcome,source,device,number,name,duration,corvane\r\n";

// What one run of the exporter left behind. A run that times out or crashes keeps these defaults,
// and its -1 matches neither the 0 nor the 1 that the tests expect.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Gives an empty array when the file cannot be opened, so a history that is absent both before and
// after an export compares as unchanged.
QByteArray digest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

} // namespace

class tst_ExportCalls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so no case sees another's
    // history or CSV.
    void init();
    void everyFieldBesideAWritingMonitor();
    void firstSchemaIsReadAsItIs();
    void refusedFiles_data();
    void refusedFiles();

private:
    // Must agree with the XDG_DATA_HOME that exportCalls() sets, or the tests would prepare one
    // file and the program would look for another.
    QString historyPath() const { return m_home->path() + u"/data/com.corvane.skypemonitor/calls.sqlite"_s; }
    Run exportCalls(const QString &target);
    std::unique_ptr<QTemporaryDir> m_home;
};

void tst_ExportCalls::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
}

// Runs the real program, named by the CORVANE_SKYPE_MONITOR environment variable, with its home
// inside m_home. A target of "-" stands for standard output; any other is the path of the CSV.
Run tst_ExportCalls::exportCalls(const QString &target)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display and no bus: the export needs neither.
    for (const QString &name :
        { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"DBUS_SESSION_BUS_ADDRESS"_s })
        env.remove(name);
    env.insert(u"HOME"_s, m_home->path());
    env.insert(u"XDG_DATA_HOME"_s, m_home->path() + u"/data"_s);
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("CORVANE_SKYPE_MONITOR"), { u"--export-calls"_s, target });
    process.closeWriteChannel();
    Run run;
    // On a timeout the output is dropped too, and the QProcess destructor kills the child if it is
    // still running.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void tst_ExportCalls::everyFieldBesideAWritingMonitor()
{
    // This store stays open for the whole test, so both exports read the file while another
    // process holds it.
    CallHistoryStore monitor;
    QCOMPARE(monitor.openForWriting(historyPath()), CallHistoryStore::Status::Ok);
    const QDateTime t = baseTime();
    CallEntry ann = endedCall(u"A1"_s, u"+15555550100"_s, u"Ann \"Annie\" Lee, Jr."_s, Outcome::Answered, t);
    CallEntry bob = endedCall(u"B2"_s, u"live:bob"_s, u"Robert"_s, Outcome::Missed, t.addSecs(90), Direction::Incoming,
        u"skype"_s, u"Skype"_s);
    // The contact's name wins over the name that came with the call: the row shows "Bob, the
    // builder" and not Robert, quoted because of its comma.
    bob.contactName = u"Bob, the builder"_s;
    CallEntry busy = endedCall(u"C3"_s, u"+49 30 1234567"_s, QString(), Outcome::Busy, t.addSecs(200),
        Direction::Outgoing, u"modem"_s, u"Phone"_s);
    CallEntry carol = endedCall(u"D4"_s, u"+1 555-555-0111"_s, u"Renée\r\nJones"_s, Outcome::Answered, t.addSecs(300),
        Direction::Incoming, u"kdeconnect"_s, u"Pixel 7"_s);
    // Deliberately unlike the 60 seconds between start and end: the column holds the stored
    // duration, in plain seconds, and is not worked out from the times.
    carol.duration = 3725;
    carol.corvane = CorvaneState::Failed;
    // The reason stays out of the CSV, whose last column says just "failed".
    carol.corvaneProblem = u"osascript exited with status 1: no"_s;
    CallEntry deleted = endedCall(u"E5"_s, u"+15555550199"_s, u"Gone"_s, Outcome::Answered, t.addSecs(400));
    CallEntry ringing = endedCall(u"F6"_s, u"+15555550177"_s, u"Dan"_s, Outcome::Answered, t.addSecs(500));
    // A call still in progress: outcome, end and duration are unset, and each must come out as an
    // empty column rather than a zero or a placeholder.
    ringing.outcome.reset();
    ringing.end = QDateTime();
    ringing.answered = QDateTime();
    ringing.duration.reset();
    ringing.corvane = CorvaneState::Pending;
    QVERIFY(monitor.begin());
    for (const CallEntry &call : { ann, bob, busy, carol, deleted, ringing })
        QVERIFY(monitor.upsert(call));
    // The row's id is known only once it has been stored, so it is looked up inside the same
    // transaction. E5 must then be missing from the export.
    const qint64 deletedId = monitor.record(u"E5"_s)->id;
    QVERIFY(monitor.softDelete(CallView(), deletedId, deletedId, 1));
    QVERIFY(monitor.commit());
    // The monitor goes on writing: what it has not committed is not exported.
    QVERIFY(monitor.begin());
    // Left uncommitted until the rollback at the end, so the write transaction is open during both
    // exports.
    QVERIFY(monitor.upsert(endedCall(u"G7"_s, u"+15555550188"_s, u"Later"_s, Outcome::Answered, t.addSecs(600))));

    // Times follow from the offsets: B2 starts 90 seconds after 10:00:00, at 10:01:30. Quotes
    // inside a field are doubled, and a line break within a name stays inside its quotes. The
    // literal is split after \xa9 because a hex escape takes every hex digit that follows, and
    // would swallow the "e".
    const QByteArray expected = header
        + "A1,2026-03-04T10:00:00Z,2026-03-04T10:01:00Z,incoming,answered,sip,SIP,+15555550100,"
          "\"Ann \"\"Annie\"\" Lee, Jr.\",55,sent\r\n"
          "B2,2026-03-04T10:01:30Z,2026-03-04T10:02:30Z,incoming,missed,skype,Skype,live:bob,\"Bob, the builder\",,"
          "sent\r\n"
          "C3,2026-03-04T10:03:20Z,2026-03-04T10:04:20Z,outgoing,busy,modem,Phone,+49 30 1234567,,,not-sent\r\n"
          "D4,2026-03-04T10:05:00Z,2026-03-04T10:06:00Z,incoming,answered,kdeconnect,Pixel 7,+1 555-555-0111,"
          "\"Ren\xc3\xa9"
          "e\r\nJones\",3725,failed\r\n"
          "F6,2026-03-04T10:08:20Z,,incoming,,sip,SIP,+15555550177,Dan,,pending\r\n";

    const Run toStdout = exportCalls(u"-"_s);
    QVERIFY2(toStdout.exitCode == 0, toStdout.err.constData());
    QCOMPARE(toStdout.out, expected);
    QCOMPARE(toStdout.err, QByteArray());

    const QString target = m_home->path() + u"/calls.csv"_s;
    const Run toFile = exportCalls(target);
    QVERIFY2(toFile.exitCode == 0, toFile.err.constData());
    QCOMPARE(toFile.out, QByteArray());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
    monitor.rollback();
}

void tst_ExportCalls::firstSchemaIsReadAsItIs()
{
    // SQLite creates a missing database file but not its directories.
    QDir().mkpath(QFileInfo(historyPath()).absolutePath());
    query(historyPath(),
        "CREATE TABLE calls (id INTEGER PRIMARY KEY, identifier TEXT NOT NULL UNIQUE, source TEXT NOT NULL,"
        " device TEXT NOT NULL, direction TEXT NOT NULL, number TEXT NOT NULL, prepared_number TEXT NOT NULL,"
        " name TEXT NOT NULL, contact_name TEXT NOT NULL, start_time TEXT NOT NULL, answer_time TEXT,"
        " end_time TEXT, outcome TEXT, duration INTEGER, corvane TEXT NOT NULL, corvane_problem TEXT NOT NULL)",
        true);
    // With contact_name empty the export falls back to name, giving Ann; the NULL duration becomes
    // an empty column.
    query(historyPath(),
        "INSERT INTO calls VALUES (1, 'V1', 'sip', 'SIP', 'incoming', '+15555550100', '', 'Ann', '',"
        " '2026-03-01T09:00:00Z', NULL, '2026-03-01T09:00:30Z', 'missed', NULL, 'sent', '')");
    query(historyPath(), "PRAGMA user_version = 1");
    // Taken after the last setup write, since setting user_version changes the file as well.
    const QByteArray before = digest(historyPath());
    const Run run = exportCalls(u"-"_s);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(run.out,
        header + "V1,2026-03-01T09:00:00Z,2026-03-01T09:00:30Z,incoming,missed,sip,SIP,+15555550100,Ann,,sent\r\n");
    // Compared before the next query opens the file again, so that only the export can account for
    // a difference.
    QCOMPARE(digest(historyPath()), before);
    QCOMPARE(query(historyPath(), "PRAGMA user_version"), u"1"_s);
}

void tst_ExportCalls::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("content"); // "" for no file; "newer" for a file of schema 3
    // A part of the expected error text, looked for anywhere in standard error; the first row
    // stops at the bracket, leaving what follows unchecked.
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no history") << QByteArray() << QByteArray("corvane-skype-monitor: there is no call history (");
    QTest::newRow("newer schema") << QByteArray("newer") << QByteArray("is from a newer version of the monitor");
    QTest::newRow("not a database") << QByteArray("garbage ").repeated(600)
                                    << QByteArray("corvane-skype-monitor: cannot read the call history");
}

void tst_ExportCalls::refusedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, message);
    // The "no history" row takes neither branch, so not even the data directory exists when the
    // program starts.
    if (content == "newer") {
        QDir().mkpath(QFileInfo(historyPath()).absolutePath());
        query(historyPath(), "CREATE TABLE calls (id INTEGER PRIMARY KEY)", true);
        query(historyPath(), "PRAGMA user_version = 3");
    } else if (!content.isEmpty()) {
        QDir().mkpath(QFileInfo(historyPath()).absolutePath());
        // The file is flushed and closed as it goes out of scope, before the digest below reads
        // it.
        QFile file(historyPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QByteArray before = digest(historyPath());
    const QString target = m_home->path() + u"/calls.csv"_s;
    const Run run = exportCalls(target);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QVERIFY(run.err.endsWith('\n'));
    // A refused export must not leave an empty or partial CSV behind.
    QVERIFY(!QFile::exists(target));
    // Nothing is made or touched.
    QCOMPARE(digest(historyPath()), before);
    // The digest is empty for an absent file and an unreadable one alike, so existence is checked
    // separately.
    QCOMPARE(QFile::exists(historyPath()), !content.isEmpty());
}

QTEST_GUILESS_MAIN(tst_ExportCalls)
#include "tst_ExportCalls.moc"
