// SPDX-License-Identifier: MIT
// The notification client against python3-dbusmock's notification_daemon
// template, a third-party stand-in for the desktop's server, on a private bus.
#include "DBusMock.h"
#include "DesktopNames.h"
#include "DesktopNotifications.h"
#include "PrivateBus.h"
#include "TestSupport.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The mock is started under the same constants the application has, so both sides agree on name
// and path.
const QString service = QString::fromUtf16(DesktopNames::notificationsService);
const QString path = QString::fromUtf16(DesktopNames::notificationsPath);

// One Notify call as the server received it.
struct Received
{
    // Holds the Notify arguments these tests compare. The actions, argument 5, are left out; the
    // test about them reads the raw call. A replacesId of 0 asks the server for a new
    // notification, any other value for a change to that one.
    QString appName;
    quint32 replacesId = 0;
    QString appIcon, summary, body;
    QVariantMap hints;
    qint32 timeout = 0;
};

// Reads the mock's log of Notify calls in the order they came in, for all calls since the mock was
// started.
QList<Received> received(const DBusMock &mock)
{
    QList<Received> result;
    for (const QVariantList &args : mock.calls(u"Notify"_s)) {
        // A call of another shape empties the whole result, so the callers' size checks fail
        // before anything is indexed out of range.
        if (args.size() != 8)
            return {};
        // The hints arrive as a still packed QDBusArgument, which qdbus_cast turns into a map; the
        // other arguments are plain values.
        result.append({ args[0].toString(), args[1].toUInt(), args[2].toString(), args[3].toString(),
            args[4].toString(), qdbus_cast<QVariantMap>(args[6].value<QDBusArgument>()), args[7].toInt() });
    }
    return result;
}

// The category is call.incoming whatever the summary says; tests that look at the category or need
// actions fill in the structure themselves. A timeout of -1 leaves the time to the server.
DesktopNotifications::Notification note(const QString &summary, const QString &body, int timeout = -1)
{
    return { summary, body, u"call.incoming"_s, timeout };
}

} // namespace

// One private bus serves the whole run, while the mock server is started by each test that needs
// it and stopped after each. Every test has its own client on its own connection, so ids and keys
// do not carry over.
class tst_DesktopNotifications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void showsAndReplaces();
    void markupEscapedOnlyWhereRendered_data();
    void markupEscapedOnlyWhereRendered();
    void withoutServerNothingShownOneLogLine();
    void releasedKeysAreNotKept();
    void serverThatLeavesTakesItsIds();
    void actionsAndCloseFromTheServerOnly();
    void closeWhileOnItsWay();

private:
    // Declared before the mock, which is built on it, so that it is destroyed after the mock.
    PrivateBus m_bus;
    std::unique_ptr<DBusMock> m_mock;
    int m_connections = 0;
    // Qt finds connections by name, so the counter makes each one a separate client. The spoofing
    // test depends on that, as its second connection must not be the one under test.
    QDBusConnection connection() { return m_bus.connect(u"client-%1"_s.arg(++m_connections)); }
};

void tst_DesktopNotifications::initTestCase()
{
    QVERIFY(m_bus.start());
    m_mock = std::make_unique<DBusMock>(m_bus);
}

void tst_DesktopNotifications::cleanup()
{
    // Runs after every test, also a failed one, so the test without a server really finds none.
    m_mock->stop();
}

void tst_DesktopNotifications::showsAndReplaces()
{
    QVERIFY(m_mock->startTemplate(u"notification_daemon"_s, service, path));
    DesktopNotifications notifications(
        u"Corvane Skype Monitor"_s, u"com.corvane.skypemonitor"_s, u"com.corvane.skypemonitor"_s, connection());
    QSignalSpy shown(&notifications, &DesktopNotifications::shown);

    notifications.show(u"call-1"_s, note(u"Incoming call"_s, u"Ann Lee (+1 555-555-0100)"_s));
    // The id has to be in before the next texts, and the second argument of this signal carries
    // it.
    QVERIFY(shown.wait(20000));
    // Two texts back to back: the second waits for the first's id.
    notifications.show(u"call-1"_s, { u"Call ended"_s, u"Call with Ann Lee ended after 1:15"_s, u"call.ended"_s });
    notifications.show(u"call-1"_s, { u"Missed call"_s, u"Missed call from Ann Lee"_s, u"call.unanswered"_s, 0 });
    // Released with two texts still waiting: both must go out first, and only then may the key be
    // forgotten. The count of 3 and the tracked count of 0 below check the two halves.
    notifications.release(u"call-1"_s);
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 3, 20000);
    QCOMPARE(notifications.trackedCount(), 0);

    const QList<Received> calls = received(*m_mock);
    QCOMPARE(calls.size(), 3);
    const quint32 id = shown.at(0).at(1).toUInt();
    QVERIFY(id != 0);
    QCOMPARE(calls[0].replacesId, 0u);
    // Both later texts name the first one's id, so the user sees one notification change twice
    // rather than three.
    QCOMPARE(calls[1].replacesId, id);
    QCOMPARE(calls[2].replacesId, id);
    QCOMPARE(calls[0].appName, u"Corvane Skype Monitor"_s);
    QCOMPARE(calls[0].appIcon, u"com.corvane.skypemonitor"_s);
    QCOMPARE(calls[0].summary, u"Incoming call"_s);
    QCOMPARE(calls[0].body, u"Ann Lee (+1 555-555-0100)"_s);
    QCOMPARE(calls[0].hints.value(u"desktop-entry"_s).toString(), u"com.corvane.skypemonitor"_s);
    QCOMPARE(calls[0].hints.value(u"category"_s).toString(), u"call.incoming"_s);
    QCOMPARE(calls[0].timeout, -1);
    QCOMPARE(calls[1].hints.value(u"category"_s).toString(), u"call.ended"_s);
    QCOMPARE(calls[2].body, u"Missed call from Ann Lee"_s);
    // Zero asks the server to keep the notification until it is dismissed; it must arrive as 0 and
    // not be taken for "not set".
    QCOMPARE(calls[2].timeout, 0);

    // A released key starts afresh.
    notifications.show(u"call-1"_s, note(u"Incoming call"_s, u"Bob"_s));
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 4, 20000);
    // The id went with the release, so the same key now asks for a new notification.
    QCOMPARE(received(*m_mock).last().replacesId, 0u);
}

void tst_DesktopNotifications::markupEscapedOnlyWhereRendered_data()
{
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<QString>("expected");
    // Must stay the same text as the body shown in the test below, since the plain-text server is
    // expected to receive it untouched.
    const QString name = u"<b>Tom & Jerry</b> <a href=\"x\">"_s;
    // Only &, < and > are replaced; the double quotes stay as they are.
    QTest::newRow("server renders markup")
        << u"body body-markup"_s << u"&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; &lt;a href=\"x\"&gt;"_s;
    QTest::newRow("plain-text server") << u"body"_s << name;
}

void tst_DesktopNotifications::markupEscapedOnlyWhereRendered()
{
    QFETCH(QString, capabilities);
    QFETCH(QString, expected);
    // The template takes its parameters as JSON, and this sets the list the server reports when
    // asked what it can do.
    QVERIFY(m_mock->startTemplate(
        u"notification_daemon"_s, service, path, u"{\"capabilities\": \"%1\"}"_s.arg(capabilities)));
    DesktopNotifications notifications(u"app"_s, u"icon"_s, u"entry"_s, connection());
    QSignalSpy shown(&notifications, &DesktopNotifications::shown);
    notifications.show(u"k"_s, note(u"<i>Incoming</i>"_s, u"<b>Tom & Jerry</b> <a href=\"x\">"_s));
    QVERIFY(shown.wait(20000));
    const QList<Received> calls = received(*m_mock);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].body, expected);
    // The summary is never markup.
    QCOMPARE(calls[0].summary, u"<i>Incoming</i>"_s);
}

void tst_DesktopNotifications::withoutServerNothingShownOneLogLine()
{
    // No template is started here, so the bus works but nobody owns the notification name.
    const QDBusConnection bus = connection();
    DesktopNotifications notifications(u"app"_s, u"icon"_s, u"entry"_s, bus);
    QSignalSpy unavailable(&notifications, &DesktopNotifications::unavailable);
    // Captures from here on, so the single line expected below has to come from the calls in the
    // loop.
    TestSupport::StderrCapture capture;
    // Five calls with two texts each make ten attempts, for which one signal and one log line are
    // allowed.
    for (int call = 0; call < 5; ++call) {
        const QString key = u"call-%1"_s.arg(call);
        notifications.show(key, note(u"Incoming call"_s, u"caller"_s));
        notifications.show(key, note(u"Call ended"_s, u"caller"_s));
        notifications.release(key);
        // Each call's request has failed before the next call comes.
        QTRY_COMPARE_WITH_TIMEOUT(notifications.trackedCount(), 0, 20000);
    }
    QCOMPARE(unavailable.size(), 1);
    const QList<QByteArray> lines = capture.entries();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("Desktop notifications are not available: "), lines.first().constData());

    // No bus at all: the same.
    DesktopNotifications unconnected(u"app"_s, u"icon"_s, u"entry"_s, QDBusConnection(u"none"_s));
    QSignalSpy unconnectedUnavailable(&unconnected, &DesktopNotifications::unavailable);
    // There is no waiting after these two: without a connection the failure is settled inside
    // show(), and the key is dropped although it is not released.
    unconnected.show(u"k"_s, note(u"Incoming call"_s, u"caller"_s));
    unconnected.show(u"k"_s, note(u"Incoming call"_s, u"caller"_s));
    QCOMPARE(unconnectedUnavailable.size(), 1);
    QCOMPARE(unconnected.trackedCount(), 0);
}

void tst_DesktopNotifications::releasedKeysAreNotKept()
{
    QVERIFY(m_mock->startTemplate(u"notification_daemon"_s, service, path));
    DesktopNotifications notifications(u"app"_s, u"icon"_s, u"entry"_s, connection());
    QSignalSpy shown(&notifications, &DesktopNotifications::shown);
    notifications.show(u"warm-up"_s, note(u"Incoming call"_s, u"first"_s));
    notifications.release(u"warm-up"_s);
    // Waiting here means the server has already answered once, and the flood below meets a client
    // in normal use.
    QVERIFY(shown.wait(20000));
    // Many calls, each shown twice and released at once, the first request
    // still on its way when the second comes: both texts go out, and nothing
    // stays behind once the answers are in.
    for (int call = 0; call < 200; ++call) {
        const QString key = u"call-%1"_s.arg(call);
        notifications.show(key, note(u"Incoming call"_s, key));
        notifications.show(key, note(u"Call ended"_s, key));
        notifications.release(key);
    }
    QTRY_COMPARE_WITH_TIMEOUT(notifications.trackedCount(), 0, 60000);
    // The warm-up's one and two for each of the 200 calls, 401 in all: a text swallowed by the
    // early release would show here.
    QCOMPARE(shown.size(), 1 + 2 * 200);
}

void tst_DesktopNotifications::serverThatLeavesTakesItsIds()
{
    QVERIFY(m_mock->startTemplate(u"notification_daemon"_s, service, path));
    DesktopNotifications notifications(u"app"_s, u"icon"_s, u"entry"_s, connection());
    QSignalSpy shown(&notifications, &DesktopNotifications::shown);
    notifications.show(u"k"_s, note(u"Incoming call"_s, u"Ann"_s));
    QVERIFY(shown.wait(20000));

    // The server restarts: its successor knows nothing of the old id.
    m_mock->stop();
    // A new server under the old name, with an empty log of calls.
    QVERIFY(m_mock->startTemplate(u"notification_daemon"_s, service, path));
    notifications.show(u"k"_s, note(u"Call ended"_s, u"Ann"_s));
    QVERIFY(shown.wait(20000));
    const QList<Received> calls = received(*m_mock);
    // Only the second text is counted, as the first went to the server that left.
    QCOMPARE(calls.size(), 1);
    // The key was not released, yet its id is gone. An old id sent to the new server could mean
    // nothing or somebody else's notification.
    QCOMPARE(calls[0].replacesId, 0u);
    QCOMPARE(calls[0].summary, u"Call ended"_s);
}

void tst_DesktopNotifications::actionsAndCloseFromTheServerOnly()
{
    // The server has to report "actions", or the client would have no ground to send any.
    QVERIFY(m_mock->startTemplate(u"notification_daemon"_s, service, path, u"{\"capabilities\": \"body actions\"}"_s));
    DesktopNotifications notifications(u"app"_s, u"icon"_s, u"entry"_s, connection());
    QSignalSpy shown(&notifications, &DesktopNotifications::shown);
    QSignalSpy invoked(&notifications, &DesktopNotifications::actionInvoked);
    QSignalSpy closed(&notifications, &DesktopNotifications::closed);
    DesktopNotifications::Notification missed = note(u"Missed call"_s, u"Missed call from Ann Lee at 10:42"_s, 0);
    missed.actions = { { u"default"_s, u"Show"_s }, { u"call-back"_s, u"Call Back"_s } };
    notifications.show(u"call-1"_s, missed);
    QVERIFY(shown.wait(20000));
    const quint32 id = shown.first().at(1).toUInt();
    // Notify takes the actions as one flat list, each key followed by its label, so two actions
    // make four strings.
    QCOMPARE(m_mock->calls(u"Notify"_s).first().at(5).toStringList(),
        (QStringList { u"default"_s, u"Show"_s, u"call-back"_s, u"Call Back"_s }));
    // Released, its actions still reach us under its key.
    notifications.release(u"call-1"_s);

    // Another client sending the server's signals is not heard.
    QDBusConnection spoofer = connection();
    // The service name doubles as the interface name, so the forged signal differs from a real one
    // only in its sender.
    QDBusMessage spoofed = QDBusMessage::createSignal(path, service, u"ActionInvoked"_s);
    // The forged signal uses the real id but another action than the server's, so the comparison
    // below tells which of the two got through.
    spoofed << id << u"call-back"_s;
    QVERIFY(spoofer.send(spoofed));
    QVERIFY(m_mock->emitSignal(service, u"ActionInvoked"_s, u"us"_s, { id, u"default"_s }));
    QVERIFY(invoked.wait(20000));
    QCOMPARE(invoked.size(), 1);
    QCOMPARE(invoked.first(), (QVariantList { u"call-1"_s, u"default"_s }));
    // Nor an id of nobody's.
    QVERIFY(m_mock->emitSignal(service, u"ActionInvoked"_s, u"us"_s, { id + 100, u"default"_s }));
    // Sent after the signal with the unknown id. Once this one has been heard, the other has had
    // its turn, and the last check on invoked is meaningful. Reason 2 stands for a notification
    // dismissed by the user.
    QVERIFY(m_mock->emitSignal(service, u"NotificationClosed"_s, u"uu"_s, { id, 2u }));
    QVERIFY(closed.wait(20000));
    QCOMPARE(closed.first().first().toString(), u"call-1"_s);
    QCOMPARE(invoked.size(), 1);

    // close() takes a notification away at the server.
    notifications.show(u"call-2"_s, note(u"Incoming call"_s, u"Bob"_s));
    QVERIFY(shown.wait(20000));
    // Taken from the signal, as the client chooses keys but the server chooses ids.
    const quint32 second = shown.last().at(1).toUInt();
    notifications.close(u"call-2"_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_mock->calls(u"CloseNotification"_s).size(), 1, 20000);
    QCOMPARE(m_mock->calls(u"CloseNotification"_s).first().first().toUInt(), second);
    // The first came from the server's own signal, the second follows from close(); after both,
    // neither key is tracked.
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 2, 20000);
    QCOMPARE(notifications.trackedCount(), 0);
}

void tst_DesktopNotifications::closeWhileOnItsWay()
{
    QVERIFY(m_mock->startTemplate(u"notification_daemon"_s, service, path));
    DesktopNotifications notifications(u"app"_s, u"icon"_s, u"entry"_s, connection());
    QSignalSpy shown(&notifications, &DesktopNotifications::shown);
    // Left unreleased on purpose of the count at the end, where it is the one key still tracked.
    notifications.show(u"warm-up"_s, note(u"Incoming call"_s, u"first"_s));
    QVERIFY(shown.wait(20000));
    // Shown and closed at once: closed as soon as its id is known, and the
    // text queued behind it never goes out.
    notifications.show(u"call"_s, note(u"Incoming call"_s, u"Ann"_s));
    notifications.show(u"call"_s, note(u"Call ended"_s, u"Ann"_s));
    // The first request has no id yet, so nothing can be closed at this moment. The wish has to be
    // kept until the answer arrives.
    notifications.close(u"call"_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_mock->calls(u"CloseNotification"_s).size(), 1, 20000);
    // The id that is closed is the one just reported: shown is signalled even for a notification
    // about to be taken away.
    QCOMPARE(m_mock->calls(u"CloseNotification"_s).first().first().toUInt(), shown.last().at(1).toUInt());
    // The warm-up and "Incoming call"; "Call ended" was still queued and is dropped with the
    // close.
    QCOMPARE(m_mock->calls(u"Notify"_s).size(), 2);
    QCOMPARE(notifications.trackedCount(), 1); // the warm-up's
}

QTEST_GUILESS_MAIN(tst_DesktopNotifications)
#include "tst_DesktopNotifications.moc"
