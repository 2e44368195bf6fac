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
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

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
        // It stays set while onLine runs, so a line delivered during a command sent from there
        // finds it true and sets nested for good.
        m_inside = true;
        lines << line;
        events << u"line "_s + line;
        // The line is recorded before the callback, so replies that the callback's own commands
        // bring in are listed after the line that asked for them.
        if (onLine)
            onLine(line);
        m_inside = false;
    }
    void skypeBecameAvailable(const QVariant &) override { events << u"available"_s; }
    void skypeBecameUnavailable(const QVariant &) override { events << u"unavailable"_s; }

    // One list for attach codes, availability and lines, so that their order relative to each
    // other can be compared. The list lines holds the notifications alone, without the "line "
    // prefix.
    QStringList events;
    QStringList lines;
    bool nested = false;
    std::function<void(const QString &)> onLine;

    // Counts whole entries, not prefixes: "attach 1" does not match "attach 10".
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
    // The slot raises no D-Bus error, so Qt answers the caller with an ordinary reply, whoever the
    // caller is.
    void Notify(const QString &line) { lines << line; }
};

} // namespace

// Runs scripted Skype scenarios in a separate simulator process and compares what the transport
// hands to a RecordingDelegate with the script. startSimulator() writes the script and waits for
// the service name, the test then drives a transport on m_connection, and waitForSimulator() turns
// the process's end into a number. Transport and test share one thread, so waits have to spin the
// event loop or the transport cannot answer the simulator. init() and cleanup() bracket each test
// with a new connection and a bus without Skype.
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
    void notificationsInOrderWithGetRepliesHandedOn();
    void spoofedNotifyIsRefused();
    void disconnectStopsDelivery();
    void restartedSkypeIsAttachedAgain();
    void commandWithoutSkypeGivesNothing();
    void simulatorFailsUnmetExpectations_data();
    void simulatorFailsUnmetExpectations();

private:
    bool startSimulator(const QString &scenario, const QStringList &extraArguments = {});
    int waitForSimulator();

    PrivateBus m_bus;
    QTemporaryDir m_dir;
    QProcess m_simulator;
    // Only ever grows, so no two tests or data rows share a connection name. Qt keeps connections
    // by name.
    int m_connectionCount = 0;
    // QDBusConnection has no default constructor; init() replaces this placeholder before each
    // test.
    QDBusConnection m_connection{QString()};
};

void tst_SkypeDBusTransport::initTestCase()
{
    // Holds the path of the program that startSimulator() runs. A failure here makes Qt Test skip
    // all the test functions.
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

// Also runs after a failed test, when a script may still be in the middle of a pause.
void tst_SkypeDBusTransport::cleanup()
{
    if (m_simulator.state() != QProcess::NotRunning) {
        m_simulator.terminate();
        m_simulator.waitForFinished(5000);
    }
    // Waits for the name to lose its owner, since the next test may build its transport on the
    // assumption that no Skype is there.
    QVERIFY(m_bus.waitForName(QString::fromUtf16(SkypeDBus::service), false));
    // The transports are locals of the tests, so they are gone before their connection is closed.
    QDBusConnection::disconnectFromBus(m_connection.name());
}

// Returns true only when the process runs and the service name is on the bus, so a transport made
// afterwards finds Skype at once. The default scale of 0.01 turns 100000 scenario milliseconds
// into one real second.
bool tst_SkypeDBusTransport::startSimulator(const QString &scenario, const QStringList &extraArguments)
{
    // The previous test's simulator may have ended without the bus having
    // noticed yet; a new one could not take the name, and the test would talk
    // to the one that is going away.
    if (!m_bus.waitForName(QString::fromUtf16(SkypeDBus::service), false))
        return false;
    // The name has no row tag, so the rows of one test write the same file in turn. cleanup() has
    // ended the previous row's simulator by then.
    const QString file = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + u".txt"_s);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.write(scenario.toUtf8());
    // Flushes the script to disk before the child process opens it.
    out.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the child's session bus at the private one, so it does not claim the Skype name on
    // the desktop's own bus.
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus.address());
    m_simulator.setProcessEnvironment(env);
    m_simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_simulator.setStandardOutputFile(QProcess::nullDevice());
    // Extra arguments follow the defaults, and tests repeat an option to override it:
    // attachResponse() passes a second --scale, and simulatorFailsUnmetExpectations() a second
    // --expect-timeout.
    m_simulator.start(qEnvironmentVariable("SKYPE_SIMULATOR"),
                      QStringList{u"--scale"_s, u"0.01"_s, u"--expect-timeout"_s, u"5000"_s} + extraArguments
                          + QStringList{file});
    return m_simulator.waitForStarted(5000) && m_bus.waitForName(QString::fromUtf16(SkypeDBus::service));
}

// Gives the exit code, or -1 if the simulator crashed or still runs after 15 seconds. Waiting with
// qWaitFor keeps the event loop going, so the transport in this thread goes on serving the script
// until it ends.
int tst_SkypeDBusTransport::waitForSimulator()
{
    if (!QTest::qWaitFor([this] { return m_simulator.state() == QProcess::NotRunning; }, 15000))
        return -1;
    return m_simulator.exitStatus() == QProcess::NormalExit ? m_simulator.exitCode() : -1;
}

void tst_SkypeDBusTransport::runningAndAvailable()
{
    // Made before the simulator starts, so the later checks show that it notices a Skype that
    // appears after it. connect() is left out on purpose of the scenario: neither check needs an
    // attachment.
    SkypeDBusTransport transport(m_connection);
    QVERIFY(transport.isExported());
    QVERIFY(!transport.isSkypeRunning());
    QVERIFY(!transport.isSkypeAvailable());

    // The pause keeps the simulator on the bus for about a second, long enough for the two checks.
    QVERIFY(startSimulator(u"pause 100000\n"_s));
    QVERIFY(transport.isSkypeRunning());
    // Before NAME Skype answers "ERROR 68": a reply all the same.
    QVERIFY(transport.isSkypeAvailable());
}

// The expected codes are 1 for accepted, 0 for refused or timed out, and 2 for nobody logged in or
// an error other than 68.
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
    // Text after the number must not change the result: still 0, as for the bare "ERROR 68".
    QTest::newRow("refused, with text") << u"name-reply ERROR 68 Connection refused\nexpect NAME Corvane-Skype-Monitor\n"_s
                                        << 60000 << 0;
    QTest::newRow("nobody logged in") << u"name-reply CONNSTATUS OFFLINE\nexpect NAME Corvane-Skype-Monitor\n"_s
                                      << 60000 << 2;
    // Starts with the same digit as 68 but gives 2, so the error number has to be read whole.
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
    // Waits up to Qt Test's default of five seconds, well beyond the 300 ms of the timeout row.
    QVERIFY(QTest::qWaitFor([&] { return delegate.events.contains(u"attach "_s + QString::number(expected)); }));
    // Adding up all three codes shows that exactly one answer came, and that no second one with
    // another code went with it.
    QCOMPARE(delegate.count(u"attach 1"_s) + delegate.count(u"attach 0"_s) + delegate.count(u"attach 2"_s), 1);
    // Only the timeout row has both 0 and a short timeout. Its simulator still sits in a 300
    // second delay, so waiting for it would give -1; cleanup() terminates it instead.
    if (expected != 0 || attachTimeoutMs > 1000)
        QCOMPARE(waitForSimulator(), 0);
}

void tst_SkypeDBusTransport::attachDoesNotBlockTheEventLoop()
{
    // The user takes a while to answer Skype's prompt.
    QVERIFY(startSimulator(u"name-delay 150000\nattach\n"_s));
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    bool timerRan = false;
    // A zero timer fires only once the event loop runs, so it shows that control came back while
    // NAME was unanswered. The delay of 150000 is 1.5 real seconds.
    QTimer::singleShot(0, [&] { timerRan = true; });
    transport.connect();
    // No answer may be delivered from inside connect() itself.
    QVERIFY(delegate.events.isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return timerRan; }));
    QVERIFY(!delegate.events.contains(u"attach 1"_s));
    // Commands still go through while NAME waits.
    QVERIFY(transport.isSkypeAvailable());
    // The limit leaves ample room for the 1.5 second delay.
    QVERIFY2(QTest::qWaitFor([&] { return delegate.events.contains(u"attach 1"_s); }, 10000),
             qPrintable(delegate.events.join(u" | "_s)));
    QCOMPARE(waitForSimulator(), 0);
}

void tst_SkypeDBusTransport::notificationsInOrderWithGetRepliesHandedOn()
{
    // "expect" holds the script until the second GET has come, so FINISHED cannot overtake the
    // handler. "pause 2000" is two seconds of scenario time, hence two DURATION lines, but only 20
    // ms of real time.
    QVERIFY(startSimulator(u"attach\n"
                           "answer CALL 5 TYPE INCOMING_PSTN\n"
                           "answer CALL 5 PSTN_NUMBER +15555550100\n"
                           "<- CALL 5 STATUS RINGING\n"
                           "<- CALL 5 STATUS INPROGRESS\n"
                           "<- USER bob ONLINESTATUS ONLINE\n"
                           "expect GET CALL 5 PSTN_NUMBER\n"
                           "pause 2000\n"
                           "<- CALL 5 STATUS FINISHED\n"_s));
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    QStringList replies;
    // Handed-on replies come through this callback too. Reacting to RINGING alone keeps them from
    // setting off further GETs.
    delegate.onLine = [&](const QString &line) {
        if (line != u"CALL 5 STATUS RINGING"_s)
            return;
        // As the tracker does: GETs inside the handling of the line, the
        // later Notify calls arriving meanwhile.
        replies << transport.sendSkypeCommand(u"GET CALL 5 TYPE"_s).value_or(u"<none>"_s);
        // Sent in lower case, yet the script's upper-case "expect" and "answer" must match it, and
        // the reply comes back in upper case.
        replies << transport.sendSkypeCommand(u"get call 5 pstn_number"_s).value_or(u"<none>"_s);
        replies << transport.sendSkypeCommand(u"PING"_s).value_or(u"<none>"_s);
        // The script has no answer for call 99, so this gets the error reply.
        replies << transport.sendSkypeCommand(u"GET CALL 99 TYPE"_s).value_or(u"<none>"_s);
    };
    transport.connect();
    QVERIFY(QTest::qWaitFor([&] { return delegate.lines.contains(u"CALL 5 STATUS FINISHED"_s); }));
    QCOMPARE(replies, (QStringList{u"CALL 5 TYPE INCOMING_PSTN"_s, u"CALL 5 PSTN_NUMBER +15555550100"_s, u"PONG"_s,
                                   u"ERROR 71 Invalid call id"_s}));
    QVERIFY(!delegate.nested);
    // The first three lines are not in the script; the simulator sends them by itself. INPROGRESS
    // and the USER line have to wait until the RINGING handler has returned, and both replies go
    // ahead of them.
    const QStringList expected = {
        u"CONNSTATUS ONLINE"_s,
        u"USERSTATUS ONLINE"_s,
        u"CALL 5 CONF_ID 0"_s,
        u"CALL 5 STATUS RINGING"_s,
        // Replies of GET CALL come as notifications, right after the line
        // whose handling asked; PING's and the error are not handed on.
        u"CALL 5 TYPE INCOMING_PSTN"_s,
        u"CALL 5 PSTN_NUMBER +15555550100"_s,
        u"CALL 5 STATUS INPROGRESS"_s,
        u"USER bob ONLINESTATUS ONLINE"_s,
    };
    // Only the head is compared, as DURATION lines follow it; they are counted separately below.
    QCOMPARE(delegate.lines.mid(0, expected.size()), expected);
    QCOMPARE(delegate.lines.last(), u"CALL 5 STATUS FINISHED"_s);
    // One DURATION a second of scenario time while in progress.
    QCOMPARE(delegate.lines.filter(u"CALL 5 DURATION"_s).size(), 2);
    QCOMPARE(waitForSimulator(), 0);
}

void tst_SkypeDBusTransport::spoofedNotifyIsRefused()
{
    // CALL 8 is a genuine line scripted after the spoof, so its arrival marks a point by which
    // CALL 7 would have shown up.
    QVERIFY(startSimulator(u"attach\nspoof CALL 7 STATUS RINGING\n<- CALL 8 STATUS RINGING\npause 100000\n"_s));
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    transport.connect();
    QVERIFY(QTest::qWaitFor([&] { return delegate.lines.contains(u"CALL 8 STATUS RINGING"_s); }));

    // A peer of our own on the same bus.
    QDBusConnection peer = m_bus.connect(u"peer"_s);
    // Addressed to the connection's unique bus name, because the client side owns no well-known
    // one here.
    QDBusMessage call = QDBusMessage::createMethodCall(m_connection.baseService(),
                                                       QString::fromUtf16(SkypeDBus::clientPath),
                                                       QString::fromUtf16(SkypeDBus::clientInterface),
                                                       QString::fromUtf16(SkypeDBus::notifyMethod));
    call << u"CALL 9 STATUS RINGING"_s;
    // Asynchronous: the transport answers from this very thread.
    QDBusPendingCall pending = peer.asyncCall(call, 5000);
    // The limit outlasts the call's own 5 seconds. A call left unanswered thus finishes with a
    // different error, which the comparison of names below tells apart from a refusal.
    QVERIFY(QTest::qWaitFor([&] { return pending.isFinished(); }, 10000));
    QVERIFY(pending.isError());
    QCOMPARE(pending.error().name(), QString::fromUtf16(SkypeDBus::accessDenied));
    QDBusConnection::disconnectFromBus(peer.name());

    // Lets queued events run, so that a line accepted but handed on later would still be seen.
    QTest::qWait(0);
    QVERIFY(!delegate.lines.contains(u"CALL 7 STATUS RINGING"_s));
    QVERIFY(!delegate.lines.contains(u"CALL 9 STATUS RINGING"_s));
    // The simulator checks the refusal of its own spoof too.
    QVERIFY(m_simulator.state() != QProcess::NotRunning);
}

void tst_SkypeDBusTransport::disconnectStopsDelivery()
{
    // "expect PING" holds back calls 2 and 3 until the test has disconnected.
    QVERIFY(startSimulator(u"attach\n<- CALL 1 STATUS RINGING\nexpect PING\n<- CALL 2 STATUS RINGING\n"
                           "<- CALL 3 STATUS RINGING\n"_s));
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    transport.connect();
    QVERIFY(QTest::qWaitFor([&] { return delegate.lines.contains(u"CALL 1 STATUS RINGING"_s); }));
    transport.disconnect();
    // Commands still work after disconnect(); this one also releases the rest of the script.
    QCOMPARE(transport.sendSkypeCommand(u"PING"_s), std::optional<QString>(u"PONG"_s));
    // Exit code 0 means the script ran to its end, so calls 2 and 3 really were sent.
    QCOMPARE(waitForSimulator(), 0);
    QTest::qWait(50);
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
    // The test calls connect() once. The transport has to see Skype leave and return during this
    // wait, and attach again by itself.
    QCOMPARE(waitForSimulator(), 0);
    QVERIFY(QTest::qWaitFor([&] { return delegate.lines.contains(u"CALL 2 STATUS RINGING"_s); }));
    // The simulator's exit is the second disappearance.
    QVERIFY(QTest::qWaitFor([&] { return delegate.count(u"unavailable"_s) == 2; }));
    // Drops the notification lines, whose place among these events is not at issue here.
    const QStringList attachAndAvailability = delegate.events.filter(QRegularExpression(u"^(attach|available|unavailable)"_s));
    // There is no "available" at the start, since Skype was already running when the transport was
    // made. On return it comes before the new attach answer.
    QCOMPARE(attachAndAvailability,
             (QStringList{u"attach 1"_s, u"unavailable"_s, u"available"_s, u"attach 1"_s, u"unavailable"_s}));
}

void tst_SkypeDBusTransport::commandWithoutSkypeGivesNothing()
{
    RecordingDelegate delegate;
    SkypeDBusTransport transport(m_connection);
    transport.setSkypeDelegate(&delegate);
    // Without a simulator there is no reply at all, which differs from an error reply: that would
    // be a string.
    QCOMPARE(transport.sendSkypeCommand(u"GET CALL 1 TYPE"_s), std::nullopt);
    transport.connect();
    // An attempt to attach must still end in an answer, here the same code as a refusal.
    QVERIFY(QTest::qWaitFor([&] { return delegate.events.contains(u"attach 0"_s); }));
    QVERIFY(delegate.lines.isEmpty());
}

// These rows test the simulator itself: each script must make it fail, or the exit codes checked
// by the other tests would prove nothing.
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
    // Shortens the wait for the missing command or client to half a second, well inside the 15
    // seconds of waitForSimulator().
    QVERIFY(startSimulator(scenario, {u"--expect-timeout"_s, u"500"_s}));
    CredulousClient client;
    if (credulousClient) {
        QVERIFY(m_connection.registerObject(QString::fromUtf16(SkypeDBus::clientPath), &client,
                                            QDBusConnection::ExportAllSlots));
        // Attaches by hand with the two commands the transport is expected to send, in the same
        // order, so the script gets past "attach" to the spoof.
        for (const QString &command : {u"NAME Credulous"_s, u"PROTOCOL 5"_s}) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QString::fromUtf16(SkypeDBus::service), QString::fromUtf16(SkypeDBus::skypePath),
                QString::fromUtf16(SkypeDBus::skypeInterface), QString::fromUtf16(SkypeDBus::invokeMethod));
            call << command;
            // Blocking is fine here, as the reply comes from another process and not from this
            // thread.
            QCOMPARE(m_connection.call(call, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
        }
    }
    // 1 is the simulator's own verdict; a crash or a hang would give -1. Notify reaches the client
    // while this wait spins the event loop.
    QCOMPARE(waitForSimulator(), 1);
    if (credulousClient) {
        // Shows that the run failed because the spoof was taken, and not because it never arrived.
        QVERIFY(client.lines.contains(u"CALL 1 STATUS RINGING"_s));
        m_connection.unregisterObject(QString::fromUtf16(SkypeDBus::clientPath));
    }
}

QTEST_GUILESS_MAIN(tst_SkypeDBusTransport)
#include "tst_SkypeDBusTransport.moc"
