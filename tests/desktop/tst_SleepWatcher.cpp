// SPDX-License-Identifier: MIT
// Sleep and wake from logind's PrepareForSleep, and the delay inhibitor held
// while monitoring, against a stand-in logind on a private bus standing in
// for the system bus.
#include "LogindStandIn.h"
#include "PrivateBus.h"
#include "SleepWatcher.h"
#include "TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Each step takes milliseconds on an idle machine.
constexpr int deadlineMs = 30'000;
} // namespace

class tst_SleepWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void followsTheOwnerOfLogin1();
    void refusesOtherSenders_data();
    void refusesOtherSenders();
    void sleepWaitsForTheMonitor();
    void inhibitorRefusedIsLoggedOnce();
    void logindThatHangsBlocksNothing();
    void noSystemBus();

private:
    static void send(QDBusConnection &bus, bool start, const QString &path = u"/org/freedesktop/login1"_s)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, u"org.freedesktop.login1.Manager"_s,
                                                         u"PrepareForSleep"_s);
        signal << start;
        QVERIFY(bus.send(signal));
    }

    PrivateBus m_bus;
    QDBusConnection m_logindBus{QString()};
    std::unique_ptr<LogindStandIn> m_logind;
    int m_round = 0;
};

void tst_SleepWatcher::initTestCase()
{
    QVERIFY(m_bus.start());
    // The standard variable, read by the system-bus connection on first use.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.address().toUtf8());
}

void tst_SleepWatcher::init()
{
    m_logindBus = m_bus.connect(u"logind-"_s + QString::number(++m_round));
    m_logind = std::make_unique<LogindStandIn>();
    QVERIFY(m_logind->start(m_logindBus));
}

void tst_SleepWatcher::cleanup()
{
    m_logind.reset();
    QDBusConnection::disconnectFromBus(m_logindBus.name());
    QVERIFY(m_bus.waitForName(u"org.freedesktop.login1"_s, false));
}

void tst_SleepWatcher::followsTheOwnerOfLogin1()
{
    SleepWatcher watcher;
    QVERIFY(watcher.isWatching());
    QSignalSpy sleeps(&watcher, &SleepWatcher::systemWillSleep);
    QSignalSpy wakes(&watcher, &SleepWatcher::systemDidWake);

    // Perhaps before the watcher knows who logind is: held until it does.
    send(m_logindBus, true);
    QVERIFY(sleeps.wait(deadlineMs));
    QCOMPARE(wakes.size(), 0);
    send(m_logindBus, false);
    QVERIFY(wakes.wait(deadlineMs));
    QCOMPARE(sleeps.size(), 1);
}

void tst_SleepWatcher::refusesOtherSenders_data()
{
    QTest::addColumn<bool>("fromOwner");
    QTest::addColumn<QString>("path");
    QTest::newRow("another peer on the bus") << false << u"/org/freedesktop/login1"_s;
    QTest::newRow("owner, other object") << true << u"/org/freedesktop/login1/seat"_s;
}

void tst_SleepWatcher::refusesOtherSenders()
{
    QFETCH(bool, fromOwner);
    QFETCH(QString, path);
    SleepWatcher watcher(QDBusConnection::systemBus());
    QSignalSpy sleeps(&watcher, &SleepWatcher::systemWillSleep);
    QDBusConnection intruder = m_bus.connect(u"intruder"_s);
    send(fromOwner ? m_logindBus : intruder, true, path);
    // A genuine signal after it: once that arrives, the first has been seen.
    QSignalSpy wakes(&watcher, &SleepWatcher::systemDidWake);
    send(m_logindBus, false);
    QVERIFY(wakes.wait(deadlineMs));
    QCOMPARE(sleeps.size(), 0);
    QDBusConnection::disconnectFromBus(intruder.name());
}

void tst_SleepWatcher::sleepWaitsForTheMonitor()
{
    SleepWatcher watcher;
    QSignalSpy inhibitor(&watcher, &SleepWatcher::inhibitorChanged);
    // As the app does: monitoring stops on sleep, starts again on wake; what
    // the stop logs is queued, as the log view queues its entries.
    QStringList order;
    connect(&watcher, &SleepWatcher::systemWillSleep, this, [&] {
        order << u"will sleep"_s;
        watcher.setDelayWanted(false);
        QMetaObject::invokeMethod(this, [&] { order << u"logged"_s; }, Qt::QueuedConnection);
    });
    connect(&watcher, &SleepWatcher::systemDidWake, this, [&] { watcher.setDelayWanted(true); });
    connect(m_logind.get(), &LogindStandIn::inhibitorReleased, this, [&] { order << u"released"_s; });

    // Monitoring: a delay inhibitor for sleep, held.
    watcher.setDelayWanted(true);
    QVERIFY(inhibitor.wait(deadlineMs));
    QVERIFY(watcher.holdsInhibitor());
    QCOMPARE(m_logind->inhibits,
             QStringList{u"sleep Corvane Skype Monitor Detaching from Skype before the computer sleeps delay"_s});
    QCOMPARE(m_logind->held(), 1);

    // Sleep: the monitor stops and logs, then the inhibitor goes.
    send(m_logindBus, true);
    QSignalSpy released(m_logind.get(), &LogindStandIn::inhibitorReleased);
    QVERIFY(released.wait(deadlineMs));
    QCOMPARE(order, (QStringList{u"will sleep"_s, u"logged"_s, u"released"_s}));
    QVERIFY(!watcher.holdsInhibitor());
    QCOMPARE(m_logind->held(), 0);

    // Wake: taken again while monitoring; let go when monitoring stops.
    send(m_logindBus, false);
    QVERIFY(QTest::qWaitFor([&] { return m_logind->held() == 1; }, deadlineMs));
    QCOMPARE(m_logind->inhibits.size(), 2);
    QVERIFY(QTest::qWaitFor([&] { return watcher.holdsInhibitor(); }, deadlineMs));
    watcher.setDelayWanted(false);
    QVERIFY(released.wait(deadlineMs));
    QCOMPARE(m_logind->held(), 0);
    QCOMPARE(m_logind->released, 2);
}

void tst_SleepWatcher::inhibitorRefusedIsLoggedOnce()
{
    m_logind->failWith = u"org.freedesktop.DBus.Error.AccessDenied"_s;
    TestSupport::StderrCapture capture;
    SleepWatcher watcher;
    // Monitoring starts and stops again and again; one Inhibit at a time goes
    // out, so once the third has, the second's refusal has been read.
    QVERIFY(QTest::qWaitFor([&] {
        watcher.setDelayWanted(false);
        watcher.setDelayWanted(true);
        return m_logind->inhibits.size() == 3;
    }, deadlineMs));
    const QList<QByteArray> entries = capture.entries();
    QCOMPARE(entries.size(), 1);
    QVERIFY2(entries.first().contains("Sleep will not wait for the monitor"), entries.first().constData());
    QVERIFY(!watcher.holdsInhibitor());
}

void tst_SleepWatcher::logindThatHangsBlocksNothing()
{
    m_logind->hang = true;
    SleepWatcher watcher;
    QSignalSpy sleeps(&watcher, &SleepWatcher::systemWillSleep);
    watcher.setDelayWanted(true);
    bool served = false;
    QTimer::singleShot(0, this, [&] { served = true; });
    QVERIFY(QTest::qWaitFor([&] { return served && !m_logind->inhibits.isEmpty(); }, deadlineMs));
    // Sleep and wake are still followed while Inhibit has not answered.
    send(m_logindBus, true);
    QVERIFY(sleeps.wait(deadlineMs));
    QVERIFY(!watcher.holdsInhibitor());
}

void tst_SleepWatcher::noSystemBus()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDBusConnection none =
        QDBusConnection::connectToBus(u"unix:path="_s + dir.filePath(u"no-bus"_s), u"none"_s);
    QVERIFY(!none.isConnected());
    // What the watcher writes to the system log (stderr) while it is made.
    TestSupport::StderrCapture captured;
    {
        SleepWatcher watcher(none);
        QVERIFY(!watcher.isWatching());
        watcher.setDelayWanted(true);
        QVERIFY(!watcher.holdsInhibitor());
    }
    const QList<QByteArray> lines = captured.take().split('\n');
    QCOMPARE(lines.size(), 2); // one line, then the end
    QVERIFY2(lines.at(0).endsWith("No system bus: sleep and wake are not followed."), lines.at(0).constData());
}

QTEST_GUILESS_MAIN(tst_SleepWatcher)
#include "tst_SleepWatcher.moc"
