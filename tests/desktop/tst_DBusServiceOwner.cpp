// SPDX-License-Identifier: MIT
// Following a name's owner on a private bus: the first answer, the bus's
// changes (and only the bus's), and asking again on demand.
#include "DBusServiceOwner.h"
#include "PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Each step takes milliseconds on an idle machine.
constexpr int deadlineMs = 30'000;
const QString watched = u"org.example.Watched"_s;
} // namespace

class tst_DBusServiceOwner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void firstAnswer_data();
    void firstAnswer();
    void followsTheBusOnly();
    void asksAgainOneQuestionAtATime();

private:
    QDBusConnection connection() { return m_bus.connect(u"peer-"_s + QString::number(++m_connections)); }

    PrivateBus m_bus;
    int m_connections = 0;
};

void tst_DBusServiceOwner::initTestCase()
{
    QVERIFY(m_bus.start());
}

void tst_DBusServiceOwner::cleanup()
{
    QVERIFY(m_bus.waitForName(watched, false));
}

void tst_DBusServiceOwner::firstAnswer_data()
{
    QTest::addColumn<bool>("owned");
    QTest::newRow("nobody owns the name") << false;
    QTest::newRow("an owner before the start") << true;
}

void tst_DBusServiceOwner::firstAnswer()
{
    QFETCH(bool, owned);
    QDBusConnection peer = connection();
    if (owned)
        QVERIFY(peer.interface()->registerService(watched).isValid());
    DBusServiceOwner owner(connection(), watched);
    QSignalSpy changes(&owner, &DBusServiceOwner::ownerChanged);
    QSignalSpy answers(&owner, &DBusServiceOwner::answered);
    owner.start();
    QVERIFY(owner.isWatching());
    QVERIFY(!owner.isOwnerKnown());
    QVERIFY(answers.wait(deadlineMs));
    QVERIFY(owner.isOwnerKnown());
    QCOMPARE(changes.size(), 1);
    const QString expected = owned ? peer.baseService() : QString();
    QCOMPARE(changes.first().first().toString(), expected);
    QCOMPARE(owner.owner(), expected);
    QCOMPARE(owner.isAsking(), false);

    owner.stop();
    QVERIFY(!owner.isOwnerKnown());
    QCOMPARE(owner.owner(), QString());
    QDBusConnection::disconnectFromBus(peer.name());
}

void tst_DBusServiceOwner::followsTheBusOnly()
{
    DBusServiceOwner owner(connection(), watched);
    QSignalSpy changes(&owner, &DBusServiceOwner::ownerChanged);
    QSignalSpy told(&owner, &DBusServiceOwner::nameOwnerChanged);
    owner.start();
    QVERIFY(changes.wait(deadlineMs));
    QCOMPARE(owner.owner(), QString());

    // A client that claims, in the bus's words, to own the name.
    QDBusConnection intruder = connection();
    QDBusMessage spoof
        = QDBusMessage::createSignal(u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"NameOwnerChanged"_s);
    spoof << watched << QString() << intruder.baseService();
    QVERIFY(intruder.send(spoof));
    // The real owner afterwards: once it is seen, the spoof had its turn.
    QDBusConnection real = connection();
    QVERIFY(real.interface()->registerService(watched).isValid());
    QVERIFY(changes.wait(deadlineMs));
    QCOMPARE(changes.size(), 2);
    QCOMPARE(owner.owner(), real.baseService());
    real.interface()->unregisterService(watched);
    QVERIFY(changes.wait(deadlineMs));
    QCOMPARE(owner.owner(), QString());
    // Each change as the bus said it.
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.at(0), (QVariantList { QString(), real.baseService() }));
    QCOMPARE(told.at(1), (QVariantList { real.baseService(), QString() }));
    QDBusConnection::disconnectFromBus(intruder.name());
    QDBusConnection::disconnectFromBus(real.name());
}

void tst_DBusServiceOwner::asksAgainOneQuestionAtATime()
{
    DBusServiceOwner owner(connection(), watched);
    QVERIFY(!owner.askAgain()); // not watching
    QSignalSpy answers(&owner, &DBusServiceOwner::answered);
    owner.start();
    QVERIFY(!owner.askAgain()); // the first question is out
    QVERIFY(answers.wait(deadlineMs));

    QDBusConnection peer = connection();
    QVERIFY(peer.interface()->registerService(watched).isValid());
    QVERIFY(QTest::qWaitFor([&] { return owner.owner() == peer.baseService(); }, deadlineMs));
    QVERIFY(owner.askAgain());
    QVERIFY(owner.isAsking());
    QVERIFY(!owner.askAgain());
    QVERIFY(answers.wait(deadlineMs));
    QCOMPARE(answers.size(), 2);
    QVERIFY(!owner.isAsking());
    QCOMPARE(owner.owner(), peer.baseService());

    // An answer due when watching stops is not handed on: the bus answers in
    // order, so once the next start's first answer is in, it has come.
    QVERIFY(owner.askAgain());
    owner.stop();
    QVERIFY(!owner.isAsking());
    owner.start();
    QVERIFY(answers.wait(deadlineMs));
    QCOMPARE(answers.size(), 3);
    QCOMPARE(owner.owner(), peer.baseService());
    QDBusConnection::disconnectFromBus(peer.name());
}

QTEST_GUILESS_MAIN(tst_DBusServiceOwner)
#include "tst_DBusServiceOwner.moc"
