// SPDX-License-Identifier: MIT
// The ModemManager source against modem-simulator on a private bus standing
// in for the system bus.
#include "ModemManagerSource.h"
#include "PrivateBus.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// What a source reported, one line per report, calls named by their number.
class Recorder : public QObject
{
public:
    // Connects with itself as context, so the connections end with the recorder. The tests create
    // it after the source and before start(): that way no early line is lost, and it is destroyed
    // ahead of the source, which then cannot write to a list that is gone.
    explicit Recorder(CallSource &source)
    {
        connect(&source, &CallSource::incoming, this,
                [this](const QString &id, const QString &number, const QString &name, const QString &device) {
                    const QString label = number.isEmpty() ? u"?"_s : number;
                    // The later signals bring just the id, so the label is stored now for their
                    // lines.
                    m_labels.insert(id, label);
                    events << u"ring "_s + label + (name.isEmpty() ? QString() : u" name "_s + name) + u" on "_s
                            + device;
                });
        connect(&source, &CallSource::outgoing, this,
            [this](const QString &id, const QString &number, const QString &, const QString &device) {
                const QString label = number.isEmpty() ? u"?"_s : number;
                m_labels.insert(id, label);
                events << u"dial "_s + label + u" on "_s + device;
            });
        connect(&source, &CallSource::answered, this, [this](const QString &id) { events << u"answer "_s + label(id); });
        connect(&source, &CallSource::ended, this, [this](const QString &id, CallModel::Outcome outcome) {
            events << u"end "_s + label(id) + u' ' + CallModel::outcomeId(outcome);
        });
        // One signal can drop several calls; each gets a line of its own, in the order of the
        // list.
        connect(&source, &CallSource::dropped, this, [this](const QStringList &ids) {
            for (const QString &id : ids)
                events << u"drop "_s + label(id);
        });
        connect(&source, &CallSource::message, this, [this](const QString &text) { events << u"log "_s + text; });
        connect(&source, &CallSource::stateChanged, this, [this](CallSource::State state) {
            events << u"state "_s + QString::fromLatin1(QMetaEnum::fromType<CallSource::State>().valueToKey(int(state)));
        });
    }
    // An id that neither a ring nor a dial announced gives "unknown call" and the id, so such a
    // line fails the comparison visibly instead of showing an empty label.
    QString label(const QString &id) const { return m_labels.value(id, u"unknown call "_s + id); }

    QStringList events;

private:
    // Call id to label. Entries stay after a call has ended, so a second end for the same call
    // would still show its number.
    QHash<QString, QString> m_labels;
};

// Modems that are there when the source comes are found through the listing
// or through their own InterfacesAdded, whichever reaches it first: the order
// of a run of such lines is not the source's to keep.
QStringList modemsFoundInAnyOrder(QStringList events)
{
    const auto isFound = [](const QString &event) { return event.startsWith(u"log Phone modem found: "_s); };
    for (auto run = events.begin(); run != events.end();) {
        const auto end = std::find_if_not(run, events.end(), isFound);
        // On a line of another kind, end equals run and nothing is sorted. For "state Waiting,
        // SIM7600 found, EC25 found, state Connected" the two middle lines change places and the
        // states stay where they are.
        std::sort(run, end);
        // The line at end is known not to be a find, so it is stepped over. At the end of the list
        // there is none to step over, and moving past events.end() would be undefined.
        run = end == events.end() ? end : std::next(end);
    }
    return events;
}

// Both lists in the failure message, one event a line.
#define COMPARE_EVENTS(actual, expected)                                                                           \
    QVERIFY2((actual) == (expected),                                                                               \
             qPrintable(u"got:\n  "_s + (actual).join(u"\n  "_s) + u"\nexpected:\n  "_s + (expected).join(u"\n  "_s)))

} // namespace

// Follows a simulated ModemManager from its start to its exit. In play() the simulator comes up
// first, then a source on a connection of its own, and what Recorder wrote down is compared with
// the expected lines. modemManagerStartsLater() turns that order round, noSystemBus() runs without
// a bus, and outcomeOf() checks a plain function that needs neither process nor source.
class tst_ModemManagerSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void scenario_data();
    void scenario();
    void numberAtTheFirstPoll();
    void outcomeOf_data();
    void outcomeOf();
    void modemManagerStartsLater();
    void noSystemBus();

private:
    // Plays a scenario to its end and compares what the source reported.
    void play(const QByteArray &steps, const QStringList &expected, int numberWaitMs);
    bool startSimulator(const QByteArray &scenario);
    QDBusConnection connection();

    // Outlives the simulator object, which is declared later and so destroyed earlier.
    PrivateBus m_bus;
    QTemporaryDir m_dir;
    QProcess m_simulator;
    // Raised by connection() and merely read by startSimulator(), which names its file after it.
    // As play() starts the simulator before it connects, a first scenario is scenario-0.txt with
    // connection source-1, and the next is scenario-1.txt with source-2.
    int m_connections = 0;
};

// A missing simulator path or bus is reported once here, since QTest skips the tests when this
// function fails.
void tst_ModemManagerSource::initTestCase()
{
    QVERIFY(!qEnvironmentVariableIsEmpty("MODEM_SIMULATOR"));
    QVERIFY(m_bus.start());
    QVERIFY(m_dir.isValid());
    PrivateBus::endWithTest(m_simulator);
}

// Runs after each row too. The kill matters when a check failed in mid-scenario: the test function
// returned at that point, with the simulator still playing.
void tst_ModemManagerSource::cleanup()
{
    if (m_simulator.state() != QProcess::NotRunning) {
        m_simulator.kill();
        m_simulator.waitForFinished(5000);
    }
    // Passes at once if the name is already gone. Without it the next startSimulator() could take
    // the old process's name for the new one's.
    QVERIFY(m_bus.waitForName(u"org.freedesktop.ModemManager1"_s, false));
}

// Hands out a connection under a new name each time, so a source does not share one with the
// source of an earlier row.
QDBusConnection tst_ModemManagerSource::connection()
{
    return m_bus.connect(u"source-"_s + QString::number(++m_connections));
}

// Puts the steps in a file and starts the simulator with it. True means that the process runs and
// owns the ModemManager name; a short write, a failed start or a name that does not appear in time
// gives false, which the callers check with QVERIFY.
bool tst_ModemManagerSource::startSimulator(const QByteArray &scenario)
{
    const QString file = m_dir.filePath(u"scenario-"_s + QString::number(m_connections) + u".txt"_s);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(scenario) != scenario.size())
        return false;
    // The steps must be on disk before the other process opens the file.
    out.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This is for the child alone: the source gets its connection passed in and does not read the
    // variable in these tests.
    env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, m_bus.address());
    m_simulator.setProcessEnvironment(env);
    m_simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_simulator.setStandardOutputFile(QProcess::nullDevice());
    m_simulator.start(qEnvironmentVariable("MODEM_SIMULATOR"), {u"--attach-timeout"_s, u"20000"_s, file});
    return m_simulator.waitForStarted(10000) && m_bus.waitForName(u"org.freedesktop.ModemManager1"_s);
}

void tst_ModemManagerSource::scenario_data()
{
    QTest::addColumn<QByteArray>("steps");
    QTest::addColumn<QStringList>("expected");

    // The modem is logged before the state turns Connected. Rows that begin with the steps in
    // modem begin with these lines.
    const QStringList connected{u"state Waiting"_s, u"log Phone modem found: EC25."_s, u"state Connected"_s};
    const QByteArray modem = "modem m0 EC25\nattach\n";
    // The simulator leaves the bus at the end of each scenario. An attach
    // after a ring waits for the source to read the call, where a slow
    // read would otherwise meet the steps after it (or the simulator gone).
    const QStringList leaves{u"log Phone modem gone: EC25."_s, u"log ModemManager went away; waiting for it."_s,
                             u"state Waiting"_s};

    // The call appears without a number and gets one 100 ms later, inside the 300 ms that
    // scenario() allows. The source holds the ring back until then, so a single ring line is
    // expected, with the number and with no "?" before it.
    QTest::newRow("answered, the number just after the ring") << modem
            + "ring c1 m0 -\nattach\npause 100\nnumber c1 +15555550100\npause 50\nstate c1 active\npause 50\n"
              "state c1 terminated\ndelete c1\n"
                                                              << connected
            + QStringList { u"ring +15555550100 on Phone"_s, u"answer +15555550100"_s, u"end +15555550100 answered"_s }
            + leaves;
    // The call ends without having been active, which makes it missed.
    QTest::newRow("missed") << modem + "ring c1 m0 +4930123456\nattach\npause 50\nstate c1 terminated\n"
                            << connected + QStringList { u"ring +4930123456 on Phone"_s, u"end +4930123456 missed"_s }
            + leaves;
    // The wait for a number is 300 ms here.
    QTest::newRow("number withheld") << modem + "ring c1 m0 -\nattach\npause 600\nstate c1 terminated\n"
                                     << connected + QStringList { u"ring ? on Phone"_s, u"end ? missed"_s } + leaves;
    // The call ends while the source still waits for its number. The wait must be cut short and
    // the ring reported before the end, or the end would belong to a call that was not announced.
    QTest::newRow("a ring too short for its number")
        << modem + "ring c1 m0 -\nstate c1 terminated\npause 100\n"
        << connected + QStringList { u"ring ? on Phone"_s, u"end ? missed"_s } + leaves;
    // Signals and the answer to a read can reach the source in either order:
    // the answer, older here, must not undo the answer of the call.
    QTest::newRow("the read of a call overtaken by its answer")
        << modem + "overtake active\nring c1 m0 +15555550120\nattach\npause 100\nstate c1 terminated\n"
        << connected
            + QStringList { u"ring +15555550120 on Phone"_s, u"answer +15555550120"_s, u"end +15555550120 answered"_s }
            + leaves;
    // The read then fails: what the signals said is all there is.
    QTest::newRow("rang and deleted before it could be read")
        << modem + "ring c1 m0 +15555550121\nstate c1 terminated\ndelete c1\npause 100\n"
        << connected + QStringList { u"ring ? on Phone"_s, u"end ? missed"_s } + leaves;
    // Ringing at the other side gives no line of its own: the call is reported as dialled,
    // answered and ended.
    QTest::newRow("outgoing call") << modem
            + "outgoing c1 m0 +15555550100\npause 20\nstate c1 ringing-out\npause 20\nstate c1 active\n"
              "pause 20\nstate c1 terminated\n"
                                   << connected
            + QStringList { u"dial +15555550100 on Phone"_s, u"answer +15555550100"_s, u"end +15555550100 answered"_s }
            + leaves;
    // The outcome comes from the last StateReason.
    QTest::newRow("outgoing call, the other side busy")
        << modem
            + "outgoing c1 m0 +15555550112\nattach\npause 20\nstate c1 ringing-out\npause 20\n"
              "state c1 terminated refused-or-busy\n"
        << connected + QStringList { u"dial +15555550112 on Phone"_s, u"end +15555550112 busy"_s } + leaves;
    // The same reason as in the row above, but the call is incoming, so the outcome is refused
    // instead of busy.
    QTest::newRow("incoming call declined")
        << modem + "ring c1 m0 +15555550113\nattach\npause 20\nstate c1 terminated refused-or-busy\n"
        << connected + QStringList { u"ring +15555550113 on Phone"_s, u"end +15555550113 refused"_s } + leaves;
    // The call was active before the source came. It is still reported as a ring and then an
    // answer, so a listener sees the same sequence as for a call followed from its beginning.
    QTest::newRow("active call taken over at start")
        << "modem m0 EC25\nring c1 m0 +15555550101\nstate c1 active\nattach\npause 50\nstate c1 terminated\n"_ba
        << connected
            + QStringList { u"ring +15555550101 on Phone"_s, u"answer +15555550101"_s, u"end +15555550101 answered"_s }
            + leaves;
    // The call already rings when the source arrives, so it is found without a signal for its
    // beginning; its answer and end then come as signals.
    QTest::newRow("ringing call taken over at start")
        << "modem m0 EC25\nring c1 m0 +15555550102\nattach\npause 50\nstate c1 active\npause 50\n"
           "state c1 terminated\n"_ba
        << connected
            + QStringList { u"ring +15555550102 on Phone"_s, u"answer +15555550102"_s, u"end +15555550102 answered"_s }
            + leaves;
    // Holding a call gives no line, and neither does its return: c1 becomes active twice but is
    // answered once. The calls end in their own order, c2 before c1.
    QTest::newRow("call waiting, then held") << modem
            + "ring c1 m0 +15555550103\nattach\npause 20\nstate c1 active\npause 20\n"
              "waiting c2 m0 +15555550104\nattach\n"
              "pause 20\nstate c1 held\nstate c2 active\npause 20\nstate c2 terminated\nstate c1 active\n"
              "pause 20\nstate c1 terminated\n"
                                             << connected
            + QStringList { u"ring +15555550103 on Phone"_s, u"answer +15555550103"_s, u"ring +15555550104 on Phone"_s,
                  u"answer +15555550104"_s, u"end +15555550104 answered"_s, u"end +15555550103 answered"_s }
            + leaves;
    // Deleting the call ends it although no terminated state came. It had been active, so the
    // outcome is answered.
    QTest::newRow("deleted without terminating")
        << modem + "ring c1 m0 +15555550105\nattach\npause 20\nstate c1 active\npause 20\ndelete c1\n"
        << connected
            + QStringList { u"ring +15555550105 on Phone"_s, u"answer +15555550105"_s, u"end +15555550105 answered"_s }
            + leaves;
    // Removing m1 takes its call along: c2 is dropped, not ended, and that line comes after the
    // one for the modem. The call on m0 goes on and ends normally.
    QTest::newRow("two modems, one removed mid-call")
        << "modem m0 EC25\nmodem m1 SIM7600\nattach\nring c1 m0 +15555550106\nattach\nring c2 m1 +15555550107\n"
           "attach\npause 20\nstate c1 active\nstate c2 active\npause 50\nremove-modem m1\npause 20\n"
           "state c1 terminated\n"_ba
        << QStringList { u"state Waiting"_s, u"log Phone modem found: EC25."_s, u"log Phone modem found: SIM7600."_s,
               u"state Connected"_s, u"ring +15555550106 on Phone"_s, u"ring +15555550107 on Phone"_s,
               u"answer +15555550106"_s, u"answer +15555550107"_s, u"log Phone modem gone: SIM7600."_s,
               u"drop +15555550107"_s, u"end +15555550106 answered"_s }
            + leaves;
    // A StateChanged sent by another client under the call's path.
    QTest::newRow("spoofed StateChanged") << modem
            + "ring c1 m0 +15555550108\nattach\npause 50\nspoof c1 terminated\nspoof c1 active\npause 50\n"
              "state c1 active\npause 50\nstate c1 terminated\n"
                                          << connected
            + QStringList { u"ring +15555550108 on Phone"_s, u"answer +15555550108"_s, u"end +15555550108 answered"_s }
            + leaves;
    // The call in progress at the quit gets neither an end nor a drop line; the modem's line and
    // the move to Waiting are all that is expected. After the restart the modem is found anew and
    // c2 is reported as a fresh call.
    QTest::newRow("ModemManager restarted mid-call") << modem
            + "ring c1 m0 +15555550109\nattach\npause 20\nstate c1 active\npause 50\nquit\npause 100\nstart\n"
              "attach\nring c2 m0 +15555550110\nattach\npause 20\nstate c2 terminated\n"
                                                     << connected
            + QStringList { u"ring +15555550109 on Phone"_s, u"answer +15555550109"_s, u"log Phone modem gone: EC25."_s,
                  u"log ModemManager went away; waiting for it."_s, u"state Waiting"_s,
                  u"log Phone modem found: EC25."_s, u"state Connected"_s, u"ring +15555550110 on Phone"_s,
                  u"end +15555550110 missed"_s }
            + leaves;
}

void tst_ModemManagerSource::scenario()
{
    QFETCH(QByteArray, steps);
    QFETCH(QStringList, expected);
    // The rows are timed around these 300 ms: a number that comes after 100 ms is in time, and a
    // pause of 600 ms outlasts the wait.
    play(steps, expected, 300);
}

// After a plain RING, ModemManager has the number only from its first
// AT+CLCC poll, 2.3 s after the call appears (as modem-simulator plays it):
// the source's own wait outlasts it.
void tst_ModemManagerSource::numberAtTheFirstPoll()
{
    // The pause of 2,600 ms leaves room for the number, which comes after 2,300 ms, before the
    // call ends. If the default wait were shorter than that, the ring would be reported as "ring ?
    // on Phone".
    play("modem m0 EC25\nattach\nring-plain c1 m0 +15555550112\nattach\npause 2600\nstate c1 terminated\n",
        { u"state Waiting"_s, u"log Phone modem found: EC25."_s, u"state Connected"_s,
            u"ring +15555550112 on Phone"_s, u"end +15555550112 missed"_s, u"log Phone modem gone: EC25."_s,
            u"log ModemManager went away; waiting for it."_s, u"state Waiting"_s },
        ModemManagerSource::defaultNumberWaitMs);
}

void tst_ModemManagerSource::play(const QByteArray &steps, const QStringList &expected, int numberWaitMs)
{
    // Returns once the name is on the bus; a source started earlier would first log that
    // ModemManager is not running.
    QVERIFY(startSimulator(steps));
    ModemManagerSource source(connection());
    // Set before start(), so that it already holds for a call found at the start.
    source.setNumberWait(numberWaitMs);
    Recorder recorder(source);
    source.start();
    // The event loop runs during this wait, so the source keeps up with the scenario. The minute
    // just bounds a simulator that hangs.
    QVERIFY(QTest::qWaitFor([&] { return m_simulator.state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(m_simulator.exitCode(), 0);
    // Whatever the simulator sent before leaving is on its way: wait for it.
    (void)QTest::qWaitFor([&] { return recorder.events.size() >= expected.size(); }, 10000);
    // Both lists go through the same sorting, so the expected modem lines can be written in either
    // order. Surplus lines fail here as well, as the wait before asks for at least the expected
    // number.
    COMPARE_EVENTS(modemsFoundInAnyOrder(recorder.events), modemsFoundInAnyOrder(expected));
    // Nothing is left behind: the simulator left the bus at the end.
    QVERIFY(QTest::qWaitFor([&] { return source.callCount() == 0; }, 10000));
    source.stop();
    // Checked directly after stop(), so the state has to be reported before that call returns.
    QCOMPARE(recorder.events.last(), u"state Disconnected"_s);
}

void tst_ModemManagerSource::outcomeOf_data()
{
    // MMCallDirection, whether the call was active, the last MMCallStateReason.
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("reason");
    // Outcomes travel as int, which QTest handles without a metatype; outcomeOf() turns them back.
    QTest::addColumn<int>("outcome");
    using CallModel::Outcome;
    constexpr int in = 1, out = 2;
    // unknown 0, outgoing-started 1, incoming-new 2, accepted 3, terminated 4,
    // refused-or-busy 5, error 6, audio-setup-failed 7, transferred 8, deflected 9.
    QTest::newRow("incoming, answered, hung up") << in << true << 4 << int(Outcome::Answered);
    // Once a call was answered the reason no longer counts: the same 7 makes an unanswered
    // outgoing call Failed further down.
    QTest::newRow("incoming, answered, audio failed") << in << true << 7 << int(Outcome::Answered);
    QTest::newRow("incoming, the caller hung up") << in << false << 4 << int(Outcome::Missed);
    // No reason at all counts the same as a caller who hung up.
    QTest::newRow("incoming, no reason") << in << false << 0 << int(Outcome::Missed);
    QTest::newRow("incoming, declined") << in << false << 5 << int(Outcome::Refused);
    QTest::newRow("incoming, deflected") << in << false << 9 << int(Outcome::Cancelled);
    QTest::newRow("incoming, transferred") << in << false << 8 << int(Outcome::Cancelled);
    QTest::newRow("incoming, network error") << in << false << 6 << int(Outcome::Failed);
    QTest::newRow("outgoing, answered") << out << true << 4 << int(Outcome::Answered);
    // Reason 5 depends on the direction: Refused for an incoming call, Busy for an outgoing one.
    QTest::newRow("outgoing, busy or refused") << out << false << 5 << int(Outcome::Busy);
    QTest::newRow("outgoing, wrong number") << out << false << 6 << int(Outcome::Failed);
    QTest::newRow("outgoing, audio failed") << out << false << 7 << int(Outcome::Failed);
    // Reason 4 without an answer depends on the direction too: Cancelled here, Missed for an
    // incoming call.
    QTest::newRow("outgoing, hung up before the answer") << out << false << 4 << int(Outcome::Cancelled);
}

void tst_ModemManagerSource::outcomeOf()
{
    QFETCH(int, direction);
    QFETCH(bool, answered);
    QFETCH(int, reason);
    QFETCH(int, outcome);
    QCOMPARE(ModemManagerSource::outcomeOf(direction, answered, reason), CallModel::Outcome(outcome));
}

// The source starts on a bus without ModemManager, says so once, and has to pick up the service
// when its name appears later, with no second start().
void tst_ModemManagerSource::modemManagerStartsLater()
{
    ModemManagerSource source(connection());
    Recorder recorder(source);
    source.start();
    QVERIFY(QTest::qWaitFor([&] { return recorder.events.size() >= 2; }, 10000));
    QCOMPARE(recorder.events,
        (QStringList { u"state Waiting"_s,
            u"log ModemManager is not running: install it for modem calls, or switch modem calls off in Preferences."_s }));
    // Still started although the service is absent; this is what lets it notice the simulator
    // below.
    QVERIFY(source.isStarted());

    QVERIFY(startSimulator("modem m0 EC25\nattach\nring c1 m0 +15555550111\nattach\npause 20\nstate c1 terminated\n"));
    QVERIFY(QTest::qWaitFor([&] { return m_simulator.state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(m_simulator.exitCode(), 0);
    // The list begins with the two lines from before the simulator came. No second Waiting stands
    // between them and the modem, since the source was in that state already.
    const QStringList expected { u"state Waiting"_s,
        u"log ModemManager is not running: install it for modem calls, or switch modem calls off in Preferences."_s,
        u"log Phone modem found: EC25."_s, u"state Connected"_s, u"ring +15555550111 on Phone"_s, u"end +15555550111 missed"_s,
        u"log Phone modem gone: EC25."_s, u"log ModemManager went away; waiting for it."_s, u"state Waiting"_s };
    (void)QTest::qWaitFor([&] { return recorder.events.size() >= expected.size(); }, 10000);
    COMPARE_EVENTS(recorder.events, expected);
}

void tst_ModemManagerSource::noSystemBus()
{
    // No connection of this name was made, so QtDBus gives an object that is not connected.
    ModemManagerSource source(QDBusConnection(u"no-such-connection"_s));
    Recorder recorder(source);
    source.start();
    // Read right after start() with no event loop in between: the source must see at once that it
    // has no bus, and give a reason along with the state.
    QCOMPARE(source.state(), CallSource::State::Disconnected);
    QVERIFY(!source.stateReason().isEmpty());
    COMPARE_EVENTS(recorder.events,
        (QStringList { u"log No system bus: phone modems are not followed; switch modem calls off in Preferences."_s,
            u"state Disconnected"_s }));
}

QTEST_GUILESS_MAIN(tst_ModemManagerSource)
#include "tst_ModemManagerSource.moc"
