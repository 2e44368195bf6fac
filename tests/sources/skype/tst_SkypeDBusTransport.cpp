// SPDX-License-Identifier: MIT
// The D-Bus transport against the simulated Skype, on a private bus.
#include "PrivateBus.h"
#include "SkypeDBusNames.h"
#include "SkypeDBusTransport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Each wait below takes well under a second on an idle machine; the suites
// share a loaded one.
constexpr int deadlineMs = 30'000;

// Records what the transport hands on, in order.
class RecordingDelegate : public SkypeApiDelegate
{
public:
    QString clientApplicationName() const override { return u"Corvane Skype Monitor"_s; }
    void skypeAttachResponse(std::uint32_t code) override { events << u"attach "_s + QString::number(code); }
    void skypeNotificationReceived(const QString &line) override
    {
        // Lines must never arrive inside the handling of another.
        if (m_inside)
            nested = true;
        m_inside = true;
        lines << line;
        events << u"line "_s + line;
        if (onLine)
            onLine(line);
        m_inside = false;
    }
    void skypeBecameAvailable(const QVariant &) override { events << u"available"_s; }
    void skypeBecameUnavailable(const QVariant &) override { events << u"unavailable"_s; }

    QStringList events;
    QStringList lines;
    bool nested = false;
    std::function<void(const QString &)> onLine;

    qsizetype count(const QString &event) const { return events.count(event); }

private:
    bool m_inside = false;
};

// A client that takes Notify from anyone: what the simulator must catch.
class CredulousClient : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.Skype.API.Client")
public:
    QStringList lines;
public Q_SLOTS:
    void Notify(const QString &line) { lines << line; }
};

} // namespace

class tst_SkypeDBusTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void runningAndAvailable();
    void attachResponse_data();
    void attachResponse();
    void attachDoesNotBlockTheEventLoop();
    void stateAskedWithoutWaiting();
    void propertyRequestsOutAreBounded();
    void getRepliesHandedOnAsNotifications();
    void linesServedWhileSkypeDoesNotAnswer();
    void receivedLinesAtQuit_data();
    void receivedLinesAtQuit();
    void spoofedNotifyIsRefused();
    void notifyRightAfterTheStart();
    void notifyDuringOwnerChange();
    void disconnectStopsDelivery();
    void restartedSkypeIsAttachedAgain();
    void commandWithoutSkypeGivesNothing();
    void simulatorFailsUnmetExpectations_data();
    void simulatorFailsUnmetExpectations();

private:
    bool startSimulator(const QString &scenario, const QStringList &extraArguments = {});
    int waitForSimulator();
    // A Notify to the transport's client object, sent without waiting.
    QDBusPendingCall notifyFrom(QDBusConnection &from, const QString &line) const;

    PrivateBus m_bus;
    QTemporaryDir m_dir;
    QProcess m_simulator;
    int m_connectionCount = 0;
    QDBusConnection m_connection{QString()};
};

void tst_SkypeDBusTransport::initTestCase()
{
    QVERIFY(!qEnvironmentVariableIsEmpty("SKYPE_SIMULATOR"));
    QVERIFY(m_dir.isValid());
    QVERIFY(m_bus.start());
    PrivateBus::endWithTest(m_simulator);
}

void tst_SkypeDBusTransport::init()
{
    // A fresh connection per test: the client object lives at a fixed path.
    m_connection = m_bus.connect(u"transport-"_s + QString::number(++m_connectionCount));
    QVERIFY(m_connection.isConnected());
}

void tst_SkypeDBusTransport::cleanup()
{
    if (m_simulator.state() != QProcess::NotRunning) {
        m_simulator.terminate();
        m_simulator.waitForFinished(deadlineMs);
    }
    QVERIFY(m_bus.waitForName(QString::fromUtf16(SkypeDBus::service), false));
    QDBusConnection::disconnectFromBus(m_connection.name());
}

bool tst_SkypeDBusTransport::startSimulator(const QString &scenario, const QStringList &extraArguments)
{
    // The previous test's simulator may have ended without the bus having
    // noticed yet; a new one could not take the name, and the test would talk
    // to the one that is going away.
    if (!m_bus.waitForName(QString::fromUtf16(SkypeDBus::service), false))
        return false;
    const QString file = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + u".txt"_s);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.write(scenario.toUtf8());
    out.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus.address());
    m_simulator.setProcessEnvironment(env);
    m_simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_simulator.setStandardOutputFile(QProcess::nullDevice());
    m_simulator.start(qEnvironmentVariable("SKYPE_SIMULATOR"),
                      QStringList{u"--scale"_s, u"0.01"_s, u"--expect-timeout"_s, QString::number(deadlineMs)}
                          + extraArguments
                          + QStringList{file});
    return m_simulator.waitForStarted(deadlineMs) && m_bus.waitForName(QString::fromUtf16(SkypeDBus::service));
}

int tst_SkypeDBusTransport::waitForSimulator()
{
    if (!QTest::qWaitFor([this] { return m_simulator.state() == QProcess::NotRunning; }, deadlineMs))
        return -1;
    return m_simulator.exitStatus() == QProcess::NormalExit ? m_simulator.exitCode() : -1;
}

QDBusPendingCall tst_SkypeDBusTransport::notifyFrom(QDBusConnection &from, const QString &line) const
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(m_connection.baseService(), QString::fromUtf16(SkypeDBus::clientPath),
            QString::fromUtf16(SkypeDBus::clientInterface), QString::fromUtf16(SkypeDBus::notifyMethod));
    call << line;
    return from.asyncCall(call, deadlineMs);
}

void tst_SkypeDBusTransport::runningAndAvailable()
{
    SkypeDBusTransport transport(m_connection);
    QVERIFY(transport.isExported());
    QVERIFY(!transport.isSkypeRunning());
    QVERIFY(!transport.isSkypeAvailable());

    QVERIFY(startSimulator(u"pause 3000000\n"_s));
    QVERIFY(transport.isSkypeRunning());
    // Before NAME Skype answers "ERROR 68": a reply all the same.
    QVERIFY(transport.isSkypeAvailable());
}

void tst_SkypeDBusTransport::attachResponse_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("attachTimeoutMs");
    QTest::addColumn<int>("expected");

    QTest::newRow("accepted") << u"expect NAME Corvane-Skype-Monitor\nexpect PROTOCOL 5\n"_s << 60000 << 1;
    // The PROTOCOL reply came before Skype left: it still counts.
    QTest::newRow("accepted, then Skype quits") << u"expect PROTOCOL 5\nquit\npause 100\n"_s << 60000 << 1;
    QTest::newRow("refused by the user") << u"name-reply ERROR 68\nexpect NAME Corvane-Skype-Monitor\n"_s << 60000
                                         << 0;
    QTest::newRow("refused, with text") << u"name-reply ERROR 68 Connection refused\nexpect NAME Corvane-Skype-Monitor\n"_s
                                        << 60000 << 0;
    QTest::newRow("nobody logged in") << u"name-reply CONNSTATUS OFFLINE\nexpect NAME Corvane-Skype-Monitor\n"_s
                                      << 60000 << 2;
    QTest::newRow("other error code") << u"name-reply ERROR 6 Offline\nexpect NAME Corvane-Skype-Monitor\n"_s << 60000
                                      << 2;
    // The prompt is never answered in time.
    QTest::newRow("timeout") << u"name-delay 300000\nexpect NAME Corvane-Skype-Monitor\n"_s << 300 << 0;
}

void tst_SkypeDBusTransport::attachResponse()
{
    QFETCH(QString, scenario);
    QFETCH(int, attachTimeoutMs);
    QFETCH(int, expected);

    // name-delay is scaled: pass real milliseconds for the timeout row.
    QVERIFY(startSimulator(scenario, {u"--scale"_s, u"1"_s}));
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    transport.setAttachTimeout(attachTimeoutMs);
    transport.connect();
    QVERIFY2(QTest::qWaitFor([&] { return delegate.events.contains(u"attach "_s + QString::number(expected)); },
                             deadlineMs),
             qPrintable(delegate.events.join(u" | "_s)));
    QCOMPARE(delegate.count(u"attach 1"_s) + delegate.count(u"attach 0"_s) + delegate.count(u"attach 2"_s), 1);
    if (expected != 0 || attachTimeoutMs > 1000)
        QCOMPARE(waitForSimulator(), 0);
}

void tst_SkypeDBusTransport::attachDoesNotBlockTheEventLoop()
{
    // The user takes a while to answer Skype's prompt.
    QVERIFY(startSimulator(u"name-delay 300000\nattach\n"_s));
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    transport.connect();
    QVERIFY(delegate.events.isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return timerRan; }, deadlineMs));
    QVERIFY(!delegate.events.contains(u"attach 1"_s));
    // Commands still go through while NAME waits.
    QVERIFY(transport.isSkypeAvailable());
    QVERIFY2(QTest::qWaitFor([&] { return delegate.events.contains(u"attach 1"_s); }, deadlineMs),
             qPrintable(delegate.events.join(u" | "_s)));
    QCOMPARE(waitForSimulator(), 0);
}

void tst_SkypeDBusTransport::stateAskedWithoutWaiting()
{
    // A Skype that owns its name but never answers PING.
    QVERIFY(startSimulator(u"ignore PING\npause 3000000\n"_s));
    SkypeDBusTransport transport(m_connection);
    std::optional<std::pair<bool, bool>> state;
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    QObject context;
    transport.askSkypeState(&context, [&](bool running, bool available) { state.emplace(running, available); });
    QVERIFY(!state);
    QVERIFY(QTest::qWaitFor([&] { return timerRan; }, deadlineMs));
    QVERIFY(!state);
    QVERIFY(QTest::qWaitFor([&] { return state.has_value(); }, deadlineMs));
    QCOMPARE(*state, std::make_pair(true, false));

    // No Skype at all.
    m_simulator.terminate();
    QVERIFY(m_bus.waitForName(QString::fromUtf16(SkypeDBus::service), false));
    state.reset();
    transport.askSkypeState(&context, [&](bool running, bool available) { state.emplace(running, available); });
    QVERIFY(QTest::qWaitFor([&] { return state.has_value(); }, deadlineMs));
    QCOMPARE(*state, std::make_pair(false, false));
}

void tst_SkypeDBusTransport::propertyRequestsOutAreBounded()
{
    // A Skype that never answers GET, and a flood of rings.
    QVERIFY(startSimulator(u"ignore GET CALL\nattach\npause 3000000\n"_s));
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    transport.setCommandTimeout(500);
    transport.connect();
    QVERIFY(QTest::qWaitFor([&] { return delegate.events.contains(u"attach 1"_s); }, deadlineMs));
    constexpr int count = 3 * SkypeDBusTransport::maxPropertyRequests + 10;
    QObject context;
    QList<int> answered;
    int mostOut = 0;
    for (int i = 0; i < count; ++i) {
        transport.requestCallProperty(
            u"GET CALL %1 TYPE"_s.arg(i), &context, [&, i](const std::optional<QString> &reply) {
                QVERIFY(!reply);
                answered << i;
                mostOut = std::max(mostOut, transport.propertyRequestsOut());
            });
        mostOut = std::max(mostOut, transport.propertyRequestsOut());
    }
    QCOMPARE(transport.propertyRequestsOut(), SkypeDBusTransport::maxPropertyRequests);
    QCOMPARE(transport.propertyRequestsWaiting(), qsizetype(count - SkypeDBusTransport::maxPropertyRequests));
    // Each answered once (nothing, at the timeout); those that waited longer
    // than the timeout for their turn are not sent at all.
    QVERIFY(QTest::qWaitFor([&] { return answered.size() == count; }, deadlineMs));
    QCOMPARE(mostOut, SkypeDBusTransport::maxPropertyRequests);
    std::sort(answered.begin(), answered.end());
    for (int i = 0; i < count; ++i)
        QCOMPARE(answered.at(i), i);
    QCOMPARE(transport.propertyRequestsOut(), 0);
}

void tst_SkypeDBusTransport::getRepliesHandedOnAsNotifications()
{
    QVERIFY(startSimulator(u"attach\n"
                           "answer CALL 5 TYPE INCOMING_PSTN\n"
                           "answer CALL 5 PSTN_NUMBER +15555550100\n"
                           "<- CALL 5 STATUS RINGING\n"
                           "<- CALL 5 STATUS INPROGRESS\n"
                           "<- USER bob ONLINESTATUS ONLINE\n"
                           "expect GET CALL 99 TYPE\n"
                           "pause 2000\n"
                           "<- CALL 5 STATUS FINISHED\n"_s));
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    QStringList consoleReplies;
    QObject context;
    delegate.onLine = [&](const QString &line) {
        if (line != u"CALL 5 STATUS RINGING"_s)
            return;
        // As the tracker and the console do: sent inside the handling of a
        // line, without waiting.
        transport.postSkypeCommand(u"GET CALL 5 TYPE"_s);
        transport.postSkypeCommand(u"get call 5 pstn_number"_s);
        transport.sendSkypeCommandAsync(u"PING"_s, &context, [&](const std::optional<QString> &reply) {
            consoleReplies << reply.value_or(u"<none>"_s);
        });
        transport.postSkypeCommand(u"GET CALL 99 TYPE"_s);
        QCOMPARE(transport.pendingCommandCount(), 4);
    };
    transport.connect();
    QVERIFY(QTest::qWaitFor([&] { return delegate.lines.contains(u"CALL 5 STATUS FINISHED"_s); }, deadlineMs));
    QCOMPARE(consoleReplies, QStringList{u"PONG"_s});
    QCOMPARE(transport.pendingCommandCount(), 0);
    QVERIFY(!delegate.nested);
    // Skype's own lines in the order sent; the GET CALL replies as
    // notifications, in the order asked, wherever they came among them. The
    // replies to PING and the error reply are not handed on.
    const QStringList own = {u"CONNSTATUS ONLINE"_s, u"USERSTATUS ONLINE"_s, u"CALL 5 CONF_ID 0"_s,
                             u"CALL 5 STATUS RINGING"_s, u"CALL 5 STATUS INPROGRESS"_s,
                             u"USER bob ONLINESTATUS ONLINE"_s};
    const QStringList replies = {u"CALL 5 TYPE INCOMING_PSTN"_s, u"CALL 5 PSTN_NUMBER +15555550100"_s};
    // The DURATION lines come with the scenario's clock, wherever a slow
    // machine puts the replies: they are counted below.
    QStringList untimed = delegate.lines;
    untimed.removeIf([](const QString &line) { return line.startsWith(u"CALL 5 DURATION "_s); });
    const QStringList first = untimed.mid(0, own.size() + replies.size());
    QStringList withoutReplies = first;
    for (const QString &reply : replies)
        QVERIFY2(withoutReplies.removeAll(reply) == 1, qPrintable(delegate.lines.join(u" | "_s)));
    QCOMPARE(withoutReplies, own);
    QVERIFY(first.indexOf(replies.at(0)) > first.indexOf(u"CALL 5 STATUS RINGING"_s));
    QVERIFY(first.indexOf(replies.at(1)) > first.indexOf(replies.at(0)));
    QCOMPARE(delegate.lines.last(), u"CALL 5 STATUS FINISHED"_s);
    // One DURATION a second of scenario time while in progress.
    QCOMPARE(delegate.lines.filter(u"CALL 5 DURATION"_s).size(), 2);
    QCOMPARE(delegate.lines.size(), own.size() + replies.size() + 3);
    QCOMPARE(waitForSimulator(), 0);
}

void tst_SkypeDBusTransport::linesServedWhileSkypeDoesNotAnswer()
{
    // A Skype that never answers GET: its next lines are handled at once,
    // while the three GETs of the ringing call are still out.
    QVERIFY(startSimulator(u"ignore GET\nattach\n<- CALL 5 STATUS RINGING\nexpect GET CALL 5 PARTNER_DISPNAME\n"
                           "<- CALL 5 STATUS INPROGRESS\nexpect GET CALL 5 STATUS\n<- CALL 5 STATUS FINISHED\n"
                           "pause 3000000\n"_s));
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    // Longer than the test may take: nothing here may wait for a timeout.
    transport.setCommandTimeout(10 * 60 * 1000);
    QList<int> outstanding;
    bool consoleAnswered = false;
    auto console = std::make_unique<QObject>();
    delegate.onLine = [&](const QString &line) {
        if (line == u"CALL 5 STATUS RINGING"_s) {
            for (const char *property : {"TYPE", "PSTN_NUMBER", "PARTNER_DISPNAME"})
                transport.postSkypeCommand(u"GET CALL 5 "_s + QString::fromLatin1(property));
        } else if (line == u"CALL 5 STATUS INPROGRESS"_s) {
            outstanding << transport.pendingCommandCount();
            transport.sendSkypeCommandAsync(u"GET CALL 5 STATUS"_s, console.get(),
                                            [&](const std::optional<QString> &) { consoleAnswered = true; });
        } else if (line == u"CALL 5 STATUS FINISHED"_s) {
            outstanding << transport.pendingCommandCount();
        }
    };
    transport.connect();
    QVERIFY(QTest::qWaitFor([&] { return delegate.lines.contains(u"CALL 5 STATUS FINISHED"_s); }, deadlineMs));
    QCOMPARE(outstanding, (QList<int>{3, 4}));

    // The console's command: nothing after its context has gone; "" (no
    // reply) once the command timeout has passed.
    console.reset();
    transport.setCommandTimeout(200);
    std::optional<std::optional<QString>> reply;
    QObject context;
    transport.sendSkypeCommandAsync(u"GET CALL 5 DURATION"_s, &context,
                                    [&](const std::optional<QString> &r) { reply = r; });
    QVERIFY(QTest::qWaitFor([&] { return reply.has_value(); }, deadlineMs));
    QCOMPARE(*reply, std::nullopt);
    QVERIFY(!consoleAnswered);
}

void tst_SkypeDBusTransport::receivedLinesAtQuit_data()
{
    QTest::addColumn<int>("budgetMs");
    QTest::newRow("time enough: all handled") << deadlineMs;
    QTest::newRow("no time left: all dropped, counted") << 0;
}

void tst_SkypeDBusTransport::receivedLinesAtQuit()
{
    QFETCH(int, budgetMs);
    constexpr int lineCount = 200;
    QString scenario = u"attach\n"_s;
    for (int i = 0; i < lineCount; ++i)
        scenario += u"<- USER u%1 ONLINESTATUS ONLINE\n"_s.arg(i);
    scenario += u"pause 3000000\n"_s;
    QVERIFY(startSimulator(scenario));
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    transport.connect();
    QVERIFY(QTest::qWaitFor([&] { return delegate.events.contains(u"attach 1"_s); }, deadlineMs));

    // Without serving events, until every line has come in: they pile up,
    // as behind a long handling when the quit comes.
    QDeadlineTimer taken(deadlineMs);
    while (transport.takenNotifyCount() < lineCount + 2 && !taken.hasExpired())
        QThread::msleep(5);
    QVERIFY(!taken.hasExpired());
    const qsizetype before = delegate.lines.filter(u"USER u"_s).size();

    const qsizetype dropped = transport.handleReceivedLines(QDeadlineTimer(budgetMs));
    const QStringList users = delegate.lines.filter(u"USER u"_s);
    // Every line Skype sent (CONNSTATUS and USERSTATUS first) handled or counted.
    QCOMPARE(delegate.lines.size() + dropped, lineCount + 2);
    for (qsizetype i = 0; i < users.size(); ++i)
        QCOMPARE(users.at(i), u"USER u%1 ONLINESTATUS ONLINE"_s.arg(i));
    if (budgetMs > 0)
        QCOMPARE(dropped, 0);
    else
        QCOMPARE(users.size(), before);
    qInfo("before the quit %lld, at the quit %lld handled, %lld dropped", qint64(before),
          qint64(users.size() - before), qint64(dropped));
}

void tst_SkypeDBusTransport::spoofedNotifyIsRefused()
{
    QVERIFY(startSimulator(u"attach\nspoof CALL 7 STATUS RINGING\n<- CALL 8 STATUS RINGING\npause 3000000\n"_s));
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    transport.connect();
    QVERIFY(QTest::qWaitFor([&] { return delegate.lines.contains(u"CALL 8 STATUS RINGING"_s); }, deadlineMs));

    // A peer of our own on the same bus.
    QDBusConnection peer = m_bus.connect(u"peer"_s);
    // Asynchronous: the transport answers from this very thread.
    QDBusPendingCall pending = notifyFrom(peer, u"CALL 9 STATUS RINGING"_s);
    QVERIFY(QTest::qWaitFor([&] { return pending.isFinished(); }, deadlineMs));
    QVERIFY(pending.isError());
    QCOMPARE(pending.error().name(), QString::fromUtf16(SkypeDBus::accessDenied));
    QDBusConnection::disconnectFromBus(peer.name());

    QVERIFY(!delegate.lines.contains(u"CALL 7 STATUS RINGING"_s));
    QVERIFY(!delegate.lines.contains(u"CALL 9 STATUS RINGING"_s));
    // The owner has not changed: refused at once, the bus never asked.
    QCOMPARE(transport.ownerQueryCount(), 0);
    // The simulator checks the refusal of its own spoof too.
    QVERIFY(m_simulator.state() != QProcess::NotRunning);
}

void tst_SkypeDBusTransport::notifyRightAfterTheStart()
{
    const QString skypeService = QString::fromUtf16(SkypeDBus::service);
    QDBusConnection skype = m_bus.connect(u"early-skype"_s);
    QDBusConnection stranger = m_bus.connect(u"early-stranger"_s);
    const auto leave = qScopeGuard([&] {
        QDBusConnection::disconnectFromBus(skype.name());
        QDBusConnection::disconnectFromBus(stranger.name());
    });
    QVERIFY(skype.interface()->registerService(skypeService).isValid());
    SkypeDBusTransport transport(m_connection);
    // Perhaps before the transport has heard who owns the name: held until
    // it has, then judged.
    QDBusPendingCall fromSkype = notifyFrom(skype, u"USERSTATUS ONLINE"_s);
    QDBusPendingCall fromStranger = notifyFrom(stranger, u"USERSTATUS ONLINE"_s);
    QVERIFY(QTest::qWaitFor([&] { return fromSkype.isFinished() && fromStranger.isFinished(); }, deadlineMs));
    QVERIFY2(!fromSkype.isError(), qPrintable(fromSkype.error().message()));
    QCOMPARE(fromStranger.error().name(), QString::fromUtf16(SkypeDBus::accessDenied));
    QCOMPARE(transport.takenNotifyCount(), 1);
    QCOMPARE(transport.ownerQueryCount(), 0);
}

void tst_SkypeDBusTransport::notifyDuringOwnerChange()
{
    SkypeDBusTransport transport(m_connection);
    const QString skypeService = QString::fromUtf16(SkypeDBus::service);
    QDBusConnection first = m_bus.connect(u"first-skype"_s);
    QDBusConnection second = m_bus.connect(u"second-skype"_s);
    // The name goes with the connections, whatever the outcome.
    const auto leave = qScopeGuard([&] {
        QDBusConnection::disconnectFromBus(first.name());
        QDBusConnection::disconnectFromBus(second.name());
    });
    const auto answered = [](QDBusPendingCall call) {
        return QTest::qWaitFor([&] { return call.isFinished(); }, deadlineMs);
    };
    // Once a Notify is answered, the transport follows the owner.
    QVERIFY(answered(notifyFrom(second, u"USERSTATUS ONLINE"_s)));
    QVERIFY(first.interface()->registerService(skypeService).isValid());
    // Taken once the news of the new owner has come.
    QVERIFY(QTest::qWaitFor([&] {
        QDBusPendingCall call = notifyFrom(first, u"USERSTATUS ONLINE"_s);
        return answered(call) && !call.isError();
    }, deadlineMs));
    // Soon after an owner change, an unknown sender is not refused blindly:
    // the bus is asked first.
    const int before = transport.ownerQueryCount();
    QDBusPendingCall unknown = notifyFrom(second, u"CALL 1 STATUS RINGING"_s);
    QVERIFY(answered(unknown));
    QCOMPARE(unknown.error().name(), QString::fromUtf16(SkypeDBus::accessDenied));
    QCOMPARE(transport.ownerQueryCount(), before + 1);

    // A Notify the second peer sent before it owned the name is refused,
    // however late the news of the change comes; the next one is taken.
    QDBusPendingCall early = notifyFrom(second, u"CALL 1 STATUS RINGING"_s);
    QVERIFY(first.interface()->unregisterService(skypeService).isValid());
    QVERIFY(second.interface()->registerService(skypeService).isValid());
    QDBusPendingCall late = notifyFrom(second, u"CALL 2 STATUS RINGING"_s);
    QVERIFY(QTest::qWaitFor([&] { return early.isFinished() && late.isFinished(); }, deadlineMs));
    QVERIFY(early.isError());
    QCOMPARE(early.error().name(), QString::fromUtf16(SkypeDBus::accessDenied));
    QVERIFY2(!late.isError(), qPrintable(late.error().message()));

    // A flood from a stranger while the change is fresh: one question to the
    // bus at a time, at most 64 calls held, the rest refused at once.
    const int queries = transport.ownerQueryCount();
    QList<QDBusPendingCall> flood;
    for (int i = 0; i < 200; ++i)
        flood << notifyFrom(first, u"CALL 3 STATUS RINGING"_s);
    QVERIFY(QTest::qWaitFor([&] {
        return std::all_of(flood.cbegin(), flood.cend(), [](const QDBusPendingCall &c) { return c.isFinished(); });
    }, deadlineMs));
    for (const QDBusPendingCall &call : std::as_const(flood))
        QCOMPARE(call.error().name(), QString::fromUtf16(SkypeDBus::accessDenied));
    QVERIFY2(transport.ownerQueryCount() - queries < 200 / 4, QByteArray::number(transport.ownerQueryCount()).constData());

}

void tst_SkypeDBusTransport::disconnectStopsDelivery()
{
    QVERIFY(startSimulator(u"attach\n<- CALL 1 STATUS RINGING\nexpect PING\n<- CALL 2 STATUS RINGING\n"
                           "<- CALL 3 STATUS RINGING\n"_s));
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    transport.connect();
    QVERIFY(QTest::qWaitFor([&] { return delegate.lines.contains(u"CALL 1 STATUS RINGING"_s); }, deadlineMs));
    transport.disconnect();
    QCOMPARE(transport.sendSkypeCommand(u"PING"_s), std::optional<QString>(u"PONG"_s));
    QCOMPARE(waitForSimulator(), 0);
    // Whatever came in meanwhile has been through the event loop.
    QTest::qWait(0);
    QVERIFY(!delegate.lines.contains(u"CALL 2 STATUS RINGING"_s));
    QVERIFY(!delegate.lines.contains(u"CALL 3 STATUS RINGING"_s));
}

void tst_SkypeDBusTransport::restartedSkypeIsAttachedAgain()
{
    QVERIFY(startSimulator(u"attach\n<- CALL 1 STATUS RINGING\nquit\npause 500\nstart\nattach\n"
                           "<- CALL 2 STATUS RINGING\n"_s));
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    transport.connect();
    QCOMPARE(waitForSimulator(), 0);
    QVERIFY(QTest::qWaitFor([&] { return delegate.lines.contains(u"CALL 2 STATUS RINGING"_s); }, deadlineMs));
    // The simulator's exit is the second disappearance.
    QVERIFY(QTest::qWaitFor([&] { return delegate.count(u"unavailable"_s) == 2; }, deadlineMs));
    const QStringList attachAndAvailability = delegate.events.filter(QRegularExpression(u"^(attach|available|unavailable)"_s));
    QCOMPARE(attachAndAvailability,
             (QStringList{u"attach 1"_s, u"unavailable"_s, u"available"_s, u"attach 1"_s, u"unavailable"_s}));
}

void tst_SkypeDBusTransport::commandWithoutSkypeGivesNothing()
{
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    QCOMPARE(transport.sendSkypeCommand(u"GET CALL 1 TYPE"_s), std::nullopt);
    transport.connect();
    QVERIFY(QTest::qWaitFor([&] { return delegate.events.contains(u"attach 0"_s); }, deadlineMs));
    QVERIFY(delegate.lines.isEmpty());
}

void tst_SkypeDBusTransport::simulatorFailsUnmetExpectations_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("credulousClient");
    QTest::newRow("command never sent") << u"expect GET CALL 1 TYPE\n"_s << false;
    QTest::newRow("nobody attaches") << u"<- CALL 1 STATUS RINGING\n"_s << false;
    QTest::newRow("spoofed Notify accepted") << u"attach\nspoof CALL 1 STATUS RINGING\n"_s << true;
}

void tst_SkypeDBusTransport::simulatorFailsUnmetExpectations()
{
    QFETCH(QString, scenario);
    QFETCH(bool, credulousClient);
    QVERIFY(startSimulator(scenario, {u"--expect-timeout"_s, u"500"_s}));
    CredulousClient client;
    if (credulousClient) {
        QVERIFY(m_connection.registerObject(QString::fromUtf16(SkypeDBus::clientPath), &client,
                                            QDBusConnection::ExportAllSlots));
        for (const QString &command : {u"NAME Credulous"_s, u"PROTOCOL 5"_s}) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QString::fromUtf16(SkypeDBus::service), QString::fromUtf16(SkypeDBus::skypePath),
                QString::fromUtf16(SkypeDBus::skypeInterface), QString::fromUtf16(SkypeDBus::invokeMethod));
            call << command;
            QCOMPARE(m_connection.call(call, QDBus::Block, deadlineMs).type(), QDBusMessage::ReplyMessage);
        }
    }
    QCOMPARE(waitForSimulator(), 1);
    if (credulousClient) {
        QVERIFY(client.lines.contains(u"CALL 1 STATUS RINGING"_s));
        m_connection.unregisterObject(QString::fromUtf16(SkypeDBus::clientPath));
    }
}

QTEST_GUILESS_MAIN(tst_SkypeDBusTransport)
#include "tst_SkypeDBusTransport.moc"
