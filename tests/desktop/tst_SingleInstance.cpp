// SPDX-License-Identifier: MIT
// One monitor per session through its name on a private bus. The second
// start's activation is what another process sends: here the test's own
// connection sends it (the real second process is in tests/e2e).
#include "DBusMock.h"
#include "DesktopNames.h"
#include "PrivateBus.h"
#include "SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString appId = QString::fromUtf16(DesktopNames::applicationId);
const QString appPath = QString::fromUtf16(DesktopNames::applicationPath);
const QString appInterface = QString::fromUtf16(DesktopNames::applicationInterface);

} // namespace

class tst_SingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstStartOwnsTheName();
    void activationReachesTheFirst_data();
    void activationReachesTheFirst();
    void ownerThatDoesNotAnswer();
    void withoutBusRunsAlone();

private:
    // The reply to method (with args) called on the application's object.
    QDBusMessage callApplication(const QString &method, const QVariantList &args);

    PrivateBus m_bus;
};

void tst_SingleInstance::initTestCase()
{
    QVERIFY(m_bus.start());
}

QDBusMessage tst_SingleInstance::callApplication(const QString &method, const QVariantList &args)
{
    QDBusConnection peer = m_bus.connect(u"peer"_s);
    QDBusMessage call = QDBusMessage::createMethodCall(appId, appPath, appInterface, method);
    call.setArguments(args);
    // Asynchronous, so that the object in this process can answer meanwhile.
    QDBusPendingCallWatcher watcher(peer.asyncCall(call, 10000));
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 20000))
        return {};
    return watcher.reply();
}

void tst_SingleInstance::firstStartOwnsTheName()
{
    QDBusConnection probe = m_bus.connect(u"probe"_s);
    {
        SingleInstance first(m_bus.connect(u"first"_s));
        QCOMPARE(first.claim(true).outcome, SingleInstance::Outcome::Primary);
        QVERIFY(probe.interface()->isServiceRegistered(appId).value());

        // A start at login leaves the running one alone.
        SingleInstance second(m_bus.connect(u"second"_s));
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        QCOMPARE(second.claim(false).outcome, SingleInstance::Outcome::OtherRunning);
        QCOMPARE(activated.size(), 0);
    }
    // The first has gone: the next start owns the name.
    QVERIFY(m_bus.waitForName(appId, false));
    SingleInstance next(m_bus.connect(u"next"_s));
    QCOMPARE(next.claim(true).outcome, SingleInstance::Outcome::Primary);
}

void tst_SingleInstance::activationReachesTheFirst_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<bool>("activates");
    QTest::newRow("Activate") << u"Activate"_s << QVariantList { QVariantMap() } << true;
    QTest::newRow("Open raises too") << u"Open"_s << QVariantList { QStringList { u"file:///tmp/x"_s }, QVariantMap() }
                                     << true;
    QTest::newRow("no actions") << u"ActivateAction"_s
                                << QVariantList { u"quit"_s, QVariant::fromValue(QVariantList()), QVariantMap() }
                                << false;
}

void tst_SingleInstance::activationReachesTheFirst()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, args);
    QFETCH(bool, activates);
    SingleInstance first(m_bus.connect(u"first"_s));
    QCOMPARE(first.claim(true).outcome, SingleInstance::Outcome::Primary);
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    const QDBusMessage reply = callApplication(method, args);
    QCOMPARE(activated.size(), activates ? 1 : 0);
    if (activates) {
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    } else {
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), u"org.freedesktop.DBus.Error.NotSupported"_s);
    }
}

void tst_SingleInstance::ownerThatDoesNotAnswer()
{
    QVERIFY(m_bus.waitForName(appId, false));
    // Something owns the name but serves no Activate.
    DBusMock squatter(m_bus);
    QVERIFY(squatter.startBare(appId, appPath, appInterface));
    SingleInstance start(m_bus.connect(u"start"_s));
    const SingleInstance::Result result = start.claim(true);
    QCOMPARE(result.outcome, SingleInstance::Outcome::OtherUnreachable);
    QVERIFY(!result.error.isEmpty());
    // Without asking it to activate, it is just another monitor running.
    QCOMPARE(start.claim(false).outcome, SingleInstance::Outcome::OtherRunning);
}

void tst_SingleInstance::withoutBusRunsAlone()
{
    SingleInstance alone(QDBusConnection(u"none"_s));
    const SingleInstance::Result result = alone.claim(true);
    QCOMPARE(result.outcome, SingleInstance::Outcome::NoBus);
    QVERIFY(!result.error.isEmpty());
}

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
