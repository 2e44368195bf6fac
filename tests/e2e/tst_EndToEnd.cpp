// SPDX-License-Identifier: MIT
// The real programs together: the simulated Skype and the monitor on a
// private session bus, corvane-stub as osascript on PATH.
#include "E2eSupport.h"
#include "LogindStandIn.h"
#include "MonitorSandbox.h"
#include "ScriptProbe.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <csignal>

using namespace Qt::StringLiterals;

using E2eSupport::StubEntry;

namespace {

// An expected entry: number, name, note; finished calls have an end date.
struct Expected
{
    // "Unknown" is expected where Skype gives no usable number or name. The note is empty for a
    // call that did not finish.
    QString number, name, note;
    // The dates depend on the run, so a row says just whether an end date must exist; scenario()
    // then checks it against the start.
    bool ended = false;
};

} // namespace

Q_DECLARE_METATYPE(QList<Expected>)

class tst_EndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void scenario_data();
    void scenario();
    void attachOutcome_data();
    void attachOutcome();
    void sleepAndWake();
    void hungRunnerHoldsOnlyItsCall();
    void failingRunnerIsShown();
    void quitDuringAFlood();
    void quitWhileStoppedLogsNoDisconnect_data();
    void quitWhileStoppedLogsNoDisconnect();
    void skypeStartedLaterBesideAnotherSource();

private:
    QProcessEnvironment environment() const { return m_sandbox.environment(); }
    // The simulated Skype with arguments (after --expect-timeout), waited for
    // on the bus; its transcript (standard output) kept when asked.
    bool startSimulator(const QStringList &arguments, const QProcessEnvironment &environment,
                        bool transcript = false);
    // Shipped scenarios, a hundred times faster.
    bool playScenarios(const QStringList &files);
    bool startMonitor() { return m_monitor.start(environment()); }
    QList<StubEntry> entries() const { return E2eSupport::stubEntries(environment()); }

    MonitorSandbox m_sandbox;
    QProcess m_simulator;
    E2eSupport::Monitor m_monitor;
};

void tst_EndToEnd::initTestCase()
{
    for (const char *name : {"SKYPE_SIMULATOR", "CORVANE_SKYPE_MONITOR", "CORVANE_STUB", "CORVANE_SCENARIOS"})
        QVERIFY2(!qEnvironmentVariableIsEmpty(name), name);
    QVERIFY(m_sandbox.start(qEnvironmentVariable("CORVANE_STUB")));
}

void tst_EndToEnd::init()
{
    QVERIFY(m_sandbox.newHome());
    QVERIFY(m_sandbox.writeSettings(E2eSupport::skypeAlone()));
}

void tst_EndToEnd::cleanup()
{
    m_monitor.kill();
    E2eSupport::killAndWait(m_simulator);
    QVERIFY(m_sandbox.sessionBus().waitForName(u"com.Skype.API"_s, false));
}

bool tst_EndToEnd::startSimulator(const QStringList &arguments, const QProcessEnvironment &environment,
                                  bool transcript)
{
    return E2eSupport::startStandIn(m_simulator, qEnvironmentVariable("SKYPE_SIMULATOR"),
               QStringList { u"--expect-timeout"_s, u"30000"_s } + arguments, environment, transcript)
        && m_sandbox.sessionBus().waitForName(u"com.Skype.API"_s);
}

bool tst_EndToEnd::playScenarios(const QStringList &files)
{
    // A pause of 5000 ms takes 50 ms at this scale, yet the durations Skype reports stay those of
    // the scenario.
    QStringList arguments{u"--scale"_s, u"0.01"_s};
    for (const QString &file : files)
        arguments << qEnvironmentVariable("CORVANE_SCENARIOS") + u'/' + file;
    return startSimulator(arguments, environment());
}

void tst_EndToEnd::scenario_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<Expected>>("expected");
    QTest::addColumn<QStringList>("logLines");
    // Rows use SIGTERM or SIGINT, so both ways to quit must end with exit code 0.
    QTest::addColumn<int>("quitSignal");

    // For +15555550100 and Ann Lee this gives: Skype detected incoming call from "+15555550100"
    // ("Ann Lee").
    const auto detected = [](const QString &number, const QString &name) -> QString {
        return u"Skype detected incoming call from \""_s + number + u"\" (\""_s + name + u"\")."_s;
    };
    QTest::newRow("incoming PSTN call answered")
        << QStringList{u"incoming-pstn-answered.txt"_s}
        << QList<Expected>{{u"+15555550100"_s, u"Ann Lee"_s, u"Call duration: 1:15"_s, true}}
        << QStringList{detected(u"+15555550100"_s, u"Ann Lee"_s)} << int(SIGTERM);
    QTest::newRow("Skype-to-Skype call, empty PSTN number")
        << QStringList{u"skype-to-skype.txt"_s}
        << QList<Expected>{{u"Unknown"_s, u"Bob Builder"_s, u"Call duration: 0:42"_s, true}}
        << QStringList{detected(u"Unknown"_s, u"Bob Builder"_s)} << int(SIGINT);
    // An outgoing call must leave no entry and no detection line; scenario() counts both and
    // expects 0.
    QTest::newRow("outgoing call") << QStringList{u"outgoing.txt"_s} << QList<Expected>{} << QStringList{}
                                   << int(SIGTERM);
    // Only FINISHED ends an entry: a missed or refused call keeps no end date.
    QTest::newRow("missed call, name is the number")
        << QStringList{u"missed.txt"_s} << QList<Expected>{{u"+4930123456"_s, u"Unknown"_s, QString(), false}}
        << QStringList{detected(u"+4930123456"_s, u"Unknown"_s)} << int(SIGTERM);
    // Skype gives the empty number as the bare property name here.
    QTest::newRow("refused call")
        << QStringList{u"refused.txt"_s}
        << QList<Expected>{{u"Unknown"_s, u"Carol Jones"_s, QString(), false}}
        << QStringList{detected(u"Unknown"_s, u"Carol Jones"_s)} << int(SIGTERM);
    // The different durations, 0:33 and 0:25, show whether the end of one call was written to the
    // entry of the other.
    QTest::newRow("two overlapping calls")
        << QStringList{u"overlapping.txt"_s}
        << QList<Expected>{{u"+15555550101"_s, u"Dan Miller"_s, u"Call duration: 0:33"_s, true},
                           {u"+15555550102"_s, u"Erin Wood"_s, u"Call duration: 0:25"_s, true}}
        << QStringList{detected(u"+15555550101"_s, u"Dan Miller"_s), detected(u"+15555550102"_s, u"Erin Wood"_s)}
        << int(SIGTERM);
    // The spoofed lines of the scenario would make a "Mallory" entry.
    const QString hostile = u"Eve\" & (do shell script \"echo pwned\") & \"\\ Zo\u00eb \U0001F642\nline two"_s;
    // The name holds quotes, a shell command, a backslash, an emoji and a line break, and the
    // entry must give it back character for character. The expected log line contains it too and
    // so spans two lines.
    QTest::newRow("hostile display name, spoofed Notify")
        << QStringList{u"hostile-name.txt"_s}
        << QList<Expected>{{u"+15555550177"_s, hostile, u"Call duration: 0:07"_s, true}}
        << QStringList{detected(u"+15555550177"_s, hostile)} << int(SIGTERM);
    // scenario() itself expects one connection line first, so the one in this list is the second,
    // after Skype's return. The first caller's entry stays without an end because Skype left
    // during the call.
    QTest::newRow("Skype quits mid-session and comes back")
        << QStringList{u"restart.txt"_s}
        << QList<Expected>{{u"+15555550161"_s, u"Frank Hall"_s, QString(), false},
                           {u"+15555550162"_s, u"Grace Kim"_s, u"Call duration: 0:20"_s, true}}
        << QStringList{detected(u"+15555550161"_s, u"Frank Hall"_s), u"Successfully connected to Skype."_s,
                       detected(u"+15555550162"_s, u"Grace Kim"_s)}
        << int(SIGTERM);
    // The log must show the missed call first. The entries are sorted before they are compared, so
    // their order does not matter.
    QTest::newRow("several scenarios in one session")
        << QStringList{u"missed.txt"_s, u"incoming-pstn-answered.txt"_s}
        << QList<Expected>{{u"+4930123456"_s, u"Unknown"_s, QString(), false},
                           {u"+15555550100"_s, u"Ann Lee"_s, u"Call duration: 1:15"_s, true}}
        << QStringList{detected(u"+4930123456"_s, u"Unknown"_s), detected(u"+15555550100"_s, u"Ann Lee"_s)}
        << int(SIGTERM);
}

void tst_EndToEnd::scenario()
{
    QFETCH(QStringList, files);
    QFETCH(QList<Expected>, expected);
    QFETCH(QStringList, logLines);
    QFETCH(int, quitSignal);

    // A stamp cut to whole seconds can lie before the moment it was made: 12:00:05.7 becomes
    // 12:00:05, earlier than a start at 12:00:05.3. The second taken off allows for that.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QVERIFY(playScenarios(files));
    QVERIFY(startMonitor());
    QVERIFY(QTest::qWaitFor([&] { return m_simulator.state() == QProcess::NotRunning; }, 120000));
    QCOMPARE(m_simulator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_simulator.exitCode(), 0);
    // Entries and log are read after the monitor has ended, when nothing can be added to them.
    QCOMPARE(m_monitor.quit(quitSignal), 0);

    // The scripts of different calls run side by side: their entries may be
    // made in either order.
    QList<StubEntry> found = entries();
    // The loop indexes both lists with one counter, so the sizes must agree first.
    QCOMPARE(found.size(), expected.size());
    // Both lists use the same key, number followed by name. It is unique within each row, so equal
    // positions mean the same call.
    std::sort(found.begin(), found.end(),
              [](const StubEntry &a, const StubEntry &b) { return a.number + a.name < b.number + b.name; });
    std::sort(expected.begin(), expected.end(),
              [](const Expected &a, const Expected &b) { return a.number + a.name < b.number + b.name; });
    static const QRegularExpression uuid(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    // Equal identifiers collapse in a set, so its size matches the number of entries only when all
    // of them differ.
    QSet<QString> identifiers;
    for (qsizetype i = 0; i < found.size(); ++i) {
        const StubEntry &entry = found.at(i);
        QCOMPARE(entry.number, expected.at(i).number);
        QCOMPARE(entry.name, expected.at(i).name);
        QCOMPARE(entry.device, u"Skype"_s);
        QCOMPARE(entry.note, expected.at(i).note);
        QVERIFY2(uuid.match(entry.identifier).hasMatch(), qPrintable(entry.identifier));
        identifiers.insert(entry.identifier);
        const QDateTime start = QDateTime::fromString(entry.start, Qt::ISODate);
        QVERIFY(start >= before);
        // Works both ways: an end date that is missing fails, and so does one on a missed or
        // refused call.
        QCOMPARE(entry.end.isEmpty(), !expected.at(i).ended);
        if (expected.at(i).ended)
            QVERIFY(QDateTime::fromString(entry.end, Qt::ISODate) >= start);
    }
    QCOMPARE(identifiers.size(), found.size());

    // The activity log, mirrored to stderr, in order; the quit detaches.
    const QString log = m_monitor.log();
    // A null result means that all the lines were found. Ending the list with the disconnect line
    // requires it after the last detected call.
    const QString missing = E2eSupport::firstMissingInOrder(
        log, QStringList{u"Corvane Skype Monitor launched."_s, u"Successfully connected to Skype."_s} + logLines
                 + QStringList{u"Disconnected."_s});
    QVERIFY2(missing.isNull(), qPrintable(u"missing in the log, in order: "_s + missing + u"\n"_s + log));
    // The search in order would not notice an additional detection, so the lines are counted as
    // well.
    QCOMPARE(log.count(u"Skype detected incoming call"_s), qsizetype(expected.size()));
    QVERIFY(!log.contains(u"Mallory"_s));
}

void tst_EndToEnd::attachOutcome_data()
{
    // Both lines of logLines must appear in the order given; the first also tells the test that
    // the attach attempt has been answered.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("logLines");
    QTest::addColumn<int>("disconnects");
    // Refused: the controller stops at once, so quitting later detaches nothing.
    QTest::newRow("user refuses") << u"attach-refused.txt"_s
                                  << QStringList{u"Failed to connect."_s, u"Disconnected."_s} << 1;
    // Nobody logged in: an unknown response; still Running until the quit.
    QTest::newRow("nobody logged in") << u"attach-offline.txt"_s
                                      << QStringList{u"Unknown response from Skype."_s, u"Disconnected."_s} << 1;
}

void tst_EndToEnd::attachOutcome()
{
    QFETCH(QString, file);
    QFETCH(QStringList, logLines);
    QFETCH(int, disconnects);
    QVERIFY(playScenarios({file}));
    QVERIFY(startMonitor());
    QVERIFY(m_monitor.waitForLog(logLines.first()));
    QVERIFY(QTest::qWaitFor([&] { return m_simulator.state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(m_simulator.exitCode(), 0);
    QCOMPARE(m_monitor.quit(SIGTERM), 0);
    const QString log = m_monitor.log();
    // The search for the second line starts where the first was found, so an earlier occurrence
    // does not count. A missing line gives -1 and fails.
    QVERIFY2(log.indexOf(logLines.at(1), log.indexOf(logLines.at(0))) > 0, qPrintable(log));
    // The exact count catches a second disconnect line written by the quit.
    QCOMPARE(log.count(u"Disconnected."_s), qsizetype(disconnects));
    QVERIFY(!log.contains(u"Successfully connected to Skype."_s));
}

void tst_EndToEnd::sleepAndWake()
{
    // The monitor attaches, the system sleeps (detach), wakes (attach again).
    const QString scenario = m_sandbox.writeHomeFile(u"sleep.txt"_s,
        "expect PROTOCOL 5\nexpect NAME Corvane-Skype-Monitor\nexpect PROTOCOL 5\n"
        "answer CALL 9 TYPE INCOMING_PSTN\nanswer CALL 9 PSTN_NUMBER +15555550109\n"
        "answer CALL 9 PARTNER_DISPNAME Hal Ito\n<- CALL 9 STATUS RINGING\n"
        "expect GET CALL 9 PARTNER_DISPNAME\n");
    QVERIFY(!scenario.isEmpty());
    QVERIFY(startSimulator({scenario}, environment()));

    QDBusConnection logindBus = m_sandbox.systemBus().connect(u"logind"_s);
    LogindStandIn logind;
    QVERIFY(logind.start(logindBus));

    QVERIFY(startMonitor());
    QVERIFY(m_monitor.waitForLog(u"Successfully connected to Skype."_s));
    // Monitoring: sleep waits for the monitor.
    QVERIFY(QTest::qWaitFor([&] { return logind.held() == 1; }, 30000));
    QVERIFY(logind.inhibits.first().startsWith(u"sleep Corvane Skype Monitor "_s));
    QVERIFY(logind.inhibits.first().endsWith(u" delay"_s));
    // Sleep: the monitor detaches and logs it before it lets the system go.
    bool loggedFirst = false;
    QObject::connect(&logind, &LogindStandIn::inhibitorReleased, &logind,
                     [&] { loggedFirst = m_monitor.log().contains(u"Disconnected."_s); });
    QVERIFY(logind.prepareForSleep(true));
    QVERIFY(QTest::qWaitFor([&] { return logind.released == 1; }, 30000));
    QVERIFY(loggedFirst);
    QVERIFY(logind.prepareForSleep(false));
    QVERIFY(QTest::qWaitFor([&] { return m_simulator.state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(m_simulator.exitCode(), 0);
    QCOMPARE(m_monitor.log().count(u"Successfully connected to Skype."_s), 2);
    // Monitoring again after the wake: the inhibitor is taken again.
    QVERIFY(QTest::qWaitFor([&] { return logind.held() == 1; }, 30000));
    QCOMPARE(m_monitor.quit(SIGTERM), 0);
    QVERIFY(QTest::qWaitFor([&] { return logind.held() == 0; }, 30000));
    QCOMPARE(entries().size(), 1);
    logind.stop();
    QDBusConnection::disconnectFromBus(logindBus.name());
}

void tst_EndToEnd::hungRunnerHoldsOnlyItsCall()
{
    // An osascript that hangs (with a child in its group) for the first
    // caller's detection, and hands every other script to the stub.
    const QString folder = m_sandbox.homeFile(u"runner"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString hungPid = m_sandbox.homeFile(u"hung.pid"_s);
    QFile runner(folder + u"/osascript"_s);
    QVERIFY(runner.open(QIODevice::WriteOnly));
    runner.write("#!/bin/sh\n"
                 "script=$(mktemp)\n"
                 "cat > \"$script\"\n"
                 "if grep -q 'Hal Hang' \"$script\"; then\n"
                 "    echo $$ > \"$HUNG_PID\"\n"
                 "    sleep 100000 &\n"
                 "    wait\n"
                 "fi\n"
                 "\"$CORVANE_STUB\" < \"$script\"\n"
                 "status=$?\n"
                 "rm -f \"$script\"\n"
                 "exit $status\n");
    runner.close();
    QVERIFY(runner.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_sandbox.putFirstOnPath(folder);

    const QString scenario = m_sandbox.writeHomeFile(u"hang.txt"_s,
        "attach\n"
        "answer CALL 1 TYPE INCOMING_PSTN\nanswer CALL 1 PSTN_NUMBER +15555550131\n"
        "answer CALL 1 PARTNER_DISPNAME Hal Hang\n"
        "answer CALL 2 TYPE INCOMING_PSTN\nanswer CALL 2 PSTN_NUMBER +15555550132\n"
        "answer CALL 2 PARTNER_DISPNAME Bea Quick\n"
        "<- CALL 1 STATUS RINGING\nexpect GET CALL 1 PARTNER_DISPNAME\n<- CALL 1 STATUS INPROGRESS\n"
        "pause 3000\n"
        "<- CALL 2 STATUS RINGING\nexpect GET CALL 2 PARTNER_DISPNAME\n<- CALL 2 STATUS INPROGRESS\n"
        "pause 5000\n<- CALL 2 STATUS FINISHED\npause 2000\n<- CALL 1 STATUS FINISHED\n");
    QVERIFY(!scenario.isEmpty());
    QProcessEnvironment env = environment();
    env.insert(u"HUNG_PID"_s, hungPid);
    env.insert(u"CORVANE_STUB"_s, qEnvironmentVariable("CORVANE_STUB"));
    // The transcript, to see every Notify answered.
    QVERIFY(startSimulator({u"--scale"_s, u"0.01"_s, scenario}, env, true));
    QVERIFY(m_monitor.start(env));

    QVERIFY(QTest::qWaitFor([&] { return m_simulator.state() == QProcess::NotRunning; }, 120000));
    QCOMPARE(m_simulator.exitCode(), 0);
    // Every Notify was answered while the first call's runner hung.
    const QByteArray transcript = m_simulator.readAllStandardOutput();
    QVERIFY2(!transcript.contains("# Notify failed"), transcript.constData());
    QVERIFY(transcript.count("<- CALL 1 DURATION") >= 5);
    // The second call's two scripts ran, in order; the first call's wait.
    QList<StubEntry> found;
    QVERIFY(QTest::qWaitFor([&] {
        found = entries();
        return found.size() == 1 && !found.first().end.isEmpty();
    }, 30000));
    QCOMPARE(found.first().name, u"Bea Quick"_s);
    QCOMPARE(found.first().note, u"Call duration: 0:05"_s);
    QFile pidFile(hungPid);
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t group = pid_t(pidFile.readAll().trimmed().toInt());
    QVERIFY(group > 0);
    QCOMPARE(ScriptProbe::livingGroupMembers(group).size(), 2);

    // Quit: the hung runner and what waits behind it get their 5 s, then
    // the runner's whole group is ended; one line each, with the call.
    QElapsedTimer quit;
    quit.start();
    QCOMPARE(m_monitor.quit(SIGTERM), 0);
    qInfo("quit with a hung runner took %lld ms", quit.elapsed());
    QVERIFY(quit.elapsed() < 30000);
    QCOMPARE(ScriptProbe::membersLeftAfterKill(group, E2eSupport::deadline), QList<pid_t>());
    const QString log = m_monitor.log();
    static const QRegularExpression ended(u"the script for call ([0-9A-F-]{36}) was ended"_s);
    static const QRegularExpression notRun(u"the script for call ([0-9A-F-]{36}) was not run"_s);
    const QRegularExpressionMatch endedMatch = ended.match(log);
    const QRegularExpressionMatch notRunMatch = notRun.match(log);
    QVERIFY2(endedMatch.hasMatch() && notRunMatch.hasMatch(), qPrintable(log));
    QCOMPARE(endedMatch.captured(1), notRunMatch.captured(1));
    QCOMPARE(log.count(u"quit came first"_s), 2);
    QVERIFY(log.indexOf(u"Disconnected."_s) < endedMatch.capturedStart());
}

void tst_EndToEnd::failingRunnerIsShown()
{
    // An osascript that fails as Corvane's does when Corvane is not there:
    // status 1 and a message on its standard error.
    const QString folder = m_sandbox.homeFile(u"runner"_s);
    QVERIFY(QDir().mkpath(folder));
    QFile runner(folder + u"/osascript"_s);
    QVERIFY(runner.open(QIODevice::WriteOnly));
    runner.write("#!/bin/sh\ncat > /dev/null\necho \"execution error: Corvane got an error: Application isn't running. "
                 "(-600)\" >&2\nexit 1\n");
    runner.close();
    QVERIFY(runner.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_sandbox.putFirstOnPath(folder);
    QVERIFY(playScenarios({ u"incoming-pstn-answered.txt"_s }));
    QVERIFY(startMonitor());
    QVERIFY(QTest::qWaitFor([&] { return m_simulator.state() == QProcess::NotRunning; }, 120000));
    QCOMPARE(m_simulator.exitCode(), 0);
    const QString told = u"Corvane was not told of the call from \"+15555550100\" (\"Ann Lee\"): osascript exited "
                         u"with status 1: execution error: Corvane got an error: Application isn't running. (-600)."_s;
    QVERIFY(m_monitor.waitForLog(told));
    QCOMPARE(m_monitor.quit(), 0);
    const QString log = m_monitor.log();
    // One line for the call. Its end gets no script once the failure is known
    // (no entry to end); one handed over before, failing too, has its own line.
    QCOMPARE(log.count(u"Corvane was not told of the call"_s), 1);
    QVERIFY(log.count(u"Corvane was not told that the call"_s) <= 1);
    QVERIFY(log.indexOf(u"Skype detected incoming call from \"+15555550100\" (\"Ann Lee\")."_s) < log.indexOf(told));
    QVERIFY(entries().isEmpty());
}

void tst_EndToEnd::quitDuringAFlood()
{
    // Every line logged: each costs the monitor far more than Skype takes to
    // send it, so a backlog builds.
    QVariantMap settings = E2eSupport::skypeAlone();
    settings.insert(u"shouldLog"_s, true);
    QVERIFY(m_sandbox.writeSettings(settings));
    constexpr int lineCount = 100000;
    QByteArray lines = "attach\n";
    for (int i = 0; i < lineCount; ++i)
        lines += "<- USER flood" + QByteArray::number(i) + " ONLINESTATUS ONLINE\n";
    const QString scenario = m_sandbox.writeHomeFile(u"flood.txt"_s, lines);
    QVERIFY(!scenario.isEmpty());
    QVERIFY(startSimulator({u"--quiet"_s, scenario}, environment()));
    QVERIFY(startMonitor());
    QVERIFY(QTest::qWaitFor([&] { return m_simulator.state() == QProcess::NotRunning; }, 120000));
    QCOMPARE(m_simulator.exitCode(), 0);

    QElapsedTimer quit;
    quit.start();
    QCOMPARE(m_monitor.quit(SIGTERM), 0);
    const QString log = m_monitor.log();
    static const QRegularExpression dropped(u"Quit: (\\d+) Skype line\\(s\\) received before the quit were dropped"_s);
    const QRegularExpressionMatch match = dropped.match(log);
    qInfo("quit during a flood of %d lines took %lld ms; %lld handled, %s dropped", lineCount, quit.elapsed(),
          qint64(log.count(u" ONLINESTATUS ONLINE"_s)), match.hasMatch() ? qPrintable(match.captured(1)) : "none");
    // 6 s by design (1 s for the backlog here); handling all of it would
    // take far longer.
    QVERIFY(quit.elapsed() < 20000);
    // Nothing lost unsaid: every line Skype sent (all were answered before
    // the simulator left) was handled, or counted in the one line about it.
    QVERIFY(log.count(u"Quit: "_s) <= 1);
    QCOMPARE(log.count(u" ONLINESTATUS ONLINE"_s) + (match.hasMatch() ? match.captured(1).toInt() : 0), lineCount);
    QVERIFY(log.contains(u"Disconnected."_s));
}

void tst_EndToEnd::quitWhileStoppedLogsNoDisconnect_data()
{
    // The launch line follows the locale, while the start error is awaited in English in both
    // rows.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("launched");
    QTest::newRow("English") << u"C.UTF-8"_s << u"Corvane Skype Monitor launched."_s;
    // The string tables ship in the program; the start errors are never translated.
    QTest::newRow("German") << u"de_DE.UTF-8"_s << u"Corvane Skype Monitor gestartet."_s;
}

void tst_EndToEnd::quitWhileStoppedLogsNoDisconnect()
{
    QFETCH(QString, locale);
    QFETCH(QString, launched);
    m_sandbox.setVariable(u"LC_ALL"_s, locale);
    // No Skype at all: the start request fails and the monitor stays Stopped.
    QVERIFY(startMonitor());
    QVERIFY(m_monitor.waitForLog(u"Error: Skype is not running."_s));
    QVERIFY(m_monitor.log().indexOf(launched) >= 0);
    QVERIFY(m_monitor.log().indexOf(launched) < m_monitor.log().indexOf(u"Error: Skype is not running."_s));
    QCOMPARE(m_monitor.quit(SIGTERM), 0);
    // Stopped: nothing to detach from.
    QVERIFY(!m_monitor.log().contains(u"Disconnected."_s));
}

void tst_EndToEnd::skypeStartedLaterBesideAnotherSource()
{
    // KDE Connect is not on the private bus: that source waits for it, so the
    // monitor runs, and Skype is waited for the same way.
    QVERIFY(m_sandbox.writeSettings({ { u"skypeEnabled"_s, true }, { u"sipEnabled"_s, false },
        { u"modemEnabled"_s, false }, { u"kdeConnectEnabled"_s, true } }));
    QVERIFY(startMonitor());
    QVERIFY(m_monitor.waitForLog(u"Waiting for Skype."_s));
    QVERIFY(playScenarios({ u"incoming-pstn-answered.txt"_s }));
    QVERIFY(QTest::qWaitFor([&] { return m_simulator.state() == QProcess::NotRunning; }, 120000));
    QCOMPARE(m_simulator.exitCode(), 0);
    QVERIFY(m_monitor.waitForLog(u"Skype went away; waiting for it."_s));
    QCOMPARE(m_monitor.quit(SIGTERM), 0);
    const QString log = m_monitor.log();
    const QString missing = E2eSupport::firstMissingInOrder(log,
        { u"Error: Skype is not running."_s, u"Waiting for Skype."_s, u"Successfully connected to Skype."_s,
            u"Skype detected incoming call from \"+15555550100\" (\"Ann Lee\")."_s,
            u"Skype went away; waiting for it."_s, u"Disconnected."_s });
    QVERIFY2(missing.isNull(), qPrintable(u"missing in the log, in order: "_s + missing + u"\n"_s + log));
    QCOMPARE(log.count(u"Waiting for Skype."_s), 1);
    QCOMPARE(entries().size(), 1);
}

// The test itself needs just a QCoreApplication and no display, since monitor and simulator run as
// processes of their own.
QTEST_GUILESS_MAIN(tst_EndToEnd)
#include "tst_EndToEnd.moc"
