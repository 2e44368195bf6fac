// SPDX-License-Identifier: MIT
// The real monitor on the desktop: notifications shown through
// python3-dbusmock's notification_daemon (a third-party stand-in for the
// desktop's server) for calls played by the simulated Skype, and one monitor
// per session. Everything on private buses.
#include "DBusMock.h"
#include "E2eSupport.h"
#include "MonitorSandbox.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One string serves three checks: the monitor's bus name, the icon name and the desktop-entry hint
// of its notifications. Changing it in the program alone breaks all three.
const QString appId = u"com.corvane.skypemonitor"_s;
// Logged by the running monitor when another start hands over to it. The tests count it or check
// that it is absent, so the text must match the program's exactly.
const QString raisedLine = u"Another start asked for the window."_s;

struct Shown
{
    QString summary, body, category;
    qint32 timeout = -1;
    // Replaces the notification shown before it (same call).
    bool replaces = false;
    QStringList actions = { u"default"_s, u"Show"_s };
};

// "HH:MM" in an expected body stands for the time a call rang.
bool bodyMatches(const QString &body, const QString &expected)
{
    QString pattern = QRegularExpression::escape(expected);
    pattern.replace(u"HH\\:MM"_s, u"[0-2][0-9]:[0-5][0-9]"_s);
    pattern.replace(u"HH:MM"_s, u"[0-2][0-9]:[0-5][0-9]"_s);
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(body).hasMatch();
}

} // namespace

// Qt's meta-type system must know the list type, since addColumn() and QFETCH() store and check
// the column through it.
Q_DECLARE_METATYPE(QList<Shown>)

class tst_DesktopEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void callsAreNotified_data();
    void callsAreNotified();
    void secondStartRaisesTheFirst();
    void startDuringAQuitRunsAnew();

private:
    QProcessEnvironment environment() const { return m_sandbox.environment(); }
    // A shipped scenario played by the simulated Skype, a hundred times faster.
    bool playScenario(const QString &file, const QProcessEnvironment &environment);

    MonitorSandbox m_sandbox;
    // A pointer because its constructor takes the session bus, which must be running first.
    // cleanup() uses it unchecked: Qt Test runs no test function when initTestCase() fails.
    std::unique_ptr<DBusMock> m_notificationServer;
    QProcess m_simulator;
    E2eSupport::Monitor m_monitor;
};

void tst_DesktopEndToEnd::initTestCase()
{
    for (const char *name : { "SKYPE_SIMULATOR", "CORVANE_SKYPE_MONITOR", "CORVANE_STUB", "CORVANE_SCENARIOS" })
        QVERIFY2(!qEnvironmentVariableIsEmpty(name), name);
    QVERIFY(m_sandbox.start(qEnvironmentVariable("CORVANE_STUB")));
    m_notificationServer = std::make_unique<DBusMock>(m_sandbox.sessionBus());
}

void tst_DesktopEndToEnd::init()
{
    QVERIFY(m_sandbox.newHome());
    QVERIFY(m_sandbox.writeSettings(E2eSupport::skypeAlone()));
}

void tst_DesktopEndToEnd::cleanup()
{
    m_monitor.kill();
    E2eSupport::killAndWait(m_simulator);
    m_notificationServer->stop();
    QVERIFY(m_sandbox.sessionBus().waitForName(appId, false));
}

bool tst_DesktopEndToEnd::playScenario(const QString &file, const QProcessEnvironment &environment)
{
    return E2eSupport::startStandIn(m_simulator, qEnvironmentVariable("SKYPE_SIMULATOR"),
               { u"--scale"_s, u"0.01"_s, u"--expect-timeout"_s, u"20000"_s,
                   qEnvironmentVariable("CORVANE_SCENARIOS") + u'/' + file },
               environment)
        && m_sandbox.sessionBus().waitForName(u"com.Skype.API"_s);
}

void tst_DesktopEndToEnd::callsAreNotified_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QList<Shown>>("expected");
    QTest::newRow("answered call")
        << u"incoming-pstn-answered.txt"_s
        << QList<Shown> { { u"Incoming call"_s, u"Ann Lee (+15555550100)"_s, u"call.incoming"_s, -1, false },
               { u"Call ended"_s, u"Call with Ann Lee ended after 1:15"_s, u"call.ended"_s, -1, true } };
    // Skype gives the number as the name: it says nothing more.
    QTest::newRow("missed call stays")
        << u"missed.txt"_s
        << QList<Shown> { { u"Incoming call"_s, u"+4930123456"_s, u"call.incoming"_s, -1, false },
               { u"Missed call"_s, u"Missed call from +4930123456 at HH:MM"_s, u"call.unanswered"_s, 0, true } };
    // Declined: its notification goes (CloseNotification), nothing replaces it.
    QTest::newRow("refused call goes away")
        << u"refused.txt"_s << QList<Shown> { { u"Incoming call"_s, u"Carol Jones"_s, u"call.incoming"_s, -1, false } };
    // The stand-in renders markup, as most servers do: the name stays text.
    const QString hostile = u"Eve\" &amp; (do shell script \"echo pwned\") &amp; \"\\ Zo\u00eb \U0001F642\nline two"_s;
    QTest::newRow("name with markup characters")
        << u"hostile-name.txt"_s
        << QList<Shown> { { u"Incoming call"_s, hostile + u" (+15555550177)"_s, u"call.incoming"_s, -1, false },
               { u"Call ended"_s, u"Call with "_s + hostile + u" ended after 0:07"_s, u"call.ended"_s, -1, true } };
}

void tst_DesktopEndToEnd::callsAreNotified()
{
    QFETCH(QString, scenario);
    QFETCH(QList<Shown>, expected);
    QVERIFY(m_notificationServer->startTemplate(
        u"notification_daemon"_s, u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s));
    QVERIFY(playScenario(scenario, environment()));
    QVERIFY(m_monitor.start(environment()));
    QVERIFY(QTest::qWaitFor([&] { return m_simulator.state() == QProcess::NotRunning; }, 120000));
    QCOMPARE(m_simulator.exitCode(), 0);

    // The last text can still be on its way when Skype has finished.
    QList<QVariantList> calls;
    QVERIFY(QTest::qWaitFor(
        [&] { return (calls = m_notificationServer->calls(u"Notify"_s)).size() >= expected.size(); },
        E2eSupport::deadline));
    // Only a call that ended unanswered otherwise than missed takes its
    // notification away.
    const bool refused = scenario == u"refused.txt"_s;
    if (refused) {
        QVERIFY(QTest::qWaitFor(
            [&] { return !m_notificationServer->calls(u"CloseNotification"_s).isEmpty(); }, E2eSupport::deadline));
    }
    QCOMPARE(m_monitor.quit(), 0);
    calls = m_notificationServer->calls(u"Notify"_s);
    QCOMPARE(calls.size(), expected.size());
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const QVariantList &args = calls.at(i);
        QCOMPARE(args.size(), 8);
        const QVariantMap hints = qdbus_cast<QVariantMap>(args[6].value<QDBusArgument>());
        qInfo("Notify: app %s, icon %s, replaces %u, \"%s\" / \"%s\", category %s, desktop-entry %s, timeout %d",
            qPrintable(args[0].toString()), qPrintable(args[2].toString()), args[1].toUInt(),
            qPrintable(args[3].toString()), qPrintable(args[4].toString()),
            qPrintable(hints.value(u"category"_s).toString()), qPrintable(hints.value(u"desktop-entry"_s).toString()),
            args[7].toInt());
        QCOMPARE(args[0].toString(), u"Corvane Skype Monitor"_s);
        QCOMPARE(args[2].toString(), appId);
        QCOMPARE(args[3].toString(), expected.at(i).summary);
        QVERIFY2(bodyMatches(args[4].toString(), expected.at(i).body), qPrintable(args[4].toString()));
        QCOMPARE(args[5].toStringList(), expected.at(i).actions);
        QCOMPARE(hints.value(u"category"_s).toString(), expected.at(i).category);
        QCOMPARE(hints.value(u"desktop-entry"_s).toString(), appId);
        QCOMPARE(args[7].toInt(), expected.at(i).timeout);
        // The mock numbers its notifications from 1: the first of a call is new.
        QCOMPARE(args[1].toUInt(), expected.at(i).replaces ? 1u : 0u);
    }
    QCOMPARE(m_notificationServer->calls(u"CloseNotification"_s).size(), refused ? 1 : 0);
}

void tst_DesktopEndToEnd::secondStartRaisesTheFirst()
{
    QVERIFY(m_monitor.start(environment()));
    QVERIFY(m_sandbox.sessionBus().waitForName(appId));
    QDBusConnection probe = m_sandbox.sessionBus().connect(u"probe"_s);
    const QString owner = probe.interface()->serviceOwner(appId).value();
    QVERIFY(!owner.isEmpty());

    // By hand: the first is asked to raise its window; the second ends with 0.
    E2eSupport::Monitor second;
    QVERIFY(second.start(environment()));
    QVERIFY(second.process().waitForFinished(E2eSupport::deadline));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QVERIFY(m_monitor.waitForLog(raisedLine));
    // It never got as far as starting to monitor.
    QVERIFY(!second.log().contains(u"launched"_s));

    // At login (--minimized): the running one is left alone.
    E2eSupport::Monitor atLogin;
    QVERIFY(atLogin.start(environment(), { u"--minimized"_s }));
    QVERIFY(atLogin.process().waitForFinished(E2eSupport::deadline));
    QCOMPARE(atLogin.process().exitCode(), 0);
    QCOMPARE(probe.interface()->serviceOwner(appId).value(), owner);
    QCOMPARE(m_monitor.process().state(), QProcess::Running);
    QCOMPARE(m_monitor.log().count(raisedLine), 1);

    // Once the first has quit, a new start runs.
    QCOMPARE(m_monitor.quit(), 0);
    QVERIFY(m_sandbox.sessionBus().waitForName(appId, false));
    QVERIFY(m_monitor.start(environment()));
    QVERIFY(m_sandbox.sessionBus().waitForName(appId));
    QVERIFY(m_monitor.waitForLog(u"Corvane Skype Monitor launched."_s));
    QDBusConnection::disconnectFromBus(probe.name());
}

void tst_DesktopEndToEnd::startDuringAQuitRunsAnew()
{
    // A runner that never ends: quitting, the first monitor waits its 5 s for
    // the call's script after it has stopped monitoring.
    const QString runnerFolder = m_sandbox.homeFile(u"runner"_s);
    QVERIFY(QDir().mkpath(runnerFolder));
    QFile runner(runnerFolder + u"/osascript"_s);
    QVERIFY(runner.open(QIODevice::WriteOnly));
    runner.write("#!/bin/sh\nexec sleep 100000\n");
    runner.close();
    QVERIFY(runner.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment env = environment();
    env.insert(u"PATH"_s, runnerFolder + u':' + env.value(u"PATH"_s));

    QVERIFY(playScenario(u"incoming-pstn-answered.txt"_s, env));
    QVERIFY(m_monitor.start(env));
    QVERIFY(m_monitor.waitForLog(u"Skype detected incoming call"_s));
    ::kill(pid_t(m_monitor.process().processId()), SIGTERM);
    QVERIFY(m_monitor.waitForLog(u"Disconnected."_s));

    // A start now is the next monitor, not a window asked of one that is going.
    E2eSupport::Monitor next;
    QVERIFY(next.start(environment()));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return next.log().contains(u"Corvane Skype Monitor launched."_s)
                || next.process().state() == QProcess::NotRunning;
        },
        E2eSupport::deadline));
    QVERIFY2(next.process().state() == QProcess::Running, qPrintable(next.log()));
    QVERIFY(m_monitor.process().waitForFinished(E2eSupport::deadline));
    QCOMPARE(m_monitor.process().exitCode(), 0);
    QVERIFY(!m_monitor.log().contains(raisedLine));
    QCOMPARE(next.quit(), 0);
}

QTEST_GUILESS_MAIN(tst_DesktopEndToEnd)
#include "tst_DesktopEndToEnd.moc"
