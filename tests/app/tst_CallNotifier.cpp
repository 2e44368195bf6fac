// SPDX-License-Identifier: MIT
// The call notifier against python3-dbusmock's notification_daemon template
// on a private bus: the texts and actions the stand-in received for calls of
// a source and of Skype, a click on a notification, Call Back through the
// desktop's handler.
#include "CallNotifier.h"

#include "AppController.h"
#include "CallSourceFixtures.h"
#include "CallSourceReporter.h"
#include "DBusMock.h"
#include "DesktopNames.h"
#include "DesktopNotifications.h"
#include "DesktopSettings.h"
#include "MockClock.h"
#include "PrivateBus.h"
#include "TestSupport.h"

#include <QDBusArgument>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using CallSourceFixtures::FakeCallSource;

namespace {

const QString service = QString::fromUtf16(DesktopNames::notificationsService);
const QString path = QString::fromUtf16(DesktopNames::notificationsPath);

// One Notify as the stand-in received it.
struct Shown
{
    // shown() fills this struct by position, so the order of the members must match the order of
    // its initialisers.
    quint32 replaces = 0;
    QString summary, body;
    QStringList actions;
    QString category;
    qint32 timeout = -1;

    // Flattens one notification into a line that can be compared and printed whole, such as "[1]
    // Call ended / ... / default,Show / call.ended / -1". The first arg() fills %1; the second
    // fills the other five in one pass, so a percent sign in a caller's name is not taken for a
    // placeholder.
    QString text() const
    {
        return u"[%1] %2 / %3 / %4 / %5 / %6"_s.arg(replaces)
            .arg(summary, body, actions.join(u','), category, QString::number(timeout));
    }
};

QStringList shown(const DBusMock &mock)
{
    QStringList texts;
    // Argument positions follow the Notify call: 1 is the id to replace, 3 and 4 the texts, 5 the
    // actions, 6 the hints and 7 the timeout.
    for (const QVariantList &args : mock.calls(u"Notify"_s)) {
        // The hints are a nested map that arrives still marshalled, so they have to be cast before
        // the category can be read.
        const QVariantMap hints = qdbus_cast<QVariantMap>(args.value(6).value<QDBusArgument>());
        texts << Shown { args.value(1).toUInt(), args.value(3).toString(), args.value(4).toString(),
            args.value(5).toStringList(), hints.value(u"category"_s).toString(), args.value(7).toInt() }
                     .text();
    }
    return texts;
}

QList<quint32> closedIds(const DBusMock &mock)
{
    QList<quint32> ids;
    for (const QVariantList &args : mock.calls(u"CloseNotification"_s))
        ids << args.value(0).toUInt();
    return ids;
}

// Where Call Back's URL goes in place of the desktop's handler.
class UrlCatcher : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    // QDesktopServices calls this by its name, "open", so it must stay a slot that takes one QUrl.
    void open(const QUrl &url) { urls << url; }

public:
    QList<QUrl> urls;
};

// A controller, a source it follows and the notifier, on the test's bus.
struct Rig
{
    explicit Rig(const QDBusConnection &bus)
        : notifications(u"app"_s, u"icon"_s, u"entry"_s, bus)
    {
        // Runs after the members are built, which is why the source can be added here although it
        // is declared after the reporter.
        controller.setScriptHandler({});
        reporter.addSource(&source);
    }
    // The order of these members matters twice. They are built from top to bottom, and the
    // notifier needs the controller and the notifications to exist; the tests also unpack the
    // struct by position with a structured binding.
    DesktopNotifications notifications;
    AppController controller;
    CallSourceReporter reporter { controller };
    FakeCallSource source;
    CallNotifier notifier { &controller, &notifications };
};

// Prints both lists line by line when they differ. Each argument appears twice in the expansion,
// so pass something that may be evaluated again; on failure it returns from the calling function,
// as QVERIFY2 does.
#define COMPARE_TEXTS(actual, expected)                                                                            \
    QVERIFY2((actual) == (expected),                                                                               \
        qPrintable(u"got:\n  "_s + (actual).join(u"\n  "_s) + u"\nexpected:\n  "_s + (expected).join(u"\n  "_s)))

} // namespace

class tst_CallNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void missedCallsOfOneCaller();
    void noCallBackWithoutAHandler();
    void skypeCallEndedUnansweredTakesItsNotificationAway_data();
    void skypeCallEndedUnansweredTakesItsNotificationAway();

private:
    bool waitForHandlers(CallNotifier &notifier);
    bool waitForNotify(int count);

    // Declared before the mock that runs on it, so that it is destroyed after the mock.
    PrivateBus m_bus;
    std::unique_ptr<DBusMock> m_mock;
    // Numbers the connections c1, c2 and so on, so that no two rigs share a name.
    int m_connections = 0;
};

void tst_CallNotifier::initTestCase()
{
    AppController::initialize();
    DesktopSettings::registerDefaults();
    QVERIFY(m_bus.start());
    m_mock = std::make_unique<DBusMock>(m_bus);
    // Code in this process that asks for the current desktop now finds none, whatever session the
    // tests are started from.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
}

void tst_CallNotifier::init()
{
    // Announces support for body text and for actions, as the texts and buttons compared below
    // rely on both.
    QVERIFY(m_mock->startTemplate(u"notification_daemon"_s, service, path, u"{\"capabilities\": \"body actions\"}"_s));
}

void tst_CallNotifier::cleanup()
{
    m_mock->stop();
    // A tel handler left behind by one test would give the next one a Call Back button it must not
    // have.
    TestSupport::removeSchemeHandlers();
}

bool tst_CallNotifier::waitForHandlers(CallNotifier &notifier)
{
    // Asked as the notifier starts: both schemes answer.
    QSignalSpy changed(&notifier.callBackHandlers(), &CallBackHandlers::changed);
    return QTest::qWaitFor([&] { return changed.size() >= 2; }, 30'000);
}

bool tst_CallNotifier::waitForNotify(int count)
{
    // Counts the calls since the template was started. More than count also passes, so a surplus
    // notification is caught by the comparison that follows, not here.
    return QTest::qWaitFor([&] { return m_mock->calls(u"Notify"_s).size() >= count; }, 30'000);
}

void tst_CallNotifier::missedCallsOfOneCaller()
{
    // Has to be in place before the Rig is built, because the notifier asks for handlers as it
    // starts.
    QVERIFY(TestSupport::installSchemeHandler(u"tel"_s));
    MockClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 42, 5), Qt::UTC));
    Rig rig(m_bus.connect(u"c%1"_s.arg(++m_connections)));
    auto &[notifications, controller, reporter, source, notifier] = rig;
    QVERIFY(waitForHandlers(notifier));
    QVERIFY(notifier.callBackHandlers().hasHandler(u"tel"_s));
    QSignalSpy activated(&notifier, &CallNotifier::callActivated);
    // Records from the first call on, so entry 1 further down is Carol's second call.
    QSignalSpy detected(&controller, &AppController::callDetected);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"tel"_s, &catcher, "open");

    // Carol calls twice; nobody answers.
    source.ring(u"c1"_s, u"+1 555-555-0100"_s, u"Carol Jones"_s);
    // Waiting after each step keeps the order of the Notify calls fixed, which the expected list
    // depends on.
    QVERIFY(waitForNotify(1));
    source.end(u"c1"_s, CallModel::Outcome::Missed);
    QVERIFY(waitForNotify(2));
    // Moves the clock from 10:42:05 to 10:47:05, which gives the "last at 10:47" below.
    clock.advanceSeconds(5 * 60);
    source.ring(u"c2"_s, u"+1 555-555-0100"_s, u"Carol Jones"_s);
    QVERIFY(waitForNotify(3));
    source.end(u"c2"_s, CallModel::Outcome::Missed);
    QVERIFY(waitForNotify(4));
    const QString show = u"default,Show"_s;
    const QString callBack = u"default,Show,call-back,Call Back"_s;
    // The number in brackets is the id being replaced, with 0 for a new notification. The first
    // missed call replaces id 1; the second rings as a new one, id 2, but its outcome goes into id
    // 1 as a count of two, which leaves 2 to be closed. Timeout 0 keeps a missed call up, and -1
    // leaves the time to the server.
    const QStringList expected {
        u"[0] Incoming call / Carol Jones (+1 555-555-0100) / "_s + show + u" / call.incoming / -1"_s,
        u"[1] Missed call / Missed call from Carol Jones at 10:42 / "_s + callBack + u" / call.unanswered / 0"_s,
        u"[0] Incoming call / Carol Jones (+1 555-555-0100) / "_s + show + u" / call.incoming / -1"_s,
        u"[1] Missed calls / 2 missed calls from Carol Jones, last at 10:47 / "_s + callBack
            + u" / call.unanswered / 0"_s,
    };
    COMPARE_TEXTS(shown(*m_mock), expected);
    // The second call's own notification went.
    QTRY_COMPARE_WITH_TIMEOUT(closedIds(*m_mock), QList<quint32> { 2 }, 30'000);
    for (const QString &text : shown(*m_mock))
        qInfo("Notify %s", qPrintable(text));

    // A click shows the last of them; Call Back hands the number to the dialer.
    QVERIFY(m_mock->emitSignal(service, u"ActionInvoked"_s, u"us"_s, { 1u, u"default"_s }));
    QVERIFY(activated.wait(30'000));
    QCOMPARE(activated.first().first().toString(), detected.at(1).first().toString());
    QVERIFY(m_mock->emitSignal(service, u"ActionInvoked"_s, u"us"_s, { 1u, u"call-back"_s }));
    QVERIFY(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 30'000));
    // The spaces and dashes of "+1 555-555-0100" are gone, while the leading plus stays.
    QCOMPARE(catcher.urls, QList<QUrl> { QUrl(u"tel:+15555550100"_s) });
    // The catcher is a local object, so the handler is withdrawn before it goes out of scope.
    QDesktopServices::unsetUrlHandler(u"tel"_s);

    // Dismissed: the next missed call counts anew.
    QVERIFY(m_mock->emitSignal(service, u"NotificationClosed"_s, u"uu"_s, { 1u, 2u }));
    // The close signal travels over the bus; ringing before it is handled would raise the count to
    // three instead of starting again at one.
    QVERIFY(QTest::qWaitFor([&] { return notifier.missedCallers() == 0; }, 30'000));
    source.ring(u"c3"_s, u"+1 555-555-0100"_s, u"Carol Jones"_s);
    source.end(u"c3"_s, CallModel::Outcome::Missed);
    // Four notifications so far, plus the ring and the missed call. Ids 1 and 2 are used up, so
    // the new one is 3, and the clock has not moved since 10:47.
    QVERIFY(waitForNotify(6));
    QCOMPARE(shown(*m_mock).last(),
        u"[3] Missed call / Missed call from Carol Jones at 10:47 / "_s + callBack + u" / call.unanswered / 0"_s);
}

void tst_CallNotifier::noCallBackWithoutAHandler()
{
    MockClock clock(QDateTime(QDate(2026, 3, 2), QTime(18, 5), Qt::UTC));
    Rig rig(m_bus.connect(u"c%1"_s.arg(++m_connections)));
    auto &[notifications, controller, reporter, source, notifier] = rig;
    QVERIFY(waitForHandlers(notifier));
    // No handler, and an address no dialer could take either.
    source.ring(u"c1"_s, u"+15555550100"_s, u"Dan"_s);
    QVERIFY(waitForNotify(1));
    source.end(u"c1"_s, CallModel::Outcome::Missed);
    QVERIFY(waitForNotify(2));
    // With no name given, the address itself stands in for the caller in the text.
    source.ring(u"c2"_s, u"alice@127.0.0.1:5080"_s, QString());
    QVERIFY(waitForNotify(3));
    source.end(u"c2"_s, CallModel::Outcome::Missed);
    QVERIFY(waitForNotify(4));
    const QStringList texts = shown(*m_mock);
    // Entries 0 and 2 are the incoming calls, so the missed ones are at 1 and 3. They come from
    // two different callers and therefore stay separate, replacing ids 1 and 2.
    QCOMPARE(texts.at(1), u"[1] Missed call / Missed call from Dan at 18:05 / default,Show / call.unanswered / 0"_s);
    QCOMPARE(texts.at(3),
        u"[2] Missed call / Missed call from alice@127.0.0.1:5080 at 18:05 / default,Show / call.unanswered / 0"_s);
}

void tst_CallNotifier::skypeCallEndedUnansweredTakesItsNotificationAway_data()
{
    // Holds a bare status word or several lines, of which those starting with CALL are complete
    // already.
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("after"); // what the stand-in shows after "Incoming call"
    QTest::addColumn<bool>("closed");
    QTest::newRow("refused") << u"REFUSED"_s << QStringList() << true;
    QTest::newRow("busy") << u"BUSY"_s << QStringList() << true;
    QTest::newRow("cancelled") << u"CANCELLED"_s << QStringList() << true;
    QTest::newRow("missed") << u"MISSED"_s
                            << QStringList { u"[1] Missed call / Missed call from Carol Jones at 09:30 / "
                                             u"default,Show / call.unanswered / 0"_s }
                            << false;
    // A duration of 75 seconds has to read as 1:15.
    QTest::newRow("answered") << u"INPROGRESS\nCALL 5 DURATION 75\nCALL 5 STATUS FINISHED"_s
                              << QStringList { u"[1] Call ended / Call with Carol Jones ended after 1:15 / "
                                               u"default,Show / call.ended / -1"_s }
                              << false;
}

void tst_CallNotifier::skypeCallEndedUnansweredTakesItsNotificationAway()
{
    QFETCH(QString, status);
    QFETCH(QStringList, after);
    QFETCH(bool, closed);
    MockClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC));
    Rig rig(m_bus.connect(u"c%1"_s.arg(++m_connections)));
    auto &[notifications, controller, reporter, source, notifier] = rig;
    QVERIFY(waitForHandlers(notifier));
    // The type, number and name follow the ringing status. The test expects a single notification
    // with the details filled in, not one for each line.
    for (const QString &line : { u"CALL 5 STATUS RINGING"_s, u"CALL 5 TYPE INCOMING_PSTN"_s,
             u"CALL 5 PSTN_NUMBER +15555550100"_s, u"CALL 5 PARTNER_DISPNAME Carol Jones"_s })
        controller.parseString(line);
    QVERIFY(waitForNotify(1));
    for (const QString &line : status.split(u'\n'))
        controller.parseString(line.startsWith(u"CALL"_s) ? line : u"CALL 5 STATUS "_s + line);
    // For the rows with nothing to follow this is already met; there the wait for the close
    // request does the waiting.
    QVERIFY(waitForNotify(1 + int(after.size())));
    if (closed)
        QTRY_COMPARE_WITH_TIMEOUT(closedIds(*m_mock), QList<quint32> { 1 }, 30'000);
    const QStringList texts = shown(*m_mock);
    COMPARE_TEXTS(texts,
        QStringList { u"[0] Incoming call / Carol Jones (+15555550100) / default,Show / call.incoming / -1"_s }
            + after);
    // However the call ended, the notifier must not go on holding it.
    QCOMPARE(notifier.trackedCalls(), 0);
    if (!closed) {
        // Nothing is closed behind the text that replaced it.
        QTest::qWait(0);
        QCOMPARE(closedIds(*m_mock), QList<quint32>());
    }
}

QTEST_MAIN(tst_CallNotifier)
#include "tst_CallNotifier.moc"
