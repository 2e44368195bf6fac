// SPDX-License-Identifier: MIT
// What Corvane is told of the calls of sources beyond Skype.
#include "CallSourceReporter.h"

#include "CallJournal.h"
#include "CallSourceFixtures.h"
#include "MockClock.h"
#include "SettingGuard.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CallSourceFixtures;
using CallModel::Outcome;
using TestSupport::SettingGuard;

// Feeds scripted calls from a fake source into a CallSourceReporter and checks what comes out at
// the controller: detection and end scripts, the callDetected, callEnded and callMissed signals,
// log lines and journal entries. Rig wires these together on a settable clock. A call goes from
// ring or dial through an optional answer to an end, or is dropped when its source loses it. The
// source's own call ids stay on the source's side; the controller and journal know a call by an
// identifier made for it, which tests fetch from the recorded scripts.
Q_DECLARE_METATYPE(CallEntry)

namespace {

// A reporter over one fake source, on a clock the test sets.
struct Rig
{
    // The body runs after all members are built, so it can register source although that is
    // declared after reporter.
    Rig() { reporter.addSource(&source); }
    QStringList logs() const
    {
        QStringList result;
        // Cuts the four characters in front of each recorded message, so that tests can compare
        // the message text alone.
        for (const QString &event : events)
            result << event.mid(4);
        return result;
    }

    // The order of these members matters: controller keeps a pointer to events and reporter is
    // built on controller, so each must come after what it uses. Destruction runs the other way
    // round and keeps the same promise.
    QStringList events;
    RecordingController controller { &events };
    CallSourceReporter reporter { controller };
    FakeCallSource source;
    MockClock clock;
};

// Anchored at both ends and upper case only, so lower-case digits or surrounding braces would fail
// the match.
const QRegularExpression uuid(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);

} // namespace

class tst_CallSourceReporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void detection_data();
    void detection();
    void endOfACall_data();
    void endOfACall();
    void freshIdentifierForEachCall();
    void lostServiceDropsOpenCalls_data();
    void lostServiceDropsOpenCalls();
    void partOfTheServiceDropsItsCalls();
    void journalFollowsEachCall_data();
    void journalFollowsEachCall();
    void reportsOutOfTurnAreIgnored();
    void messagesAreLogged();
    void openCallsAreBounded();
};

void tst_CallSourceReporter::detection_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("told"); // the number in the detection script
    QTest::addColumn<QString>("shown"); // the number in the log line
    QTest::addColumn<QString>("toldName");

    // With addPrefix at "+1" the script gets "+15550100", while the log line keeps "5550100" as
    // the service gave it.
    QTest::newRow("number prepared") << u"5550100"_s << u"Ann Lee"_s << u"+15550100"_s << u"5550100"_s << u"Ann Lee"_s;
    // Star and hash do not stop the prefix: "+1" goes in front of the whole string, and both signs
    // stay.
    QTest::newRow("star and hash") << u"*31#5550100"_s << u"Ann Lee"_s << u"+1*31#5550100"_s << u"*31#5550100"_s
                                   << u"Ann Lee"_s;
    // An address is not a number to dial, so no prefix is put before it, and script and log agree.
    QTest::newRow("address as it is") << u"alice@example.org"_s << u"Alice"_s << u"alice@example.org"_s
                                      << u"alice@example.org"_s << u"Alice"_s;
    // The placeholder stands in for the empty number and must escape the prefix too, or the script
    // would carry "+1Unknown".
    QTest::newRow("no number: the placeholder, as it is")
        << QString() << u"Ann Lee"_s << u"Unknown"_s << u"Unknown"_s << u"Ann Lee"_s;
    QTest::newRow("no name") << u"5550100"_s << QString() << u"+15550100"_s << u"5550100"_s << u"Unknown"_s;
    // Quotes and script syntax in a name reach the log line unchanged. The expected script is
    // built by detectionScript() from the same raw name, so any quoting is left to that function.
    QTest::newRow("hostile name") << u"5550100"_s << u"Eve\" & (do shell script \"id\") & \""_s << u"+15550100"_s
                                  << u"5550100"_s << u"Eve\" & (do shell script \"id\") & \""_s;
}

void tst_CallSourceReporter::detection()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, told);
    QFETCH(QString, shown);
    QFETCH(QString, toldName);
    // The expected numbers in the told column rest on this prefix, so it is set before the call
    // rings.
    SettingGuard prefix(u"addPrefix"_s, u"+1"_s);
    Rig rig;
    QSignalSpy detected(&rig.controller, &AppController::callDetected);
    rig.source.ring(u"c1"_s, number, name);

    QCOMPARE(detected.size(), 1);
    const QString identifier = detected.first().at(0).toString();
    QVERIFY2(uuid.match(identifier).hasMatch(), qPrintable(identifier));
    QCOMPARE(detected.first().at(1).toString(), told);
    QCOMPARE(detected.first().at(3).toString(), u"SIP"_s);
    QCOMPARE(
        rig.controller.scripts, QStringList { AppController::detectionScript(told, toldName, identifier, u"SIP"_s) });
    // The script is filed under the same identifier the signal carried, which is how later tests
    // find a call's identifier.
    QCOMPARE(rig.controller.scriptCalls, QStringList { identifier });
    QCOMPARE(rig.logs(),
        QStringList { u"SIP detected incoming call from \""_s + shown + u"\" (\""_s + toldName + u"\")."_s });
    QCOMPARE(rig.reporter.openCallCount(), 1);
}

void tst_CallSourceReporter::endOfACall_data()
{
    QTest::addColumn<qint64>("answeredAt"); // -1: never answered
    QTest::addColumn<qint64>("endedAt");
    QTest::addColumn<QString>("duration"); // empty: no end script
    // 63900 - 1000 = 62900 ms; the part second is cut off, not rounded, leaving 62 seconds or
    // 1:02.
    QTest::newRow("one minute two") << qint64(1000) << qint64(63900) << u"1:02"_s;
    QTest::newRow("ended as answered") << qint64(500) << qint64(500) << u"0:00"_s;
    // 999 ms is still 0:00. An answered call gets its end script however short it was.
    QTest::newRow("just under a second") << qint64(0) << qint64(999) << u"0:00"_s;
    // 3723000 ms is 3600 + 120 + 3 seconds. The hour field appears only here; the shorter rows
    // have minutes and seconds alone.
    QTest::newRow("over an hour") << qint64(0) << qint64(3723000) << u"1:02:03"_s;
    QTest::newRow("never answered") << qint64(-1) << qint64(5000) << QString();
}

void tst_CallSourceReporter::endOfACall()
{
    QFETCH(qint64, answeredAt);
    QFETCH(qint64, endedAt);
    QFETCH(QString, duration);
    Rig rig;
    QSignalSpy ended(&rig.controller, &AppController::callEnded);
    QSignalSpy missed(&rig.controller, &AppController::callMissed);
    rig.source.ring(u"c1"_s);
    // The first script is the detection, so its call id is the identifier made for "c1".
    const QString identifier = rig.controller.scriptCalls.value(0);
    if (answeredAt >= 0) {
        rig.clock.setMonotonicMs(answeredAt);
        rig.source.answer(u"c1"_s);
        // Only the first answer counts.
        rig.clock.setMonotonicMs(endedAt);
        // If this later answer replaced the first, the first row would measure from 63900 and give
        // 0:00 instead of 1:02.
        rig.source.answer(u"c1"_s);
    }
    rig.clock.setMonotonicMs(endedAt);
    rig.source.end(u"c1"_s);

    // An empty duration stands for a call never answered: the detection stays the only script and
    // callMissed is heard instead of callEnded.
    if (duration.isEmpty()) {
        QCOMPARE(rig.controller.scripts.size(), 1);
        QCOMPARE(ended.size(), 0);
        QCOMPARE(missed.size(), 1);
        QCOMPARE(missed.first().at(0).toString(), identifier);
    } else {
        QCOMPARE(rig.controller.scripts.size(), 2);
        QCOMPARE(rig.controller.scripts.last(), AppController::endScript(identifier, duration));
        QCOMPARE(rig.controller.scriptCalls, (QStringList { identifier, identifier }));
        QCOMPARE(missed.size(), 0);
    }
    QCOMPARE(rig.reporter.openCallCount(), 0);
    // Nothing logged for the end, as for Skype's calls.
    QCOMPARE(rig.events.size(), 1);
}

void tst_CallSourceReporter::freshIdentifierForEachCall()
{
    Rig rig;
    // A second source with its own name, so that equal ids on two sources can be open at the same
    // time.
    FakeCallSource other(nullptr, u"Phone"_s);
    rig.reporter.addSource(&other);
    // The same source id twice in a row, and again on another source at once.
    rig.source.ring(u"1"_s);
    rig.source.answer(u"1"_s);
    rig.source.end(u"1"_s);
    rig.source.ring(u"1"_s);
    other.ring(u"1"_s);
    rig.source.answer(u"1"_s);
    // The clock stood still until now, so the first call lasted no time and the second, answered
    // before this step, lasts 2000 ms or 0:02.
    rig.clock.setMonotonicMs(2000);
    rig.source.end(u"1"_s);

    const QStringList calls = rig.controller.scriptCalls;
    // The order is first detection, first end, second detection, the other source's detection,
    // second end; the indexes below depend on it.
    QCOMPARE(calls.size(), 5); // three detections, two ends
    const QString first = calls.at(0), second = calls.at(2), onOther = calls.at(3);
    QCOMPARE(QSet<QString>({ first, second, onOther }).size(), 3);
    QCOMPARE(calls.at(1), first);
    QCOMPARE(rig.controller.scripts.at(4), AppController::endScript(second, u"0:02"_s));
    QCOMPARE(rig.reporter.openCallCount(), 1); // the other source's call
    QVERIFY(rig.logs().contains(u"Phone detected incoming call from \"+15555550100\" (\"Ann Lee\")."_s));
}

void tst_CallSourceReporter::lostServiceDropsOpenCalls_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("service gone, source waiting") << false;
    QTest::newRow("source stopped") << true;
}

void tst_CallSourceReporter::lostServiceDropsOpenCalls()
{
    QFETCH(bool, stopped);
    Rig rig;
    QSignalSpy missed(&rig.controller, &AppController::callMissed);
    QSignalSpy journalEnded(&rig.controller.callJournal(), &CallJournal::callEnded);
    // Start and connect come first, so that the loss below is a real change of state.
    rig.source.start();
    rig.source.connectService();
    rig.source.ring(u"a"_s);
    // One call is answered and one left ringing. Dropping must give the first no end script and
    // the second no callMissed.
    rig.source.answer(u"a"_s);
    rig.source.ring(u"b"_s);
    // Clears the detection lines, so that the drop line is the only event counted from here to the
    // end of the test.
    rig.events.clear();
    if (stopped)
        rig.source.stop();
    else
        rig.source.loseService();

    QCOMPARE(rig.logs(), QStringList { u"Open SIP calls dropped without an end: 2."_s });
    // Gone with their source: how they ended is not known.
    QCOMPARE(journalEnded.size(), 2);
    for (const QList<QVariant> &signal : std::as_const(journalEnded))
        QCOMPARE(signal.first().value<CallEntry>().outcome, std::optional<Outcome>(Outcome::Unknown));
    QCOMPARE(rig.controller.callJournal().openCallCount(), 0);
    QCOMPARE(rig.reporter.openCallCount(), 0);
    // Their ends, should they still come, tell Corvane nothing.
    rig.source.end(u"a"_s);
    rig.source.end(u"b"_s);
    // These two are the detections. The late ends find no open call, so they add neither a script
    // nor a missed call.
    QCOMPARE(rig.controller.scripts.size(), 2);
    QCOMPARE(missed.size(), 0);
    // Nothing open: nothing to say.
    rig.source.start();
    rig.source.connectService();
    rig.source.loseService();
    QCOMPARE(rig.events.size(), 1);
}

void tst_CallSourceReporter::reportsOutOfTurnAreIgnored()
{
    Rig rig;
    // An answer or end for an id that never rang is passed over and leaves no trace that could
    // upset the ring that follows. The second ring of an open id is passed over as well, hence one
    // script and one event.
    rig.source.answer(u"x"_s);
    rig.source.end(u"x"_s);
    rig.source.ring(u"x"_s);
    rig.source.ring(u"x"_s);
    QCOMPARE(rig.controller.scripts.size(), 1);
    QCOMPARE(rig.events.size(), 1);
    rig.source.connectService(); // Connected drops nothing
    QCOMPARE(rig.reporter.openCallCount(), 1);
}

void tst_CallSourceReporter::messagesAreLogged()
{
    Rig rig;
    rig.source.say(u"Connected to the SIP softphone at 127.0.0.1:4444."_s);
    QCOMPARE(rig.logs(), QStringList { u"Connected to the SIP softphone at 127.0.0.1:4444."_s });
}

void tst_CallSourceReporter::openCallsAreBounded()
{
    Rig rig;
    rig.controller.setScriptHandler({});
    // Has to be in place before the loop, as the warning is written while the calls ring.
    TestSupport::StderrCapture capture;
    // Rings one call more than the bound allows, so exactly one is pushed out and one warning is
    // written.
    for (int i = 0; i <= CallSourceReporter::maxOpenCalls; ++i)
        rig.source.ring(QString::number(i));
    QCOMPARE(rig.reporter.openCallCount(), CallSourceReporter::maxOpenCalls);
    const QList<QByteArray> entries = capture.entries();
    QCOMPARE(entries.size(), 1);
    // The 1000 is spelled out here, so a change of CallSourceReporter::maxOpenCalls needs this
    // text changed too.
    QVERIFY2(entries.first().startsWith("SIP: more than 1000 calls open at once; call "), entries.first().constData());
    // The oldest went; the next oldest is still there.
    QSignalSpy missed(&rig.controller, &AppController::callMissed);
    // Call "0" was pushed out, so its end is passed over; "1" is still open and unanswered, so its
    // end is the one missed call.
    rig.source.end(u"0"_s);
    rig.source.end(u"1"_s);
    QCOMPARE(missed.size(), 1);
}

void tst_CallSourceReporter::partOfTheServiceDropsItsCalls()
{
    Rig rig;
    QSignalSpy missed(&rig.controller, &AppController::callMissed);
    rig.source.ring(u"a"_s);
    rig.source.answer(u"a"_s);
    rig.source.ring(u"b"_s);
    rig.source.ring(u"c"_s);
    rig.events.clear();
    // One modem of two goes: its calls, and one the reporter never heard of.
    rig.source.drop({u"a"_s, u"b"_s, u"x"_s});
    // "x" was never open, so the count is 2, not the 3 ids named in the drop.
    QCOMPARE(rig.logs(), QStringList{u"Open SIP calls dropped without an end: 2."_s});
    QCOMPARE(rig.reporter.openCallCount(), 1);
    rig.source.end(u"a"_s);
    // Dropping an id that is already gone finds nothing open and logs no second line, which the
    // event count of 1 below confirms.
    rig.source.drop({u"a"_s});
    QCOMPARE(rig.controller.scripts.size(), 3); // the three detections only
    QCOMPARE(missed.size(), 0);
    QCOMPARE(rig.events.size(), 1);
    // "c" was not among the dropped ids, so it still ends in the usual way, as a missed call.
    rig.source.end(u"c"_s);
    QCOMPARE(missed.size(), 1);
}

void tst_CallSourceReporter::journalFollowsEachCall_data()
{
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<qint64>("answeredAt"); // -1: never answered
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("told"); // what the controller heard after the detection
    QTest::addColumn<qint64>("duration"); // -1: none

    // Each answered call ends at 63900 ms, so (63900 - 1000) / 1000 gives 62 whole seconds.
    QTest::newRow("incoming answered") << false << qint64(1000) << int(Outcome::Answered)
                                       << QStringList { u"end script"_s } << qint64(62);
    QTest::newRow("incoming missed") << false << qint64(-1) << int(Outcome::Missed) << QStringList { u"missed"_s }
                                     << qint64(-1);
    // Declined by the user: not missed, and nothing for Corvane to end.
    QTest::newRow("incoming refused") << false << qint64(-1) << int(Outcome::Refused) << QStringList() << qint64(-1);
    QTest::newRow("incoming, its source cannot say")
        << false << qint64(-1) << int(Outcome::Unknown) << QStringList() << qint64(-1);
    // The journal records an outgoing call with its duration like any other, but the controller is
    // told nothing of it.
    QTest::newRow("outgoing answered") << true << qint64(1000) << int(Outcome::Answered) << QStringList() << qint64(62);
    QTest::newRow("outgoing busy") << true << qint64(-1) << int(Outcome::Busy) << QStringList() << qint64(-1);
}

void tst_CallSourceReporter::journalFollowsEachCall()
{
    QFETCH(bool, outgoing);
    QFETCH(qint64, answeredAt);
    QFETCH(int, outcome);
    QFETCH(QStringList, told);
    QFETCH(qint64, duration);
    SettingGuard prefix(u"addPrefix"_s, u"+1"_s);
    Rig rig;
    // The journal keeps the source id "sip" apart from the device name "SIP"; both are checked
    // below.
    rig.source.setSourceId(u"sip"_s);
    CallJournal &journal = rig.controller.callJournal();
    // What the journal held of the call when its detection script was handed over.
    std::optional<CallEntry> atDetection;
    // This takes the place of the recording handler, so it has to fill scripts itself for the
    // counts below. The entry is copied, not pointed to, because it must be looked at after the
    // handler has returned. The atDetection test keeps the first copy when the end script comes
    // through here as well.
    rig.controller.setScriptHandler([&](const QString &identifier, const QString &source, ScriptResultHandler) {
        rig.controller.scripts << source;
        if (!atDetection && journal.openCall(identifier))
            atDetection = *journal.openCall(identifier);
    });
    QSignalSpy started(&journal, &CallJournal::callStarted);
    QSignalSpy answered(&journal, &CallJournal::callAnswered);
    QSignalSpy ended(&journal, &CallJournal::callEnded);
    // Gathers both signals in one list, so a single comparison shows which came, how often and in
    // what order.
    QStringList heard;
    connect(&rig.controller, &AppController::callEnded, this, [&] { heard << u"end script"_s; });
    connect(&rig.controller, &AppController::callMissed, this, [&] { heard << u"missed"_s; });

    if (outgoing)
        rig.source.dial(u"c1"_s, u"5550100"_s, QString());
    else
        rig.source.ring(u"c1"_s, u"5550100"_s, QString());
    QCOMPARE(started.size(), 1);
    const CallEntry start = started.first().first().value<CallEntry>();
    QCOMPARE(start.source, u"sip"_s);
    QCOMPARE(start.device, u"SIP"_s);
    QCOMPARE(start.direction, outgoing ? CallModel::Direction::Outgoing : CallModel::Direction::Incoming);
    // As the service gave them; the detection script carried the prepared number.
    QCOMPARE(start.number, u"5550100"_s);
    QVERIFY(start.name.isEmpty());
    if (outgoing) {
        QVERIFY(rig.controller.scripts.isEmpty());
        QVERIFY(rig.events.isEmpty());
        QCOMPARE(start.corvane, CallModel::CorvaneState::NotSent);
    } else {
        // A value here proves that the journal had the call open before its script went out; the
        // prepared number must already be in it by then.
        QVERIFY(atDetection);
        QCOMPARE(atDetection->identifier, start.identifier);
        QCOMPARE(atDetection->preparedNumber, u"+15550100"_s);
    }

    if (answeredAt >= 0) {
        rig.clock.setMonotonicMs(answeredAt);
        rig.source.answer(u"c1"_s);
    }
    // Set for unanswered calls too, whose duration must stay empty although time has passed.
    rig.clock.setMonotonicMs(63900);
    rig.source.end(u"c1"_s, Outcome(outcome));
    QCOMPARE(answered.size(), answeredAt >= 0 ? 1 : 0);
    QCOMPARE(ended.size(), 1);
    const CallEntry end = ended.first().first().value<CallEntry>();
    QCOMPARE(end.identifier, start.identifier);
    QCOMPARE(end.outcome, std::optional<Outcome>(Outcome(outcome)));
    QCOMPARE(end.duration, duration < 0 ? std::optional<qint64>() : std::optional<qint64>(duration));
    QCOMPARE(heard, told);
    // One detection script plus one for each "end script" in told: 2 for the answered incoming
    // call, 1 for the other incoming ones, 0 for outgoing.
    QCOMPARE(rig.controller.scripts.size(), outgoing ? 0 : 1 + told.count(u"end script"_s));
    QCOMPARE(rig.reporter.openCallCount(), 0);
    QCOMPARE(journal.openCallCount(), 0);
}

QTEST_MAIN(tst_CallSourceReporter)
#include "tst_CallSourceReporter.moc"
