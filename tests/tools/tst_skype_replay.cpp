// SPDX-License-Identifier: MIT
#include "AppController.h"
#include "CallJournal.h"
#include "MockClock.h"
#include "ReplaySkype.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Plays recorded or simulated Skype sessions into the real controller and checks what it makes of
// them. parseReplayFile() turns a text into steps, and ReplaySkype acts them out as the Skype
// side. RecordingController notes detections, ends, scripts and log lines, then lets AppController
// do its usual work. The tests share one order: hand over the Skype object, call awakeFromNib(),
// start the monitor if it isn't running, then play. Afterwards they compare the notes, the call
// records still held, or the journal with the expected values.
class RecordingController : public AppController
{
public:
    RecordingController()
    {
        // Takes the place of running the script: the source is kept and the result handler is not
        // called, so no test here learns how a script ended.
        setScriptHandler([this](const QString &, const QString &source, ScriptResultHandler) { scripts << source; });
    }
    void log(const QString &text) override
    {
        logged << text;
        AppController::log(text);
    }
    void incomingCallDetected(const QString &number, const QString &name, const QString &identifier,
        const QString &device) override
    {
        // Notes the values as they are handed over, so a missing number or name already reads
        // "Unknown" here.
        detected << number + u" | "_s + name;
        AppController::incomingCallDetected(number, name, identifier, device);
    }
    void incomingCallEnded(const QString &identifier, qint64 duration) override
    {
        // The duration is in seconds: 42 for the answered call in the first session.
        ended << duration;
        AppController::incomingCallEnded(identifier, duration);
    }

    QStringList detected;
    QList<qint64> ended;
    QStringList scripts;
    QStringList logged;
};

} // namespace

class tst_skype_replay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessions_data();
    void sessions();
    void scenarioCallsInTheJournal_data();
    void scenarioCallsInTheJournal();
    void scenarioAddsConferenceAndDurationLines();
    void attachOutcomes_data();
    void attachOutcomes();
    void malformedFile();
    void replayToolPrintsTheCall();
    void tenThousandCallsLeaveNoRecord();
};

void tst_skype_replay::sessions_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("detected");
    QTest::addColumn<QList<qint64>>("ended");
    QTest::addColumn<QStringList>("openCalls");

    // An empty PSTN number comes as the bare keyword: the number is "Unknown".
    // Every call ends with its replies in: no record stays, and the lines
    // Skype sends after the end make none.
    QTest::newRow("incoming Skype-to-Skype answered")
        << u"incoming-p2p-answered.txt"_s << QStringList { u"Unknown | Bob Builder"_s } << QList<qint64> { 42 }
        << QStringList {};
    // Detected but not ended: a call that was not answered gives no duration, so its ended list is
    // empty.
    QTest::newRow("incoming Skype-to-Skype refused")
        << u"incoming-p2p-refused.txt"_s << QStringList { u"Unknown | Bob Builder"_s } << QList<qint64> {}
        << QStringList {};
    QTest::newRow("incoming PSTN missed") << u"incoming-pstn-missed.txt"_s << QStringList { u"+4930123456 | Unknown"_s }
                                          << QList<qint64> {} << QStringList {};
    // An outgoing call is not announced as incoming, so both lists stay empty.
    QTest::newRow("outgoing PSTN cancelled")
        << u"outgoing-pstn-cancelled.txt"_s << QStringList {} << QList<qint64> {} << QStringList {};
    QTest::newRow("attach") << u"attach.txt"_s << QStringList {} << QList<qint64> {} << QStringList {};
}

void tst_skype_replay::sessions()
{
    QFETCH(QString, file);
    QString error;
    // The result is empty when the text can't be parsed; error then says why.
    const auto steps = parseReplayFile(TestSupport::readDataFile(u"skype/"_s + file), &error);
    QVERIFY2(steps, qPrintable(error));

    QStringList printed;
    ReplaySkype skype([&](const QString &text) { printed << text; });
    RecordingController controller;
    controller.setSkypeApi(&skype);
    controller.awakeFromNib();
    // toggleMonitor() works both ways, so calling it on a monitor that already runs would stop it.
    if (!controller.isRunning())
        controller.toggleMonitor();
    QVERIFY(skype.isConnected());
    skype.play(*steps);

    QTEST(controller.detected, "detected");
    QTEST(controller.ended, "ended");
    QStringList open;
    // calls() gives the records still held after the last step, which should be none for these
    // sessions.
    for (const auto &call : controller.calls())
        open << call->callID();
    QTEST(open, "openCalls");
    // Each detection and each end must lead to exactly one script: the answered session has 1 + 1
    // = 2, a missed call 1.
    QCOMPARE(controller.scripts.size(), controller.detected.size() + controller.ended.size());
}

void tst_skype_replay::scenarioCallsInTheJournal_data()
{
    // The simulator's scenarios, played through the real controller: each
    // call as the journal ended it, "direction outcome number | name
    // duration corvane" (an empty number or name as "-", no duration as "-").
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("answered") << u"incoming-pstn-answered.txt"_s
                              << QStringList { u"incoming answered +15555550100 | Ann Lee 75 pending"_s };
    QTest::newRow("Skype to Skype") << u"skype-to-skype.txt"_s
                                    << QStringList { u"incoming answered - | Bob Builder 42 pending"_s };
    // The second dash stands for an empty name: the number is not repeated as the caller's name.
    QTest::newRow("missed: the name was the number")
        << u"missed.txt"_s << QStringList { u"incoming missed +4930123456 | - - pending"_s };
    QTest::newRow("refused") << u"refused.txt"_s << QStringList { u"incoming refused - | Carol Jones - pending"_s };
    QTest::newRow("outgoing") << u"outgoing.txt"_s
                              << QStringList { u"outgoing answered +4630123456 | - 30 not-sent"_s };
    // The rows follow the order in which the calls ended, since each is added when the journal
    // reports its end.
    QTest::newRow("two at once, held") << u"overlapping.txt"_s
                                       << QStringList { u"incoming answered +15555550101 | Dan Miller 33 pending"_s,
                                              u"incoming answered +15555550102 | Erin Wood 25 pending"_s };
    QTest::newRow("unanswered") << u"unanswered.txt"_s
                                << QStringList { u"outgoing busy +15555550171 | Hana Ito - not-sent"_s,
                                       u"outgoing cancelled - | Ivan Petrov - not-sent"_s,
                                       u"outgoing failed +15555550173 | - - not-sent"_s,
                                       u"incoming cancelled +15555550174 | June Park - pending"_s };
    // Skype went away with the first call: how it ended is not known; it
    // lasted (on the monitor's clock, which stands still here) until then.
    QTest::newRow("restart") << u"restart.txt"_s
                             << QStringList { u"incoming unknown +15555550161 | Frank Hall 0 pending"_s,
                                    u"incoming answered +15555550162 | Grace Kim 20 pending"_s };
}

void tst_skype_replay::scenarioCallsInTheJournal()
{
    QFETCH(QString, file);
    QFETCH(QStringList, calls);
    // The folder comes from the environment; if it is unset, the open below fails and names the
    // path that was tried.
    QFile scenario(qEnvironmentVariable("CORVANE_SCENARIOS") + u'/' + file);
    QVERIFY2(scenario.open(QIODevice::ReadOnly), qPrintable(scenario.fileName()));
    QString error;
    const auto steps = parseReplayFile(scenario.readAll(), &error);
    QVERIFY2(steps, qPrintable(error));

    // Created before the controller and so destroyed after it.
    MockClock clock;
    ReplaySkype skype([](const QString &) {});
    RecordingController controller;
    QStringList ended;
    // Connected before the monitor starts, so that no end is missed. A failed check inside returns
    // only from this lambda: the test is marked as failed and the call is missing from ended.
    connect(&controller.callJournal(), &CallJournal::callEnded, this, [&](const CallEntry &call) {
        QCOMPARE(call.source, u"skype"_s);
        QCOMPARE(call.device, u"Skype"_s);
        QVERIFY(call.start.isValid() && call.end >= call.start);
        const auto orDash = [](const QString &text) { return text.isEmpty() ? u"-"_s : text; };
        // A call without a duration shows "-", which differs from one that lasted 0 seconds, as in
        // the restart row.
        ended << CallModel::directionId(call.direction) + u' ' + CallModel::outcomeId(call.outcome.value()) + u' '
                + orDash(call.number) + u" | "_s + orDash(call.name) + u' '
                + (call.duration ? QString::number(*call.duration) : u"-"_s) + u' '
                + CallModel::corvaneStateId(call.corvane);
    });
    controller.setSkypeApi(&skype);
    controller.awakeFromNib();
    if (!controller.isRunning())
        controller.toggleMonitor();
    skype.play(*steps);

    QCOMPARE(ended, calls);
    // Calls still open are not in ended, so this makes sure that none was left out of the
    // comparison above.
    QCOMPARE(controller.callJournal().openCallCount(), 0);
}

void tst_skype_replay::scenarioAddsConferenceAndDurationLines()
{
    // The answer lines prepare replies to the monitor's questions, the arrows are what Skype sends
    // by itself. The number is left blank, which leads to "Unknown" in the detection below.
    const QByteArray scenario = "answer CALL 7 TYPE INCOMING_PSTN\n"
                                "answer CALL 7 PSTN_NUMBER\\x20\n"
                                "answer CALL 7 PARTNER_DISPNAME Ann\n"
                                "<- CALL 7 STATUS RINGING\n"
                                "expect GET CALL 7 TYPE\n"
                                "<- CALL 7 STATUS INPROGRESS\n"
                                "pause 2500\n"
                                "<- CALL 7 STATUS FINISHED\n";
    QString error;
    const auto steps = parseReplayFile(scenario, &error);
    QVERIFY2(steps, qPrintable(error));
    QStringList printed;
    ReplaySkype skype([&](const QString &text) { printed << text; });
    RecordingController controller;
    controller.setSkypeApi(&skype);
    controller.awakeFromNib();
    if (!controller.isRunning())
        controller.toggleMonitor();
    skype.play(*steps);

    // The scenario has no CONF_ID line, so this one was added during the replay.
    QVERIFY(printed.contains(u"notify   Skype -> monitor: CALL 7 CONF_ID 0"_s));
    QCOMPARE(controller.detected, QStringList { u"Unknown | Ann"_s });
    // The pause of 2500 between INPROGRESS and FINISHED counts as 2 whole seconds; the half second
    // is dropped.
    QCOMPARE(controller.ended, QList<qint64> { 2 });
}

void tst_skype_replay::attachOutcomes_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QStringList>("logged"); // after the launch line
    QTest::addColumn<bool>("running");
    QTest::addColumn<QStringList>("records"); // call id:duration

    const QString connected = u"Successfully connected to Skype."_s;
    // The record "1:0" is call 1 with a duration of 0, as it is only ringing.
    QTest::newRow("accepted") << QByteArray("<- CALL 1 STATUS RINGING\n") << QStringList { connected } << true
                              << QStringList { u"1:0"_s };
    // A refused or not yet possible attach hears nothing.
    QTest::newRow("refused") << QByteArray("name-reply ERROR 68\n<- CALL 1 STATUS RINGING\n")
                             << QStringList { u"Failed to connect."_s, u"Disconnected."_s } << false << QStringList {};
    // Unlike a refusal, this leaves the monitor running, but the ringing call that follows makes
    // no record.
    QTest::newRow("nobody logged in") << QByteArray("name-reply CONNSTATUS OFFLINE\n<- CALL 1 STATUS RINGING\n")
                                      << QStringList { u"Unknown response from Skype."_s } << true << QStringList {};
    // A call ends with the Skype that quits, and its record goes with it:
    // Skype numbers its calls anew. The monitor attaches again.
    QTest::newRow("restart") << QByteArray("<- CALL 1 STATUS RINGING\n<- CALL 1 STATUS INPROGRESS\nquit\npause 3000\n"
                                           "start\npause 2000\n<- CALL 2 STATUS RINGING\n")
                             << QStringList { connected, connected } << true << QStringList { u"2:0"_s };
    // The second attach is refused, so the monitor stops. The first call went with the old Skype
    // and the second isn't heard, so no record remains.
    QTest::newRow("restart refused") << QByteArray("<- CALL 1 STATUS RINGING\nquit\nname-reply ERROR 68\nstart\n"
                                                   "<- CALL 2 STATUS RINGING\n")
                                     << QStringList { connected, u"Failed to connect."_s, u"Disconnected."_s } << false
                                     << QStringList {};
}

void tst_skype_replay::attachOutcomes()
{
    QFETCH(QByteArray, scenario);
    QString error;
    const auto steps = parseReplayFile(scenario, &error);
    QVERIFY2(steps, qPrintable(error));
    ReplaySkype skype([](const QString &) {});
    RecordingController controller;
    controller.setSkypeApi(&skype);
    controller.awakeFromNib();
    if (!controller.isRunning())
        controller.toggleMonitor();
    // Drops what was logged while starting, so the rows list only the lines that come during
    // play().
    controller.logged.clear();
    skype.play(*steps);

    QTEST(controller.logged, "logged");
    QTEST(controller.isRunning(), "running");
    QStringList records;
    // Taken after the last step: a call still ringing shows up here, one that ended or went with
    // its Skype doesn't.
    for (const auto &call : controller.calls())
        records << call->callID() + u':' + QString::number(call->duration());
    QTEST(records, "records");
}

void tst_skype_replay::malformedFile()
{
    QString error;
    // The first line is valid and the second has a word where the pause needs a number, so the
    // error must count lines from one and name the second.
    QVERIFY(!parseReplayFile("<- CALL 1 STATUS RINGING\npause soon\n", &error));
    QVERIFY2(error.contains(u"line 2"_s), qPrintable(error));
    QVERIFY(!parseReplayFile("answer USER alice\n", &error));
}

void tst_skype_replay::replayToolPrintsTheCall()
{
    QProcess replay;
    replay.start(qEnvironmentVariable("SKYPE_REPLAY"), { qEnvironmentVariable("SKYPE_REPLAY_SCENARIO") });
    // Also false when the program could not be started, so a wrong or unset path fails here.
    QVERIFY(replay.waitForFinished(30'000));
    const QString output = QString::fromUtf8(replay.readAllStandardOutput());
    QCOMPARE(replay.exitCode(), 0);
    QVERIFY2(output.contains(u"command  monitor -> Skype: GET CALL 123 PSTN_NUMBER"_s), qPrintable(output));
    QVERIFY2(output.contains(u"corvane  incoming call detected: number \"+15555550100\", name \"Ann Lee\""_s),
        qPrintable(output));
    // 1:15 is 75 seconds, written as minutes and seconds in the note text.
    QVERIFY2(output.contains(u"Call duration: 1:15"_s), qPrintable(output));
}

void tst_skype_replay::tenThousandCallsLeaveNoRecord()
{
    // Every session and scenario that holds a call, played again and again
    // under new call ids: answered, refused, missed, outgoing, overlapping,
    // Skype-to-Skype, a hostile name, a Skype that restarts mid-call.
    QList<QList<ReplayStep>> sessions;
    QStringList sources;
    for (const QString &file : { u"incoming-p2p-answered.txt"_s, u"incoming-p2p-refused.txt"_s,
             u"incoming-pstn-missed.txt"_s, u"outgoing-pstn-cancelled.txt"_s })
        sources << QString::fromUtf8(TestSupport::readDataFile(u"skype/"_s + file));
    const QDir scenarios = QFileInfo(qEnvironmentVariable("SKYPE_REPLAY_SCENARIO")).dir();
    for (const QString &file : scenarios.entryList({ u"*.txt"_s }, QDir::Files, QDir::Name)) {
        // One controller plays the files in turn, and a session that stops the monitor would
        // silence those after it. Files with this prefix are left out.
        if (file.startsWith(u"attach-"_s))
            continue;
        QFile scenario(scenarios.filePath(file));
        QVERIFY(scenario.open(QIODevice::ReadOnly));
        sources << QString::fromUtf8(scenario.readAll());
    }
    // The four fixtures above plus at least eight scenarios. A wrong folder would otherwise leave
    // the test running with hardly any calls.
    QVERIFY(sources.size() >= 12);
    static const QRegularExpression callID(u"\\bCALL (\\d+)"_s);
    // A set, so an id used in several files counts once and the total of calls is a lower bound.
    QSet<QString> idsPerRound; // the calls Skype itself reports
    for (const QString &source : std::as_const(sources)) {
        for (const QString &line : source.split(u'\n')) {
            if (line.startsWith(u"<- CALL "_s))
                idsPerRound << callID.match(line).captured(1);
        }
    }

    // One Skype and one controller serve all rounds, so a record left behind by any call would
    // still be there at the end.
    ReplaySkype skype([](const QString &) {});
    RecordingController controller;
    controller.setSkypeApi(&skype);
    controller.awakeFromNib();
    if (!controller.isRunning())
        controller.toggleMonitor();
    qsizetype calls = 0;
    qsizetype detectedInFirstRound = 0;
    int rounds = 0;
    // calls grows by the number of distinct ids in each round, so at least one source must report
    // a call or the loop would not end. With 20 ids it takes 500 rounds.
    for (; calls < 10'000; ++rounds) {
        // Gives each round its own range of ids: call 123 becomes 100123 in the first round and
        // 200123 in the second. Ids must stay below 100,000 for the ranges not to meet. Even at
        // one call a round the offset ends at 1,000,000,000, which still fits an int.
        const int offset = 100'000 * (rounds + 1);
        for (const QString &source : std::as_const(sources)) {
            QString renumbered;
            // Position in source up to which text has been taken over. In "GET CALL 7 TYPE" with
            // offset 100,000 the digit is at 9: "GET CALL " is copied, 100007 added, and copied
            // moves to 10.
            qsizetype copied = 0;
            for (auto it = callID.globalMatch(source); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                renumbered += QStringView(source).sliced(copied, match.capturedStart(1) - copied);
                renumbered += QString::number(match.captured(1).toInt() + offset);
                copied = match.capturedEnd(1);
            }
            // Adds the rest after the last id, or the whole text when no id was found.
            renumbered += QStringView(source).sliced(copied);
            QString error;
            const auto steps = parseReplayFile(renumbered.toUtf8(), &error);
            QVERIFY2(steps, qPrintable(error));
            skype.play(*steps);
        }
        calls += idsPerRound.size();
        // The first round sets the measure for the later ones.
        if (rounds == 0)
            detectedInFirstRound = controller.detected.size();
    }
    // Keeps the next comparison from holding trivially: with no detections it would be 0 = 0 *
    // rounds.
    QVERIFY(detectedInFirstRound >= 8);
    // Every round must detect as many calls as the first. State carried over from earlier rounds
    // that hid or repeated a call would change the sum.
    QCOMPARE(controller.detected.size(), detectedInFirstRound * rounds);
    QVERIFY(controller.isRunning());
    // After more than ten thousand calls, none may still have a record.
    QCOMPARE(controller.callCount(), 0);
}

// Runs without a display: the main function creates a QCoreApplication, which is enough for the
// QProcess used above.
QTEST_GUILESS_MAIN(tst_skype_replay)
#include "tst_skype_replay.moc"
