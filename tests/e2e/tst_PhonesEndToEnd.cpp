// SPDX-License-Identifier: MIT
// The real monitor with the phone sources: modem-simulator as ModemManager
// on a private system bus, kdeconnect-simulator as KDE Connect on a private
// session bus, corvane-stub as osascript on PATH.
#include "E2eSupport.h"
#include "MonitorSandbox.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

using Expected = E2eSupport::ExpectedEntry;

// Builds the monitor's log line for one call, so that the rows below can list it among their
// expected lines: detected(u"+15555550120"_s, u"Unknown"_s) gives: Phone detected incoming call
// from "+15555550120" ("Unknown"). scenario() also counts the part before "from", so a change of
// wording has to be made in both places.
QString detected(const QString &number, const QString &name)
{
    return u"Phone detected incoming call from \""_s + number + u"\" (\""_s + name + u"\")."_s;
}

} // namespace

Q_DECLARE_METATYPE(QList<Expected>)

class tst_PhonesEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void scenario_data();
    void scenario();
    void noSystemBus();

private:
    QProcessEnvironment environment() const { return m_sandbox.environment(); }
    bool startSimulator(const QString &program, const QString &file);

    MonitorSandbox m_sandbox;
    // Runs whichever simulator the row needs, one at a time; cleanup() ends it before the next row
    // starts another.
    QProcess m_simulator;
    E2eSupport::Monitor m_monitor;
};

void tst_PhonesEndToEnd::initTestCase()
{
    // Checked once here, so that a variable left unset fails the suite by its name instead of
    // failing every row later in a less obvious way.
    for (const char *name : {"MODEM_SIMULATOR", "KDECONNECT_SIMULATOR", "CORVANE_SKYPE_MONITOR", "CORVANE_STUB",
                             "CORVANE_SCENARIOS"})
        QVERIFY2(!qEnvironmentVariableIsEmpty(name), name);
    QVERIFY(m_sandbox.start(qEnvironmentVariable("CORVANE_STUB")));
}

void tst_PhonesEndToEnd::init()
{
    QVERIFY(m_sandbox.newHome());
}

// Runs after each row, a failed one too, when both processes may still be up. The names have to
// leave the buses before the next row: a leftover owner would satisfy that row's waitForName()
// before its own simulator is there.
void tst_PhonesEndToEnd::cleanup()
{
    m_monitor.kill();
    E2eSupport::killAndWait(m_simulator);
    QVERIFY(m_sandbox.systemBus().waitForName(u"org.freedesktop.ModemManager1"_s, false));
    QVERIFY(m_sandbox.sessionBus().waitForName(u"org.kde.kdeconnect"_s, false));
}

bool tst_PhonesEndToEnd::startSimulator(const QString &program, const QString &file)
{
    return E2eSupport::startStandIn(m_simulator, program, { u"--attach-timeout"_s, u"30000"_s, file }, environment());
}

// Each row pairs a simulator script with the call-log entries and log lines it must lead to. An
// entry is number, name, device and then the least and greatest length in seconds; rows leave the
// seconds out for calls that are missed or dropped. An entry's place in its list does not matter,
// as scenario() sorts them, but the order of the log lines does.
void tst_PhonesEndToEnd::scenario_data()
{
    QTest::addColumn<QString>("source"); // "modem" or "kdeconnect"
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<Expected>>("expected");
    QTest::addColumn<QStringList>("logLines"); // in this order, between the start and the quit

    // Modem calls carry the fixed device "Phone", whatever the model; the KDE Connect rows expect
    // the name of the phone itself.
    const QString phone = u"Phone"_s, unknown = u"Unknown"_s;
    const QString found = u"Phone modem found: Quectel EC25."_s;
    const QString dropped = u"Open Modem calls dropped without an end: 1."_s;

    QTest::newRow("modem: answered, the number after the ring")
        << u"modem"_s << u"answered.txt"_s << QList<Expected>{{u"+15555550120"_s, unknown, phone, 2, 3}}
        << QStringList{found, detected(u"+15555550120"_s, unknown)};
    // A plain RING: the number comes with ModemManager's first poll, 2.3 s on.
    QTest::newRow("modem: the number only at the first poll")
        << u"modem"_s << u"number-at-poll.txt"_s << QList<Expected>{{u"+15555550132"_s, unknown, phone, 1, 2}}
        << QStringList{found, detected(u"+15555550132"_s, unknown)};
    QTest::newRow("modem: missed") << u"modem"_s << u"missed.txt"_s
                                   << QList<Expected>{{u"+4930123456"_s, unknown, phone}}
                                   << QStringList{found, detected(u"+4930123456"_s, unknown)};
    QTest::newRow("modem: two modems")
        << u"modem"_s << u"two-modems.txt"_s
        << QList<Expected>{{u"+15555550121"_s, unknown, phone, 2, 3}, {u"+15555550122"_s, unknown, phone}}
        << QStringList{found, u"Phone modem found: SIMCom SIM7600."_s, detected(u"+15555550121"_s, unknown),
                       detected(u"+15555550122"_s, unknown)};
    // Each call is timed on its own: the first may last 3 to 5 s while the one that came in during
    // it lasts 1 to 2 s.
    QTest::newRow("modem: call waiting, two calls at once")
        << u"modem"_s << u"call-waiting.txt"_s
        << QList<Expected>{{u"+15555550123"_s, unknown, phone, 3, 5}, {u"+15555550124"_s, unknown, phone, 1, 2}}
        << QStringList{found, detected(u"+15555550123"_s, unknown), detected(u"+15555550124"_s, unknown)};
    // From the first answer: counted from the last one it would be 1 s.
    QTest::newRow("modem: a held call") << u"modem"_s << u"held.txt"_s
                                        << QList<Expected>{{u"+15555550125"_s, unknown, phone, 3, 4}}
                                        << QStringList{found, detected(u"+15555550125"_s, unknown)};
    // The call keeps its entry, but without a length, since its end was never seen; the log counts
    // it as dropped after the modem is reported gone.
    QTest::newRow("modem: removed mid-call")
        << u"modem"_s << u"modem-removed.txt"_s << QList<Expected>{{u"+15555550126"_s, unknown, phone}}
        << QStringList{found, detected(u"+15555550126"_s, unknown), u"Phone modem gone: Quectel EC25."_s, dropped};
    // The modem has to be found a second time after the restart, hence the repeated line. The call
    // open at the restart is dropped, while the later one is timed as usual.
    QTest::newRow("modem: ModemManager restarted")
        << u"modem"_s << u"restart.txt"_s
        << QList<Expected>{{u"+15555550127"_s, unknown, phone}, {u"+15555550128"_s, unknown, phone, 1, 3}}
        << QStringList{found, detected(u"+15555550127"_s, unknown), u"ModemManager went away; waiting for it."_s,
                       dropped, found, detected(u"+15555550128"_s, unknown)};
    // Were the spoofed end taken, the call would have no end date.
    QTest::newRow("modem: spoofed StateChanged")
        << u"modem"_s << u"spoofed.txt"_s << QList<Expected>{{u"+15555550129"_s, unknown, phone, 1, 3}}
        << QStringList{found, detected(u"+15555550129"_s, unknown)};
    // Works only because scenario() starts the monitor after the simulator has its bus name. Calls
    // that are already there must be reported like new ones.
    QTest::newRow("modem: calls under way at the start")
        << u"modem"_s << u"adopted.txt"_s
        << QList<Expected>{{u"+15555550130"_s, unknown, phone, 1, 3}, {u"+15555550131"_s, unknown, phone}}
        << QStringList{found, detected(u"+15555550130"_s, unknown), detected(u"+15555550131"_s, unknown)};

    const QString pixel = u"Pixel 7"_s;
    const QString reachable = u"KDE Connect: Pixel 7 is reachable."_s;
    // Ring and missed call are one call: one entry and one detection, which the count at the end
    // of scenario() holds to.
    QTest::newRow("KDE Connect: a ring, then missed")
        << u"kdeconnect"_s << u"ring.txt"_s << QList<Expected>{{u"+15555550140"_s, u"Ann Lee"_s, pixel}}
        << QStringList{reachable, detected(u"+15555550140"_s, u"Ann Lee"_s)};
    QTest::newRow("KDE Connect: missed without its ring")
        << u"kdeconnect"_s << u"missed-alone.txt"_s << QList<Expected>{{u"+15555550141"_s, unknown, pixel}}
        << QStringList{reachable, detected(u"+15555550141"_s, unknown)};
    QTest::newRow("KDE Connect: paired later")
        << u"kdeconnect"_s << u"paired-later.txt"_s
        << QList<Expected>{{u"+15555550142"_s, u"Bo Berg"_s, u"Galaxy S9"_s}}
        << QStringList{u"KDE Connect: Galaxy S9 is reachable."_s, detected(u"+15555550142"_s, u"Bo Berg"_s)};
    QTest::newRow("KDE Connect: out of reach, back, unpaired")
        << u"kdeconnect"_s << u"reach.txt"_s << QList<Expected>{{u"+15555550143"_s, unknown, pixel}}
        << QStringList{reachable, u"KDE Connect: Pixel 7 is no longer reachable."_s, reachable,
                       detected(u"+15555550143"_s, unknown), u"KDE Connect: Pixel 7 is no longer reachable."_s};
    QTest::newRow("KDE Connect: spoofed ring")
        << u"kdeconnect"_s << u"spoofed.txt"_s << QList<Expected>{{u"+15555550144"_s, u"Cy Dahl"_s, pixel}}
        << QStringList{reachable, detected(u"+15555550144"_s, u"Cy Dahl"_s)};
    QTest::newRow("KDE Connect: the daemon restarted")
        << u"kdeconnect"_s << u"restart.txt"_s << QList<Expected>{{u"+15555550145"_s, unknown, pixel}}
        << QStringList{reachable, u"KDE Connect went away; waiting for it."_s, reachable,
                       detected(u"+15555550145"_s, unknown)};
}

// Plays one row: settings, simulator, monitor, then the wait for the script's end and for the
// entries, and last the checks of entries and log. The monitor is quit before its log is judged,
// because "Disconnected." has to be the last of the expected lines.
void tst_PhonesEndToEnd::scenario()
{
    QFETCH(QString, source);
    QFETCH(QString, file);
    QFETCH(QList<Expected>, expected);
    QFETCH(QStringList, logLines);
    // The scripts of different calls run side by side, so the entries may be
    // made in either order: both lists are compared in one order of their own.
    const auto byCaller = [](const auto &a, const auto &b) {
        // Takes expected and found entries alike, as both have these three fields. The number
        // decides first, so +15555550121 comes before +15555550122 whichever was written first.
        return std::tie(a.number, a.name, a.device) < std::tie(b.number, b.name, b.device);
    };
    std::stable_sort(expected.begin(), expected.end(), byCaller);
    const bool modem = source == u"modem"_s;
    // This source alone.
    QVERIFY(m_sandbox.writeSettings(E2eSupport::onlySource(modem ? u"modemEnabled"_s : u"kdeConnectEnabled"_s)));
    // A second of slack: a start at 12:00:05.700 that is written in whole seconds reads 12:00:05,
    // which would otherwise lie before the test began.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const QString program = qEnvironmentVariable(modem ? "MODEM_SIMULATOR" : "KDECONNECT_SIMULATOR");
    QVERIFY(startSimulator(program, qEnvironmentVariable("CORVANE_SCENARIOS") + (modem ? u"/modem/"_s
                                                                                       : u"/kdeconnect/"_s) + file));
    QVERIFY(modem ? m_sandbox.systemBus().waitForName(u"org.freedesktop.ModemManager1"_s)
                  : m_sandbox.sessionBus().waitForName(u"org.kde.kdeconnect"_s));
    QVERIFY(m_monitor.start(environment()));
    // The simulator leaves by itself when its script is done. A crash ends this wait as well, so
    // the exit status and code are checked next.
    QVERIFY(QTest::qWaitFor([&] { return m_simulator.state() == QProcess::NotRunning; }, 120000));
    QCOMPARE(m_simulator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_simulator.exitCode(), 0);

    // The scripts run in the background: wait for the last of them.
    QList<E2eSupport::StubEntry> entries;
    (void)QTest::qWaitFor(
        [&] {
            // Read afresh and sorted on each try, as entries may still be added or completed.
            // Running out of time is no failure here: the checks below then say what is wrong.
            entries = E2eSupport::stubEntries(environment());
            std::stable_sort(entries.begin(), entries.end(), byCaller);
            return E2eSupport::entriesSettled(entries, expected);
        },
        E2eSupport::deadline);
    QCOMPARE(m_monitor.quit(), 0);

    // Has to come before the loop, which uses one index for both lists.
    QVERIFY2(entries.size() == expected.size(), qPrintable(m_monitor.log()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString wrong = E2eSupport::entryMismatch(entries.at(i), expected.at(i), before);
        QVERIFY2(wrong.isNull(), qPrintable(wrong));
    }

    const QString log = m_monitor.log();
    const QString missing = E2eSupport::firstMissingInOrder(
        log, QStringList{u"Corvane Skype Monitor launched."_s} + logLines + QStringList{u"Disconnected."_s});
    QVERIFY2(missing.isNull(), qPrintable(u"missing in the log, in order: "_s + missing + u"\n"_s + log));
    // The search in order passes over extra lines; this count catches a call reported twice. The
    // two-modem row, for one, must give exactly 2.
    QCOMPARE(log.count(u"Phone detected incoming call"_s), qsizetype(expected.size()));
    // Checked for every row: no row expects this name or the number below, so neither may appear
    // anywhere in the log.
    QVERIFY(!log.contains(u"Mallory"_s));
    QVERIFY(!log.contains(u"+15555550199"_s));
}

void tst_PhonesEndToEnd::noSystemBus()
{
    // A system bus that is not there: the modem source says so once and
    // stays off; with every other source off, the monitor stays Stopped.
    m_sandbox.setVariable(u"DBUS_SYSTEM_BUS_ADDRESS"_s, u"unix:path="_s + m_sandbox.homeFile(u"no-bus"_s));
    // The modem source is not named here and so keeps its default; the message awaited below comes
    // only if it is on.
    QVERIFY(m_sandbox.writeSettings(
        { { u"skypeEnabled"_s, false }, { u"sipEnabled"_s, false }, { u"kdeConnectEnabled"_s, false } }));
    QVERIFY(m_monitor.start(environment()));
    QVERIFY(m_monitor.waitForLog(
        u"No system bus: phone modems are not followed; switch modem calls off in Preferences."_s));
    QCOMPARE(m_monitor.quit(), 0);
    // Counted after the quit, so that a repeat at any time in the run would show.
    QCOMPARE(m_monitor.log().count(
                 u"No system bus: phone modems are not followed; switch modem calls off in Preferences."_s),
        1);
    // scenario() expects this line from a monitor that was running; here there was nothing to
    // disconnect.
    QVERIFY(!m_monitor.log().contains(u"Disconnected."_s));
}

QTEST_GUILESS_MAIN(tst_PhonesEndToEnd)
#include "tst_PhonesEndToEnd.moc"
