// SPDX-License-Identifier: MIT
// Sleep and wake from logind's PrepareForSleep, on a private bus standing in
// for the system bus.
#include "PrivateBus.h"
#include "SleepWatcher.h"
#include "TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Plays logind on a private bus and checks which PrepareForSleep signals a SleepWatcher turns into
// systemWillSleep and systemDidWake. initTestCase() has to set the bus address before anything
// asks Qt for the system bus, and m_logind then owns the login1 name for all tests. Only signals
// from that owner and from the right object path may count; a watcher without a bus just reports
// that it is not watching.
class tst_SleepWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void followsTheOwnerOfLogin1();
    void refusesOtherSenders_data();
    void refusesOtherSenders();
    void noSystemBus();

private:
    // The bus stamps a message with its sender, so the connection passed in decides who the signal
    // comes from. start is true before sleep and false after waking.
    static void prepareForSleep(QDBusConnection &bus, bool start, const QString &path = u"/org/freedesktop/login1"_s)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, u"org.freedesktop.login1.Manager"_s,
                                                         u"PrepareForSleep"_s);
        signal << start;
        QVERIFY(bus.send(signal));
    }

    PrivateBus m_bus;
    // A placeholder until initTestCase() connects it; it must stay connected, as the name is lost
    // with the connection.
    QDBusConnection m_logind{QString()};
};

void tst_SleepWatcher::initTestCase()
{
    QVERIFY(m_bus.start());
    // The standard variable, read by the system-bus connection on first use.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.address().toUtf8());
    m_logind = m_bus.connect(u"logind"_s);
    QVERIFY(m_logind.interface()->registerService(u"org.freedesktop.login1"_s).isValid());
}

void tst_SleepWatcher::followsTheOwnerOfLogin1()
{
    SleepWatcher watcher;
    QVERIFY(watcher.isWatching());
    QSignalSpy sleeps(&watcher, &SleepWatcher::systemWillSleep);
    QSignalSpy wakes(&watcher, &SleepWatcher::systemDidWake);

    prepareForSleep(m_logind, true);
    // wait() returns as soon as the signal comes; the long limit costs time only on failure.
    QVERIFY(sleeps.wait(30000));
    QCOMPARE(wakes.size(), 0);
    prepareForSleep(m_logind, false);
    QVERIFY(wakes.wait(30000));
    QCOMPARE(sleeps.size(), 1);
}

// Each row gets one thing wrong, the sender or the path, and leaves the other right.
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
    prepareForSleep(fromOwner ? m_logind : intruder, true, path);
    // A genuine signal after it: once that arrives, the first has been seen.
    QSignalSpy wakes(&watcher, &SleepWatcher::systemDidWake);
    prepareForSleep(m_logind, false);
    QVERIFY(wakes.wait(30000));
    QCOMPARE(sleeps.size(), 0);
    // Frees the name "intruder", so the next row makes a new connection under it.
    QDBusConnection::disconnectFromBus(intruder.name());
}

void tst_SleepWatcher::noSystemBus()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Nothing listens at a path inside a new, empty folder, so the connection fails.
    const QDBusConnection none =
        QDBusConnection::connectToBus(u"unix:path="_s + dir.filePath(u"no-bus"_s), u"none"_s);
    QVERIFY(!none.isConnected());
    // What the watcher writes to the system log (stderr) while it is made.
    TestSupport::StderrCapture captured;
    {
        // The inner block ends the watcher before the capture is read, so anything it logged on
        // destruction would be counted too.
        SleepWatcher watcher(none);
        QVERIFY(!watcher.isWatching());
    }
    const QList<QByteArray> lines = captured.take().split('\n');
    QCOMPARE(lines.size(), 2); // one line, then the end
    // Only the end is compared, as the log puts a changing prefix before the text.
    QVERIFY2(lines.at(0).endsWith("No system bus: sleep and wake are not followed."), lines.at(0).constData());
}

QTEST_GUILESS_MAIN(tst_SleepWatcher)
#include "tst_SleepWatcher.moc"
