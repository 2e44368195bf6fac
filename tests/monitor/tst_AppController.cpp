// SPDX-License-Identifier: MIT
#include "AppController.h"
#include "CallSourceFixtures.h"
#include "FakeSkype.h"
#include "FakeTimer.h"
#include "FakeWindow.h"
#include "KVE_LoggingScrollView.h"
#include "KVE_UserDefaults.h"
#include "LogTextView.h"
#include "SettingGuard.h"
#include "TestSupport.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::SettingGuard;

namespace {

// Every call the controller makes on Skype, its log and Corvane, in order.
using Events = QStringList;

// Notes the detections and the ends too.
class TrackingController : public CallSourceFixtures::RecordingController
{
public:
    // The base and m_events get the same list, so the notes made here fall in order among the
    // base's own. The list is borrowed and must outlive the controller.
    explicit TrackingController(Events *events)
        : RecordingController(events)
        , m_events(events)
    { }

    // The note is made before AppController's handler runs, so "detected" stands ahead of whatever
    // the handling adds, such as the log line. The device is passed on but not noted.
    void incomingCallDetected(const QString &number, const QString &name, const QString &identifier,
        const QString &device) override
    {
        *m_events << u"detected "_s + number + u" | "_s + name + u" | "_s + identifier;
        AppController::incomingCallDetected(number, name, identifier, device);
    }
    // Noted as "ended <identifier> | <duration>" before the handler runs, so a test can compare
    // the identifier and the seconds in one string.
    void incomingCallEnded(const QString &identifier, qint64 duration) override
    {
        *m_events << u"ended "_s + identifier + u" | "_s + QString::number(duration);
        AppController::incomingCallEnded(identifier, duration);
    }

private:
    Events *m_events;
};

// A controller wired to fakes that write into one event list, so the order between Skype calls,
// log lines and detections can be compared. Members are destroyed in reverse: the label, field and
// button go first, then the controller, while its timer, Skype and event list still exist. Keep
// events first, since the others hold its address.
struct Rig
{
    Rig()
    {
        controller.setTrackerTimer(&timer);
        controller.setSkypeApi(&skype);
        controller.setStartStopButton(&button);
        controller.setCommandField(&commandField);
        controller.setCommandReplyLabel(&replyLabel);
    }

    // The events that start with prefix, prefix removed.
    QStringList only(const QString &prefix) const
    {
        // Keeps the order of the events. only("send ") turns "send GET CALL 12 TYPE" into "GET
        // CALL 12 TYPE", and an event that is nothing but the prefix, such as the log of an empty
        // text, stays in the result as an empty string.
        QStringList result;
        for (const QString &event : events) {
            if (event.startsWith(prefix))
                result << event.mid(prefix.size());
        }
        return result;
    }

    // Feeds the lines one at a time, as separate notifications, so the state left by one line is
    // what the next one meets.
    void parse(const QStringList &lines)
    {
        for (const QString &line : lines)
            controller.parseString(line);
    }

    Events events;
    FakeSkype skype { &events };
    FakeTimer timer { 1000 };
    TrackingController controller { &events };
    QPushButton button;
    QLineEdit commandField;
    QLabel replyLabel;
};

// A call that rang and was told to Corvane: its three replies are in.
QStringList startedCall(const QString &callID)
{
    // The ring comes first, since it makes the controller ask for the details; the three lines
    // after it are the answers. With the last of them the call is complete and detected, so a test
    // that uses this list starts with one detection script already sent.
    const QString call = u"CALL "_s + callID + u' ';
    return { call + u"STATUS RINGING"_s, call + u"TYPE INCOMING_PSTN"_s, call + u"PSTN_NUMBER +15555550100"_s,
        call + u"PARTNER_DISPNAME Ann Lee"_s };
}

// The controller's log line for a detection, with the number and the name each in quotes: Skype
// detected incoming call from "+15555550100" ("Ann Lee").
QString detectedLine(const QString &number, const QString &name)
{
    return u"Skype detected incoming call from \""_s + number + u"\" (\""_s + name + u"\")."_s;
}

} // namespace

// Feeds the controller the lines that Skype would send and compares what comes out: requests to
// Skype, log lines, detections, ends and scripts. A ring asks for type, number and name; once all
// three are known for an incoming call its start is told, and a final status later drops the
// record. The lifecycle tests drive the monitor's switch, sleep and quit through the same event
// list. Settings are shared by the whole process, so tests that need other values hold a
// SettingGuard.
class tst_AppController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialize();

    // The call tracker
    void ringRequestsCallInfoOnce();
    void startIsToldOnceAtTheCompletingLine_data();
    void startIsToldOnceAtTheCompletingLine();
    void lineSetsRecord_data();
    void lineSetsRecord();
    void droppedAndLoggedLines_data();
    void droppedAndLoggedLines();
    void finishedLine_data();
    void finishedLine();
    void recordsAfterFinishKeepTheirOrderAndIdentity();
    void sendSkypeCommandWithoutReplyGivesEmpty();
    void otherPropertiesNeverEndACall();

    // Records that do not pile up
    void finalStatusDropsTheRecord_data();
    void finalStatusDropsTheRecord();
    void finalStatusWaitsForTheReplies();
    void openRecordsAreBounded();
    void skypeLeavingOrAttachingStartsAnewList_data();
    void skypeLeavingOrAttachingStartsAnewList();
    void restartedMonitorKeepsTheCall();

    // Telling Corvane
    void detectionScriptText();
    void detectionScriptEscapesQuotesAndBackslashes();
    void numberIsPrepared_data();
    void numberIsPrepared();
    void numberIsFormattedAfterThePrefix();
    void endScriptText_data();
    void endScriptText();

    // Lifecycle
    void stateTable_data();
    void stateTable();
    void launch_data();
    void launch();
    void consoleUpperCasesAndParsesCommandAndReply();
    void consoleReplyShowsWithoutLogging();
    void consoleCallCommandActsBeforeItIsSent();
    void consoleReplyIsReadWhenItComes();
    void delegateAnswersAndRelease();
    void outletsDestroyedFirst();
    void logGoesToTheConnectedView();
};

void tst_AppController::initialize()
{
    // Registered once, by the first controller; a later call does not register again.
    {
        // Constructing a controller is enough to register the defaults; nothing is called on it.
        // The inner scope ends its life before the values are read.
        Events events;
        TrackingController controller(&events);
    }
    QCOMPARE(KVE_UserDefaults::readBoolDefault(u"shouldLog"_s), false);
    QCOMPARE(KVE_UserDefaults::readBoolDefault(u"startOnLaunch"_s), true);
    QCOMPARE(KVE_UserDefaults::readBoolDefault(u"formatPhoneNumbers"_s), false);
    for (const QString &key : { u"stripPrefix"_s, u"addPrefix"_s }) {
        const QVariant value = KVE_UserDefaults::readDefault(key);
        // An unregistered key would give an invalid QVariant, whose toString() is empty as well.
        // The type check tells a registered empty string from no default at all.
        QCOMPARE(value.typeId(), QMetaType::QString);
        QCOMPARE(value.toString(), u""_s);
    }

    // Replaces the registered false by true. Were the defaults registered again, by the explicit
    // call or by the second controller, the value would fall back to false.
    KVE_UserDefaults::registerDefault(true, u"shouldLog"_s);
    AppController::initialize();
    {
        Events events;
        TrackingController controller(&events);
    }
    QCOMPARE(KVE_UserDefaults::readBoolDefault(u"shouldLog"_s), true);
    // Puts the default back, because it is shared by the process and later tests count on logging
    // being off.
    KVE_UserDefaults::registerDefault(false, u"shouldLog"_s);
}

void tst_AppController::ringRequestsCallInfoOnce()
{
    Rig rig;
    rig.parse({ u"CALL 12 STATUS RINGING"_s });
    QCOMPARE(rig.controller.callCount(), 1);
    const auto call = rig.controller.calls().first();
    QCOMPARE(call->callID(), u"12"_s);
    QCOMPARE(call->ringCount(), 1);
    QVERIFY(call->requestedCallInfo());
    // One request for each detail a detection needs, in this order. The same list is compared
    // again after the second ring.
    const QStringList requests { u"GET CALL 12 TYPE"_s, u"GET CALL 12 PSTN_NUMBER"_s,
        u"GET CALL 12 PARTNER_DISPNAME"_s };
    QCOMPARE(rig.only(u"send "_s), requests);

    // Skype can report the same ring more than once. The count goes up to 2, but the call has
    // already asked for its details, so no request is added. The lower-case line also has to find
    // the record made by the upper-case one.
    rig.parse({ u"call 12 status ringing"_s });
    QCOMPARE(call->ringCount(), 2);
    QCOMPARE(rig.only(u"send "_s), requests);
    QCOMPARE(rig.controller.callCount(), 1);
}

void tst_AppController::startIsToldOnceAtTheCompletingLine_data()
{
    // Each row ends with a different property, so the name, the number and the type each get a
    // turn at completing the call. None of the rows has a ring: the start depends on the three
    // details alone.
    QTest::addColumn<QStringList>("lines");
    const QString type = u"CALL 12 TYPE INCOMING_PSTN"_s;
    const QString number = u"CALL 12 PSTN_NUMBER +15555550100"_s;
    const QString name = u"CALL 12 PARTNER_DISPNAME Ann Lee"_s;
    QTest::newRow("type, number, name") << QStringList { type, number, name };
    QTest::newRow("name, type, number") << QStringList { name, type, number };
    QTest::newRow("number, name, type") << QStringList { number, name, type };
}

void tst_AppController::startIsToldOnceAtTheCompletingLine()
{
    QFETCH(QStringList, lines);
    Rig rig;
    // Two of the three details are in. Telling the start now would send Corvane a call with a part
    // missing.
    rig.parse(lines.mid(0, 2));
    QVERIFY(rig.only(u"detected "_s).isEmpty());
    rig.parse(lines.mid(2));
    rig.parse(lines); // repeated properties tell nothing more

    const auto call = rig.controller.calls().first();
    QVERIFY(call->notifiedCorvaneOfStart());
    QCOMPARE(rig.only(u"detected "_s), QStringList { u"+15555550100 | Ann Lee | "_s + call->identifier() });
    // The detection line follows the notification.
    const qsizetype detected = rig.events.indexOf(u"detected +15555550100 | Ann Lee | "_s + call->identifier());
    // The line right after the notification has to be the log text. It appears although shouldLog
    // is off by default, so that setting does not govern the detection line.
    QCOMPARE(rig.events.value(detected + 1), u"log "_s + detectedLine(u"+15555550100"_s, u"Ann Lee"_s));
    // All three lines came a second time, yet one script was sent: the start flag on the record
    // holds back the repeats.
    QCOMPARE(rig.controller.scripts.size(), 1);
}

void tst_AppController::lineSetsRecord_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("callID");
    // Empty until Skype has sent a number, and "Unknown" once it has sent an empty or blank one.
    // The difference matters, since "Unknown" counts as an answer and an empty string does not.
    QTest::addColumn<QString>("number");
    // A name made of a plus sign and digits is taken as the number: after PSTN_NUMBER
    // +15555550100, the name +15555550199 replaces the number and the name becomes "Unknown". With
    // spaces between the digits, as in "+1 555 555 0199", it stays a name.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<int>("rings");
    // Values beyond 32 bits are held at the limits instead of wrapping: 99999999999 gives
    // 2147483647. Text that is not a number gives 0, and a negative value keeps its sign.
    QTest::addColumn<int>("duration");

    const QString unknown = u"Unknown"_s;
    // newRow returns a reference to the row, and the lambda hands back its address after adding
    // the lines. That lets each entry below go on with << for the remaining columns, which must
    // follow in the order they were added above.
    auto row = [](const char *name, const QStringList &lines) { return &(QTest::newRow(name) << lines); };

    *row("type incoming", { u"CALL 12 TYPE INCOMING_PSTN"_s }) << u"12"_s << u""_s << u""_s << true << 0 << 0;
    *row("type outgoing, any case", { u"CALL 12 TYPE outgoing_pstn"_s })
        << u"12"_s << u""_s << u""_s << false << 0 << 0;
    *row("type word needs spaces", { u"CALL 12 SUBTYPE X"_s }) << u"12"_s << u""_s << u""_s << false << 0 << 0;
    *row("number", { u"CALL 12 PSTN_NUMBER +15555550100"_s })
        << u"12"_s << u"+15555550100"_s << u""_s << false << 0 << 0;
    *row("number empty after space", { u"CALL 12 PSTN_NUMBER "_s }) << u"12"_s << unknown << u""_s << false << 0 << 0;
    *row("number as bare keyword", { u"CALL 208 PSTN_NUMBER"_s }) << u"208"_s << unknown << u""_s << false << 0 << 0;
    *row("number of spaces only", { u"CALL 12 PSTN_NUMBER   "_s }) << u"12"_s << unknown << u""_s << false << 0 << 0;
    // The value is what follows the property word, whatever the word's case.
    *row("number keyword in lower case", { u"call 12 pstn_number 5550123"_s })
        << u"12"_s << u"5550123"_s << u""_s << false << 0 << 0;
    *row("number bare keyword in lower case", { u"call 12 pstn_number"_s })
        << u"12"_s << unknown << u""_s << false << 0 << 0;
    *row("name", { u"CALL 12 PARTNER_DISPNAME Ann Lee"_s }) << u"12"_s << u""_s << u"Ann Lee"_s << false << 0 << 0;
    *row("name of digits becomes the number",
        { u"CALL 12 PSTN_NUMBER +15555550100"_s, u"CALL 12 PARTNER_DISPNAME +15555550199"_s })
        << u"12"_s << u"+15555550199"_s << unknown << false << 0 << 0;
    *row("name of digits and spaces stays a name", { u"CALL 12 PARTNER_DISPNAME +1 555 555 0199"_s })
        << u"12"_s << u""_s << u"+1 555 555 0199"_s << false << 0 << 0;
    *row("name empty keeps the number", { u"CALL 12 PSTN_NUMBER 5550100"_s, u"CALL 12 PARTNER_DISPNAME "_s })
        << u"12"_s << u"5550100"_s << unknown << false << 0 << 0;
    *row("name as bare keyword", { u"CALL 208 PARTNER_DISPNAME"_s }) << u"208"_s << u""_s << unknown << false << 0 << 0;
    *row("name equal to its keyword", { u"CALL 12 PARTNER_DISPNAME partner_dispname"_s })
        << u"12"_s << u""_s << u"partner_dispname"_s << false << 0 << 0;
    *row("name holding type", { u"CALL 12 PARTNER_DISPNAME Joe Type Smith"_s })
        << u"12"_s << u""_s << u"Joe Type Smith"_s << false << 0 << 0;
    *row("name holding type outgoing",
        { u"CALL 12 TYPE INCOMING_P2P"_s, u"CALL 12 PARTNER_DISPNAME Joe Type Outgoing"_s })
        << u"12"_s << u""_s << u"Joe Type Outgoing"_s << true << 0 << 0;
    *row("name holding error 9901", { u"CALL 12 PARTNER_DISPNAME x Error 9901"_s })
        << u"12"_s << u""_s << u"x Error 9901"_s << false << 0 << 0;
    *row("name holding status ringing", { u"CALL 12 PARTNER_DISPNAME Status Ringing"_s })
        << u"12"_s << u""_s << u"Status Ringing"_s << false << 0 << 0;
    *row("name holding pstn_number", { u"CALL 12 PARTNER_DISPNAME PSTN_NUMBER 555"_s })
        << u"12"_s << u""_s << u"PSTN_NUMBER 555"_s << false << 0 << 0;
    *row("name keyword in lower case", { u"call 12 partner_dispname Ann"_s })
        << u"12"_s << u""_s << u"Ann"_s << false << 0 << 0;
    *row("duration keyword in mixed case", { u"CALL 12 Duration 42"_s })
        << u"12"_s << u""_s << u""_s << false << 0 << 42;
    // Each line is read by its property word: text in another property's
    // value (a participant, a subject, a handle) sets nothing.
    *row("name outside the name word", { u"CALL 12 X PARTNER_DISPNAME Ann"_s })
        << u"12"_s << u""_s << u""_s << false << 0 << 0;
    *row("ring inside another property", { u"CALL 12 SUBJECT x STATUS RINGING"_s })
        << u"12"_s << u""_s << u""_s << false << 0 << 0;
    *row("type inside another property",
        { u"CALL 13 CONF_PARTICIPANT 1 mallory INCOMING_P2P INPROGRESS Mal TYPE INCOMING"_s })
        << u"13"_s << u""_s << u""_s << false << 0 << 0;
    *row("outgoing inside another property", { u"CALL 12 TYPE INCOMING_PSTN"_s, u"CALL 12 SUBJECT x TYPE OUTGOING"_s })
        << u"12"_s << u""_s << u""_s << true << 0 << 0;
    *row("number inside another property", { u"CALL 12 TARGET_IDENTITY PSTN_NUMBER 5550100"_s })
        << u"12"_s << u""_s << u""_s << false << 0 << 0;
    *row("name inside another property", { u"CALL 12 PARTNER_HANDLE PARTNER_DISPNAME Eve"_s })
        << u"12"_s << u""_s << u""_s << false << 0 << 0;
    *row("voicemail duration", { u"CALL 12 VM_DURATION 30"_s }) << u"12"_s << u""_s << u""_s << false << 0 << 0;
    // The value follows the property word and one space, whatever it begins with.
    *row("name beginning with a combining mark", { u"CALL 30 PARTNER_DISPNAME \u0301Eve"_s })
        << u"30"_s << u""_s << u"\u0301Eve"_s << false << 0 << 0;
    *row("number beginning with a combining mark", { u"CALL 30 PSTN_NUMBER \u03015550100"_s })
        << u"30"_s << u"\u03015550100"_s << u""_s << false << 0 << 0;
    *row("name non-ASCII", { u"CALL 12 PARTNER_DISPNAME Zoë Ångström"_s })
        << u"12"_s << u""_s << u"Zoë Ångström"_s << false << 0 << 0;
    *row("ring with a non-ASCII call id", { u"CALL é STATUS RINGING"_s })
        << u"é"_s << u""_s << u""_s << false << 1 << 0;
    *row("number non-ASCII", { u"CALL 12 PSTN_NUMBER ＋49 30 Zoë"_s })
        << u"12"_s << u"＋49 30 Zoë"_s << u""_s << false << 0 << 0;
    *row("number non-ASCII bare keyword", { u"CALL ü PSTN_NUMBER "_s })
        << u"ü"_s << unknown << u""_s << false << 0 << 0;
    *row("duration", { u"CALL 12 DURATION 75"_s }) << u"12"_s << u""_s << u""_s << false << 0 << 75;
    *row("duration not a number", { u"CALL 12 DURATION abc"_s }) << u"12"_s << u""_s << u""_s << false << 0 << 0;
    *row("duration held at 32 bits", { u"CALL 12 DURATION 99999999999"_s })
        << u"12"_s << u""_s << u""_s << false << 0 << 2147483647;
    *row("duration held at 32 bits below", { u"CALL 12 DURATION -99999999999"_s })
        << u"12"_s << u""_s << u""_s << false << 0 << int(-2147483647 - 1);
    *row("duration signed, blanks skipped", { u"CALL 12 DURATION  -5"_s })
        << u"12"_s << u""_s << u""_s << false << 0 << -5;
    *row("in progress changes nothing", { u"CALL 12 STATUS INPROGRESS"_s })
        << u"12"_s << u""_s << u""_s << false << 0 << 0;
    *row("ring in lower case", { u"call 12 status ringing"_s }) << u"12"_s << u""_s << u""_s << false << 1 << 0;
    *row("other property", { u"CALL 12 VIDEO_STATUS VIDEO_NONE"_s }) << u"12"_s << u""_s << u""_s << false << 0 << 0;
    *row("call id of a line without spaces", { u"CALLHISTORYCHANGED"_s, u"CALLHISTORYCHANGED"_s })
        << u"CALLHISTORYCHANGED"_s << u""_s << u""_s << false << 0 << 0;
    *row("call id after a lone space", { u"CALL 12"_s }) << u"12"_s << u""_s << u""_s << false << 0 << 0;
    *row("call id of two spaces", { u"CALL  STATUS RINGING"_s }) << u""_s << u""_s << u""_s << false << 1 << 0;
}

void tst_AppController::lineSetsRecord()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, callID);
    Rig rig;
    rig.parse(lines);

    // Each row ends with exactly one record, also where it has two lines, since lines with the
    // same id share one. A word that merely starts with CALL, such as CALLHISTORYCHANGED, gets a
    // record under that whole word.
    QCOMPARE(rig.controller.callCount(), 1);
    const auto call = rig.controller.calls().first();
    QCOMPARE(call->callID(), callID);
    QTEST(call->number(), "number");
    QTEST(call->name(), "name");
    QTEST(call->isIncoming(), "incoming");
    // The cast is needed because QTEST compares with the column's own type, which is int here.
    QTEST(int(call->ringCount()), "rings");
    QTEST(int(call->duration()), "duration");
    // QCOMPARE treats a null and an empty string as equal, so the rows with an empty number or
    // name would not notice a null one. These two checks do.
    QVERIFY(!call->number().isNull());
    QVERIFY(!call->name().isNull());
}

void tst_AppController::droppedAndLoggedLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("shouldLog");
    QTest::addColumn<bool>("logged");
    QTest::addColumn<int>("records");

    // Lines with error 9901 are thrown away before logging and before the call tracker, so even
    // with logging on there is neither a log line nor a record.
    QTest::newRow("error 9901 dropped though logging") << u"ERROR 9901 call not found"_s << true << false << 0;
    // The error text makes the whole line void although it starts like a status line, so call 12
    // gets no record.
    QTest::newRow("error 9901 in a call line, any case") << u"CALL 12 STATUS error 9901"_s << true << false << 0;
    QTest::newRow("other line logged") << u"USER alice ONLINESTATUS ONLINE"_s << true << true << 0;
    QTest::newRow("other line not logged") << u"USER alice ONLINESTATUS ONLINE"_s << false << false << 0;
    QTest::newRow("call line logged") << u"CALL 12 CONF_ID 0"_s << true << true << 1;
    // Logging and tracking are independent: with logging off the line still makes its record.
    QTest::newRow("call line not logged") << u"CALL 12 CONF_ID 0"_s << false << false << 1;
    // Here the error text is part of a person's name. The line has to be read as a name, which
    // means that it is logged and makes a record.
    QTest::newRow("name with error 9901 logged") << u"CALL 12 PARTNER_DISPNAME x ERROR 9901"_s << true << true << 1;
    QTest::newRow("availability text") << u"Skype became unavailable."_s << true << true << 0;
}

void tst_AppController::droppedAndLoggedLines()
{
    QFETCH(QString, line);
    QFETCH(bool, shouldLog);
    SettingGuard setting(u"shouldLog"_s, shouldLog);
    Rig rig;
    rig.controller.parseString(line);
    // The comparison yields a bool that is set against the "logged" column. It holds when the line
    // was logged once, unchanged and with nothing beside it.
    QTEST(rig.only(u"log "_s) == QStringList { line }, "logged");
    QTEST(int(rig.controller.callCount()), "records");
    // None of the rows holds a valid ring, and a record by itself must not make the controller ask
    // Skype for details.
    QVERIFY(rig.only(u"send "_s).isEmpty());
}

void tst_AppController::finishedLine_data()
{
    // The lines parsed before the call finishes. They decide whether Corvane was told of a start,
    // and an end is told just for a call whose start was.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<bool>("ended");

    const QStringList started { u"CALL 12 TYPE INCOMING_PSTN"_s, u"CALL 12 PSTN_NUMBER 5550100"_s,
        u"CALL 12 PARTNER_DISPNAME Ann"_s, u"CALL 12 DURATION 75"_s };
    QTest::newRow("started call") << started << true;
    QTest::newRow("unknown call") << QStringList {} << false;
    // All details are known, but an outgoing call is not announced, so there is no start for an
    // end to belong to.
    QTest::newRow("outgoing call") << QStringList { u"CALL 12 TYPE OUTGOING_PSTN"_s, u"CALL 12 PSTN_NUMBER 5550100"_s,
        u"CALL 12 PARTNER_DISPNAME Ann"_s }
                                   << false;
    // The start was not told because the name is missing. There was no ring either, so no replies
    // are awaited and the record goes at once instead of staying for the late name.
    QTest::newRow("call without a name") << QStringList { u"CALL 12 TYPE INCOMING_PSTN"_s,
        u"CALL 12 PSTN_NUMBER 5550100"_s }
                                         << false;
    // Blanks count as an answer: the name becomes "Unknown", which completes the call, so its
    // start and then its end are told.
    QTest::newRow("name of spaces only completes as Unknown") << QStringList { u"CALL 12 TYPE INCOMING_PSTN"_s,
        u"CALL 12 PSTN_NUMBER 5550100"_s, u"CALL 12 PARTNER_DISPNAME   "_s }
                                                              << true;
}

void tst_AppController::finishedLine()
{
    QFETCH(QStringList, before);
    QFETCH(bool, ended);
    Rig rig;
    rig.parse(before);
    // Looked up before the end, since the finishing line removes the record from the list while
    // its flags and duration are still read below. For the unknown call the lookup must give an
    // object too.
    const auto call = rig.controller.skypeCallWithCallID(u"12"_s);
    // Sent twice on purpose. The second line meets a call that is already gone and must neither
    // make a record nor tell the end again.
    rig.parse({ u"CALL 12 STATUS FINISHED"_s, u"CALL 12 STATUS FINISHED"_s });

    QCOMPARE(rig.controller.callCount(), 0);
    QCOMPARE(call->notifiedCorvaneOfEnd(), ended);
    const QString duration = before.isEmpty() ? u"0"_s : QString::number(call->duration());
    QCOMPARE(rig.only(u"ended "_s), ended ? QStringList { call->identifier() + u" | "_s + duration } : QStringList {});

    // Skype's lines after the end make no new record.
    rig.parse({ u"CALL 12 DURATION 75"_s, u"CALL 12 VAA_INPUT_STATUS FALSE"_s });
    QCOMPARE(rig.controller.callCount(), 0);
}

void tst_AppController::recordsAfterFinishKeepTheirOrderAndIdentity()
{
    Rig rig;
    // Five outgoing calls with all their details. None of them is announced, and with no replies
    // outstanding a final status can drop the record at once.
    for (int id = 1; id <= 5; ++id) {
        const QString call = u"CALL %1 "_s.arg(id);
        rig.parse({ call + u"STATUS RINGING"_s, call + u"TYPE OUTGOING_PSTN"_s, call + u"PSTN_NUMBER 5550100"_s,
            call + u"PARTNER_DISPNAME Ann"_s });
    }
    const auto before = rig.controller.calls();
    rig.parse({ u"CALL 2 STATUS FINISHED"_s, u"CALL 4 STATUS FINISHED"_s, u"CALL 6 CONF_ID 0"_s });

    QStringList ids;
    for (const auto &call : rig.controller.calls())
        ids << call->callID();
    // Calls 2 and 4 are gone, the others kept their order, and the new call 6 stands at the end.
    QCOMPARE(ids, (QStringList { u"1"_s, u"3"_s, u"5"_s, u"6"_s }));
    // Index 2 of the earlier list is call 3, as the ids start at 1. The lookup must still lead to
    // the same object, not to a neighbour that moved up when call 2 was removed.
    QVERIFY(rig.controller.skypeCallWithCallID(u"3"_s) == before.at(2));
    QVERIFY(rig.controller.skypeCallWithCallID(u"5"_s) == before.at(4));
    QCOMPARE(rig.controller.skypeCallWithCallID(u"5"_s)->ringCount(), 1);
    QCOMPARE(rig.controller.callCount(), 4);
}

void tst_AppController::sendSkypeCommandWithoutReplyGivesEmpty()
{
    Rig rig;
    rig.skype.replies.insert(u"PING"_s, u"PONG"_s);
    QCOMPARE(rig.controller.sendSkypeCommand(u"PING"_s), u"PONG"_s);
    // The fake has no answer for this command. The caller gets an empty string that is not null,
    // which is checked by itself because QCOMPARE does not tell the two apart.
    const QString none = rig.controller.sendSkypeCommand(u"GET CALL 1 TYPE"_s);
    QVERIFY(!none.isNull());
    QCOMPARE(none, u""_s);

    // A controller without a Skype API has nobody to send to and must give the same empty,
    // non-null answer.
    AppController unconnected;
    QVERIFY(!unconnected.sendSkypeCommand(u"PING"_s).isNull());
}

void tst_AppController::otherPropertiesNeverEndACall()
{
    // A participant's display name that holds a status: the call went on,
    // and only Skype's own status line ends it.
    SettingGuard setting(u"shouldLog"_s, true);
    Rig rig;
    rig.parse(startedCall(u"13"_s));
    const QString identifier = rig.controller.calls().first()->identifier();
    rig.parse({ u"CALL 13 STATUS INPROGRESS"_s, u"CALL 13 DURATION 5"_s,
        u"CALL 13 CONF_PARTICIPANT 1 mallory INCOMING_P2P INPROGRESS Mal STATUS FINISHED"_s,
        u"CALL 13 CONF_PARTICIPANT 2 eve INCOMING_P2P INPROGRESS Eve STATUS MISSED"_s, u"CALL 13 DURATION 60"_s });
    QVERIFY(rig.only(u"ended "_s).isEmpty());
    QCOMPARE(rig.controller.callCount(), 1);
    rig.parse({ u"CALL 13 STATUS FINISHED"_s });
    // The end carries the last duration reported, 60 and not the earlier 5, and the identifier the
    // call was detected with.
    QCOMPARE(rig.only(u"ended "_s), QStringList { identifier + u" | 60"_s });
}

void tst_AppController::finalStatusDropsTheRecord_data()
{
    QTest::addColumn<QString>("status");
    // FINISHED is the one status in the rows that sends an end. A missed call is told by a signal
    // instead, and the remaining statuses just drop the record.
    QTest::addColumn<bool>("ended");  // the end script is sent
    QTest::addColumn<bool>("missedToo"); // callMissed is told

    QTest::newRow("finished") << u"FINISHED"_s << true << false;
    QTest::newRow("missed") << u"MISSED"_s << false << true;
    QTest::newRow("refused") << u"REFUSED"_s << false << false;
    QTest::newRow("busy") << u"BUSY"_s << false << false;
    QTest::newRow("cancelled") << u"CANCELLED"_s << false << false;
    QTest::newRow("failed") << u"FAILED"_s << false << false;
    // Statuses are matched without regard to case, so "missed" must act as "MISSED" does.
    QTest::newRow("in lower case") << u"missed"_s << false << true;
}

void tst_AppController::finalStatusDropsTheRecord()
{
    QFETCH(QString, status);
    Rig rig;
    // A spy records from its construction on, so it has to exist before the lines that may emit
    // the signal are parsed.
    QSignalSpy missed(&rig.controller, &AppController::callMissed);
    rig.parse(startedCall(u"12"_s));
    rig.parse({ u"CALL 12 DURATION 7"_s });
    // Read now because the final status takes the record off the list, and first() on an empty
    // list is not allowed.
    const QString identifier = rig.controller.calls().first()->identifier();
    rig.parse({ u"CALL 12 STATUS "_s + status });
    QCOMPARE(rig.controller.callCount(), 0);

    // Skype repeats statuses and goes on about an ended call: no new record,
    // nothing told twice.
    rig.parse({ u"CALL 12 STATUS "_s + status, u"CALL 12 SEEN TRUE"_s, u"CALL 12 VAA_INPUT_STATUS FALSE"_s,
        u"CALL 12 PARTNER_DISPNAME Ann Lee"_s });
    QCOMPARE(rig.controller.callCount(), 0);
    QFETCH(bool, ended);
    QCOMPARE(rig.only(u"ended "_s), ended ? QStringList { identifier + u" | 7"_s } : QStringList {});
    // The detection sent one script. A finished call adds the end script, which makes two; with
    // the other statuses it stays at one.
    QCOMPARE(rig.controller.scripts.size(), ended ? 2 : 1);
    QFETCH(bool, missedToo);
    QCOMPARE(missed.size(), missedToo ? 1 : 0);
    if (missedToo)
        QCOMPARE(missed.first().first().toString(), identifier);
}

void tst_AppController::finalStatusWaitsForTheReplies()
{
    Rig rig;
    QSignalSpy missed(&rig.controller, &AppController::callMissed);
    // Missed before Skype's replies came: Corvane still hears of the call.
    rig.parse({ u"CALL 20 STATUS RINGING"_s, u"CALL 20 STATUS MISSED"_s, u"CALL 20 TYPE INCOMING_PSTN"_s,
        u"CALL 20 PSTN_NUMBER +15555550120"_s });
    // The final status has come but the name has not, so the record is held back. Dropping it now
    // would lose the detection.
    QCOMPARE(rig.controller.callCount(), 1);
    // The missing name completes the call. In this one step it is detected, reported as missed and
    // dropped.
    rig.parse({ u"CALL 20 PARTNER_DISPNAME Ann Lee"_s });
    QCOMPARE(rig.controller.callCount(), 0);
    QCOMPARE(rig.only(u"detected "_s).size(), 1);
    QCOMPARE(missed.size(), 1);

    // Replies that never come: the record goes after 5 s, and a reply later
    // than that makes none.
    rig.parse({ u"CALL 21 STATUS RINGING"_s, u"CALL 21 TYPE INCOMING_PSTN"_s, u"CALL 21 STATUS REFUSED"_s });
    // The fake clock stands still while lines are parsed, so the wait is counted from the REFUSED
    // line. At 4999 ms the record must still be there; one more millisecond reaches the limit of
    // 5000.
    rig.timer.advance(4999);
    QCOMPARE(rig.controller.callCount(), 1);
    rig.timer.advance(1);
    QCOMPARE(rig.controller.callCount(), 0);
    rig.parse({ u"CALL 21 PSTN_NUMBER +15555550121"_s, u"CALL 21 PARTNER_DISPNAME Bo"_s });
    QCOMPARE(rig.controller.callCount(), 0);
    // The single detection is that of call 20. Call 21 ran out of time, so its late number and
    // name must not announce it.
    QCOMPARE(rig.only(u"detected "_s).size(), 1);
    // With no record left waiting, no further wake-up may stay set on the timer.
    QVERIFY(!rig.timer.wake);
}

void tst_AppController::openRecordsAreBounded()
{
    Rig rig;
    // This call has been told to Corvane, so dropping it would lose its end. It is also the
    // oldest, which makes it the first to go if age alone decided.
    rig.parse(startedCall(u"1"_s));
    rig.parse({ u"CALL 2 STATUS RINGING"_s, u"CALL 2 STATUS FINISHED"_s }); // waits for its replies
    // Ids 3 up to maxOpen, together with calls 1 and 2, fill the list to the brim. CONF_ID makes a
    // record without a ring, so nothing is requested for these calls.
    for (int id = 3; id <= qsizetype(CallRecords::maxOpen); ++id)
        rig.controller.parseString(u"CALL %1 CONF_ID 0"_s.arg(id));
    QCOMPARE(rig.controller.callCount(), CallRecords::maxOpen);

    TestSupport::StderrCapture capture;
    // Two calls more than the list can hold, so two records have to make room. The ids must be new
    // ones, which holds as long as maxOpen stays below 1001.
    rig.parse({ u"CALL 1001 STATUS RINGING"_s, u"CALL 1002 STATUS RINGING"_s });
    const QList<QByteArray> logged = capture.entries();
    // The oldest not yet told to Corvane go first; the started call stays.
    QCOMPARE(logged.size(), 2);
    QVERIFY2(logged.first().contains("\"2\""), logged.first().constData());
    QVERIFY2(logged.last().contains("\"3\""), logged.last().constData());
    QCOMPARE(rig.controller.callCount(), CallRecords::maxOpen);
    const auto calls = rig.controller.calls();
    QCOMPARE(calls.first()->callID(), u"1"_s);
    // With 2 and 3 gone, call 4 follows call 1 directly, and the newest call is the last.
    QCOMPARE(calls.at(1)->callID(), u"4"_s);
    QCOMPARE(calls.last()->callID(), u"1002"_s);
    // The started call was kept so that its end can still be told, which is proved here.
    rig.parse({ u"CALL 1 STATUS FINISHED"_s });
    QCOMPARE(rig.only(u"ended "_s).size(), 1);
}

void tst_AppController::skypeLeavingOrAttachingStartsAnewList_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Skype left the bus") << u"unavailable"_s;
    QTest::newRow("another Skype took the name") << u"available"_s;
}

void tst_AppController::skypeLeavingOrAttachingStartsAnewList()
{
    QFETCH(QString, action);
    Rig rig;
    rig.controller.toggleMonitor();
    // Leaves one call ended and one still open, because both kinds of memory must be cleared: the
    // open records and the ids whose later lines are ignored.
    rig.parse(startedCall(u"4"_s) + QStringList { u"CALL 4 STATUS FINISHED"_s });
    rig.parse(startedCall(u"5"_s) + QStringList { u"CALL 5 DURATION 30"_s });
    const QString old = rig.controller.skypeCallWithCallID(u"5"_s)->identifier();
    // The second row skips this call: Skype is reported available again without having been
    // reported gone, and that alone must start a new list.
    if (action == u"unavailable"_s)
        rig.controller.skypeBecameUnavailable({});
    rig.controller.skypeBecameAvailable({});
    rig.controller.skypeAttachResponse(1);
    QCOMPARE(rig.controller.callCount(), 0);
    // Skype's coming and going clears the calls but does not switch off the monitor.
    QVERIFY(rig.controller.isRunning());

    // Skype numbers its calls anew: the ids are new calls.
    rig.events.clear();
    // Call 4 ended earlier, and its lines would be ignored if that were still remembered. Both ids
    // must now be detected as new calls.
    rig.parse(startedCall(u"5"_s) + startedCall(u"4"_s) + QStringList { u"CALL 5 DURATION 3"_s,
        u"CALL 5 STATUS FINISHED"_s });
    const QStringList detected = rig.only(u"detected "_s);
    QCOMPARE(detected.size(), 2);
    // Call 5 is parsed first, so it is the first detection. Its identifier must differ from that
    // of the earlier call 5, or Corvane would mix up the two.
    QVERIFY(!detected.first().endsWith(old));
    QCOMPARE(rig.only(u"ended "_s).size(), 1);
    QVERIFY(rig.only(u"ended "_s).first().endsWith(u" | 3"_s));
    // Call 5 has finished and call 4 is still open.
    QCOMPARE(rig.controller.callCount(), 1);
}

void tst_AppController::restartedMonitorKeepsTheCall()
{
    // The user stops and starts again while Skype runs on: the call under way
    // is the same call, and its end still reaches Corvane.
    Rig rig;
    rig.controller.toggleMonitor();
    rig.controller.skypeAttachResponse(1);
    rig.parse(startedCall(u"5"_s));
    const QString identifier = rig.controller.skypeCallWithCallID(u"5"_s)->identifier();
    // Stopping and attaching again is not the same as Skype becoming available: no such report
    // comes in between, so the records and their identifiers must last.
    rig.controller.stopMonitoring();
    rig.controller.toggleMonitor();
    rig.controller.skypeAttachResponse(1);
    rig.events.clear();
    rig.parse({ u"CALL 5 DURATION 30"_s, u"CALL 5 STATUS FINISHED"_s });
    // The identifier was taken before the restart. A record made afresh would have another one,
    // and without its start being told there would be no end at all.
    QCOMPARE(rig.only(u"ended "_s), QStringList { identifier + u" | 30"_s });
}

void tst_AppController::detectionScriptText()
{
    Rig rig;
    rig.parse({ u"CALL 12 TYPE INCOMING_PSTN"_s, u"CALL 12 PSTN_NUMBER +15555550100"_s,
        u"CALL 12 PARTNER_DISPNAME Ann Lee"_s });
    // The identifier belongs to the single call and cannot be written into the expected text, so
    // it is read from the record.
    const QString identifier = rig.controller.calls().first()->identifier();
    QCOMPARE(rig.controller.scripts,
        QStringList { u"tell application \"Corvane\" to call detected number \"+15555550100\" name \"Ann Lee\" "
                      u"device \"Skype\" identifier \""_s
            + identifier + u"\""_s });
}

void tst_AppController::detectionScriptEscapesQuotesAndBackslashes()
{
    // Quotes become \" and backslashes become \\, so the name stays inside its string literal.
    // Without that, the quote after Eve would close the literal and the rest would be read as
    // script.
    QCOMPARE(AppController::detectionScript(u"+1\"5"_s, u"Eve\" & (do shell script \"x\") & \"\\"_s, u"ID-1"_s, u"Skype"_s),
        u"tell application \"Corvane\" to call detected number \"+1\\\"5\" "
        u"name \"Eve\\\" & (do shell script \\\"x\\\") & \\\"\\\\\" device \"Skype\" identifier \"ID-1\""_s);
}

void tst_AppController::numberIsPrepared_data()
{
    QTest::addColumn<QString>("strip");
    QTest::addColumn<QString>("add");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");

    QTest::newRow("defaults") << u""_s << u""_s << u"+15555550100"_s << u"+15555550100"_s;
    QTest::newRow("strip") << u"+1"_s << u""_s << u"+15555550100"_s << u"5555550100"_s;
    // The prefix is stripped before the other is added: +15555550100 loses +1 and becomes
    // 5555550100, then gets the 0 in front.
    QTest::newRow("strip and add") << u"+1"_s << u"0"_s << u"+15555550100"_s << u"05555550100"_s;
    // The number does not begin with +44, so nothing is cut.
    QTest::newRow("strip not a prefix") << u"+44"_s << u""_s << u"+15555550100"_s << u"+15555550100"_s;
    // The prefix is compared without regard to case, so "sip:" also removes "SIP:".
    QTest::newRow("strip ignores case") << u"sip:"_s << u""_s << u"SIP:5550100"_s << u"5550100"_s;
    QTest::newRow("add only") << u""_s << u"9"_s << u"5550100"_s << u"95550100"_s;
    // Skype-to-Skype calls have no number: the placeholder was sent as "+1Unknown".
    QTest::newRow("placeholder kept") << u"U"_s << u"+1"_s << u"Unknown"_s << u"Unknown"_s;
}

void tst_AppController::numberIsPrepared()
{
    QFETCH(QString, strip);
    QFETCH(QString, add);
    QFETCH(QString, number);
    QFETCH(QString, expected);
    // Both settings are in place before the controller is built and stay so until the test
    // function ends.
    SettingGuard stripSetting(u"stripPrefix"_s, strip);
    SettingGuard addSetting(u"addPrefix"_s, add);
    Rig rig;
    // Called directly, without the tracker, so the script shows what the prefix settings alone do
    // to the number.
    rig.controller.incomingCallDetected(number, u"Ann"_s, u"ID"_s, u"Skype"_s);
    QCOMPARE(rig.controller.scripts, QStringList { AppController::detectionScript(expected, u"Ann"_s, u"ID"_s, u"Skype"_s) });
}

void tst_AppController::numberIsFormattedAfterThePrefix()
{
    // The address book's formats; the added "1" makes the prefixed format fit.
    const QString preferences = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(u"Library/Preferences"_s);
    // mkpath makes the parent folders as well and succeeds if the path is there already.
    QVERIFY(QDir().mkpath(preferences));
    QFile file(preferences + u"/com.apple.addressbook.plist"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Each # stands for one digit. The first format takes ten digits, the second a leading 1 and
    // ten more, so the one that fits shows whether the prefix was added before or after
    // formatting.
    file.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict><key>ABPhoneFormat-PhoneFormatter</key><array>"
        "<string>(###) ###-####</string><string>1 (###) ###-####</string></array></dict></plist>\n");
    // Closing flushes the buffered data, so the whole list is on disk before the controller looks
    // for the formats.
    file.close();

    // 5555550100 becomes 15555550100 with the prefix, and these eleven digits fit "1 (###)
    // ###-####", which gives 1 (555) 555-0100.
    SettingGuard add(u"addPrefix"_s, u"1"_s);
    SettingGuard format(u"formatPhoneNumbers"_s, true);
    Rig rig;
    rig.controller.incomingCallDetected(u"5555550100"_s, u"Ann"_s, u"ID"_s, u"Skype"_s);
    QCOMPARE(rig.controller.scripts,
        QStringList { AppController::detectionScript(u"1 (555) 555-0100"_s, u"Ann"_s, u"ID"_s, u"Skype"_s) });
    // Removed so that no later test finds these formats.
    QVERIFY(file.remove());
}

void tst_AppController::endScriptText_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << u"0:00"_s;
    QTest::newRow("minutes") << 75 << u"1:15"_s;
    // 3675 s is 3600 + 60 + 15. Minutes are padded to two digits once there are hours, while 75 s
    // gives a plain 1:15; seconds have two digits in each row.
    QTest::newRow("hours") << 3675 << u"1:01:15"_s;
}

void tst_AppController::endScriptText()
{
    QFETCH(int, duration);
    QFETCH(QString, text);
    Rig rig;
    // No call with this identifier was tracked. The script is built from the two arguments alone.
    rig.controller.incomingCallEnded(u"5A1F-00"_s, duration);
    // The whole script is compared, tabs and line ends included. It looks up the log entry by its
    // identifier, puts a line break after a note that is already there, adds the duration and sets
    // the end date.
    const QString expected = u"try\n"
                             u"\ttell application \"Corvane\"\n"
                             u"\t\ttell ((call log entries whose identifier = \"5A1F-00\")'s item 1)\n"
                             u"\t\t\tset call_log_entry_note to (get note)\n"
                             u"\t\t\tif ((call_log_entry_note count) > 0) then set call_log_entry_note to "
                             u"call_log_entry_note & return\n"
                             u"\t\t\tset call_log_entry_note to call_log_entry_note & \"Call duration: "_s
        + text
        + u"\"\n"
          u"\t\t\tset note to call_log_entry_note\n"
          u"\t\t\tset end date to (current date)\n"
          u"\t\tend tell\n"
          u"\tend tell\n"
          u"end try\n"_s;
    QCOMPARE(rig.controller.scripts, QStringList { expected });
}

void tst_AppController::stateTable_data()
{
    QTest::addColumn<bool>("startRunning");
    QTest::addColumn<bool>("skypeRunning");
    QTest::addColumn<bool>("skypeAvailable");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected"); // Skype calls and log lines, in order
    QTest::addColumn<bool>("running");
    // A null title means that the row does not check the button, which is not the same as
    // expecting an empty text.
    QTest::addColumn<QString>("title");

    const QString start = u"Start"_s, stop = u"Stop"_s;
    // Starting asks both questions, in this order, even when the first answer is already no.
    const QString asked[] = { u"isSkypeRunning"_s, u"isSkypeAvailable"_s };
    const QString disconnected = u"log Disconnected."_s;
    // Shorthand for the rows in which Skype is running and available. Like newRow it gives access
    // to the row, so the expected events, the state and the title are added to the result with <<.
    auto row = [](const char *name, bool running, const QStringList &actions) {
        return &(QTest::newRow(name) << running << true << true << actions);
    };

    *row("toggle stopped: connects", false, { u"toggle"_s })
        << QStringList { asked[0], asked[1], u"connect"_s } << true << stop;
    QTest::newRow("toggle stopped, not available")
        << false << true << false << QStringList { u"toggle"_s }
        << QStringList { asked[0], asked[1], u"log Error: Skype is running but is not available."_s } << false
        << QString();
    // Not running has its own message, although the fake claims to be available at the same time.
    QTest::newRow("toggle stopped, not running")
        << false << false << true << QStringList { u"toggle"_s }
        << QStringList { asked[0], asked[1], u"log Error: Skype is not running."_s } << false << QString();
    *row("toggle running: stops", true, { u"toggle"_s })
        << QStringList { u"disconnect"_s, disconnected } << false << start;
    *row("toggle twice from running", true, { u"toggle"_s, u"toggle"_s })
        << QStringList { u"disconnect"_s, disconnected, asked[0], asked[1], u"connect"_s } << true << stop;
    *row("stop stopped", false, { u"stop"_s }) << QStringList {} << false << start;
    *row("stop running", true, { u"stop"_s }) << QStringList { u"disconnect"_s, disconnected } << false << start;
    *row("attach 1 stopped", false, { u"attach 1"_s })
        << QStringList { u"log Successfully connected to Skype."_s } << false << QString();
    *row("attach 1 running", true, { u"attach 1"_s })
        << QStringList { u"log Successfully connected to Skype."_s } << true << stop;
    *row("attach 0 stopped", false, { u"attach 0"_s }) << QStringList { u"log Failed to connect."_s } << false << start;
    *row("attach 0 running", true, { u"attach 0"_s })
        << QStringList { u"log Failed to connect."_s, u"disconnect"_s, disconnected } << false << start;
    *row("attach 2 running", true, { u"attach 2"_s })
        << QStringList { u"log Unknown response from Skype."_s } << true << stop;
    *row("sleep running, wake", true, { u"sleep"_s, u"wake"_s })
        << QStringList { u"disconnect"_s, disconnected, asked[0], asked[1], u"connect"_s } << true << stop;
    *row("sleep stopped, wake", false, { u"sleep"_s, u"wake"_s }) << QStringList {} << false << start;
    *row("wake without sleep", true, { u"wake"_s }) << QStringList {} << true << stop;
    *row("wake twice after sleep", true, { u"sleep"_s, u"wake"_s, u"wake"_s }) << QStringList { u"disconnect"_s,
        disconnected, asked[0], asked[1], u"connect"_s, u"disconnect"_s, disconnected }
                                                                               << false << start;
    *row("terminate running", true, { u"terminate"_s })
        << QStringList { u"disconnect"_s, disconnected } << false << start;
    *row("terminate stopped", false, { u"terminate"_s }) << QStringList {} << false << start;
    // The windows live on while quit waits for the last scripts: nothing starts again.
    *row("toggle after terminate", true, { u"terminate"_s, u"toggle"_s })
        << QStringList { u"disconnect"_s, disconnected } << false << start;
    *row("wake after sleep, then terminate", true, { u"sleep"_s, u"terminate"_s, u"wake"_s })
        << QStringList { u"disconnect"_s, disconnected } << false << start;
    *row("unavailable running", true, { u"unavailable"_s, u"available"_s }) << QStringList {} << true << stop;
    *row("notification running", true, { u"CALL 1 STATUS RINGING"_s }) << QStringList { u"send GET CALL 1 TYPE"_s,
        u"send GET CALL 1 PSTN_NUMBER"_s, u"send GET CALL 1 PARTNER_DISPNAME"_s }
                                                                       << true << stop;
}

void tst_AppController::stateTable()
{
    QFETCH(bool, startRunning);
    QFETCH(QStringList, actions);
    Rig rig;
    if (startRunning) {
        // Started through the ordinary switch, with the fake's answers still at their defaults.
        // The row's answers are set afterwards, so they affect the actions and not this start.
        rig.controller.toggleMonitor();
        QVERIFY(rig.controller.isRunning());
    }
    QFETCH(bool, skypeRunning);
    QFETCH(bool, skypeAvailable);
    rig.skype.running = skypeRunning;
    rig.skype.available = skypeAvailable;
    // Forgets the events of the start, so that the expected list holds those of the actions alone.
    rig.events.clear();

    // Each action names one entry point of the controller. A text that matches none of them is
    // passed on as a notification from Skype, which is how a CALL line can stand in the list.
    for (const QString &action : actions) {
        if (action == u"toggle"_s)
            rig.controller.toggleMonitor();
        else if (action == u"stop"_s)
            rig.controller.stopMonitoring();
        else if (action.startsWith(u"attach "_s))
            rig.controller.skypeAttachResponse(action.mid(7).toUInt());
        else if (action == u"sleep"_s)
            rig.controller.systemWillSleep();
        else if (action == u"wake"_s)
            rig.controller.systemDidWake();
        else if (action == u"terminate"_s)
            rig.controller.applicationWillTerminate();
        else if (action == u"unavailable"_s)
            rig.controller.skypeBecameUnavailable({});
        else if (action == u"available"_s)
            rig.controller.skypeBecameAvailable({});
        else
            rig.controller.skypeNotificationReceived(action);
    }
    QTEST(rig.events, "expected");
    QTEST(rig.controller.isRunning(), "running");
    QFETCH(QString, title);
    // isNull() and not isEmpty(), because only a null title means that the button is left
    // unchecked.
    if (!title.isNull())
        QCOMPARE(rig.button.text(), title);
}

void tst_AppController::launch_data()
{
    QTest::addColumn<bool>("startOnLaunch");
    QTest::addColumn<bool>("skypeRunning");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("title");

    // What happens on each launch, in this order: the controller makes itself Skype's delegate,
    // both windows are centred and the launch is logged. An automatic start comes after that.
    const QStringList opening { u"setSkypeDelegate"_s, u"center Preferences"_s, u"center Main"_s,
        u"log Corvane Skype Monitor launched."_s };
    QTest::newRow("starts on launch") << true << true
                                      << opening
            + QStringList { u"isSkypeRunning"_s, u"isSkypeAvailable"_s, u"connect"_s }
                                      << u"Stop"_s;
    QTest::newRow("Skype not running") << true << false
                                       << opening
            + QStringList { u"isSkypeRunning"_s, u"isSkypeAvailable"_s, u"log Error: Skype is not running."_s }
                                       << QString();
    // With the setting off, Skype is not even asked whether it runs, and the button keeps its
    // text.
    QTest::newRow("start on launch off") << false << true << opening << QString();
}

void tst_AppController::launch()
{
    QFETCH(bool, startOnLaunch);
    QFETCH(bool, skypeRunning);
    SettingGuard setting(u"startOnLaunch"_s, startOnLaunch);
    Rig rig;
    rig.skype.running = skypeRunning;
    // The fake windows write to the same event list, so the order of the centring is checked along
    // with the rest.
    FakeWindow mainWindow(u"Main"_s, &rig.events);
    FakeWindow prefsWindow(u"Preferences"_s, &rig.events);
    rig.controller.setMainWindow(&mainWindow);
    rig.controller.setPrefsWindow(&prefsWindow);
    rig.controller.parseString(u"CALL 1 CONF_ID 0"_s); // dropped with the list
    // Everything the launch uses has to be connected before this call: the Skype fake and the
    // button by the rig, the two windows above.
    rig.controller.awakeFromNib();

    // The CALL line parsed before the launch left no event, as logging is off and the line is no
    // ring. The list can therefore be compared from its very beginning.
    QTEST(rig.events, "expected");
    QVERIFY(rig.skype.delegate == &rig.controller);
    QCOMPARE(rig.controller.callCount(), 0);
    QFETCH(QString, title);
    // Here the null title is compared too. It equals an empty text, which says that the button was
    // not touched.
    QCOMPARE(rig.button.text(), title);
}

void tst_AppController::consoleUpperCasesAndParsesCommandAndReply()
{
    SettingGuard setting(u"shouldLog"_s, true);
    Rig rig;
    // Upper-casing turns ß into SS, so the reply is filed under the longer spelling. If the letter
    // were left as it is, the fake would find no reply.
    rig.skype.replies.insert(u"GET CALL 12 TYPE STRASSE"_s, u"CALL 12 TYPE INCOMING_PSTN"_s);
    rig.commandField.setText(u"get call 12 type straße"_s);
    rig.controller.sendCommand();

    QCOMPARE(rig.commandField.text(), u"GET CALL 12 TYPE STRASSE"_s);
    // The command is logged before it is sent, and the reply after that.
    QCOMPARE(rig.events,
        (QStringList { u"log GET CALL 12 TYPE STRASSE"_s, u"send GET CALL 12 TYPE STRASSE"_s,
            u"log CALL 12 TYPE INCOMING_PSTN"_s }));
    // The reply went through the same parsing as a notification, so it made call 12 and marked it
    // as incoming.
    QVERIFY(rig.controller.skypeCallWithCallID(u"12"_s)->isIncoming());

    // Without a reply, the empty text is parsed (and logged).
    rig.events.clear();
    rig.commandField.setText(u"ping"_s);
    rig.controller.sendCommand();
    QCOMPARE(rig.events, (QStringList { u"log PING"_s, u"send PING"_s, u"log "_s }));
}

void tst_AppController::consoleReplyShowsWithoutLogging()
{
    // shouldLog off (the default): nothing goes to the log, the reply shows
    // under the field all the same.
    Rig rig;
    // The fake now keeps the reply callbacks in a list in place of answering at once, so the test
    // chooses when and in which order the replies arrive.
    rig.skype.deferReplies = true;
    rig.commandField.setText(u"get userstatus"_s);
    rig.controller.sendCommand();
    QCOMPARE(rig.replyLabel.text(), u"Waiting for Skype's reply…"_s);
    rig.commandField.setText(u"ping"_s);
    rig.controller.sendCommand();
    // The earlier command's reply comes last: it does not stand for PING's.
    rig.skype.deferred.at(1)(u"PONG"_s);
    QCOMPARE(rig.replyLabel.text(), u"Reply: PONG"_s);
    rig.skype.deferred.at(0)(u"USERSTATUS ONLINE"_s);
    // The late answer to the first command must not replace the one that belongs to the newest
    // command.
    QCOMPARE(rig.replyLabel.text(), u"Reply: PONG"_s);
    QCOMPARE(rig.only(u"log "_s), QStringList());
    // Plain text keeps the label from reading markup in a reply as formatting.
    QCOMPARE(rig.replyLabel.textFormat(), Qt::PlainText);

    // Back to immediate answers, but the fake has none for this command, so the label has to say
    // so instead of keeping the waiting text.
    rig.skype.deferReplies = false;
    rig.commandField.setText(u"get userstatus"_s);
    rig.controller.sendCommand();
    QCOMPARE(rig.replyLabel.text(), u"No reply from Skype."_s);
}

void tst_AppController::consoleCallCommandActsBeforeItIsSent()
{
    Rig rig;
    rig.parse({ u"CALL 12 TYPE INCOMING_PSTN"_s, u"CALL 12 PSTN_NUMBER 5550100"_s, u"CALL 12 PARTNER_DISPNAME Ann"_s });
    const QString identifier = rig.controller.calls().first()->identifier();
    rig.events.clear();
    rig.commandField.setText(u"call 12 status finished"_s);
    rig.controller.sendCommand();
    // The end is told before the command goes out. The duration is 0 because no DURATION line
    // came, and there is no log event since logging is off.
    QCOMPARE(rig.events, (QStringList { u"ended "_s + identifier + u" | 0"_s, u"send CALL 12 STATUS FINISHED"_s }));
    QCOMPARE(rig.controller.callCount(), 0);
}

void tst_AppController::consoleReplyIsReadWhenItComes()
{
    SettingGuard setting(u"shouldLog"_s, true);
    Rig rig;
    rig.skype.deferReplies = true;
    rig.commandField.setText(u"get call 12 type"_s);
    rig.controller.sendCommand();
    rig.commandField.setText(u"ping"_s);
    // The second command is sent while the first still has no reply, so sending must not block or
    // refuse.
    rig.controller.sendCommand();
    // Nothing waits for Skype: its lines are read meanwhile.
    rig.controller.parseString(u"CALL 12 STATUS RINGING"_s);
    QCOMPARE(rig.skype.deferred.size(), size_t(2));
    rig.skype.deferred.at(0)(u"CALL 12 TYPE INCOMING_PSTN"_s);
    // No reply (an error, the command timeout): the empty text.
    rig.skype.deferred.at(1)(std::nullopt);
    // The log follows the order of arrival: both commands, the ring that came in between, then the
    // two replies. The missing reply is logged as an empty text.
    QCOMPARE(rig.only(u"log "_s), (QStringList { u"GET CALL 12 TYPE"_s, u"PING"_s, u"CALL 12 STATUS RINGING"_s,
                                      u"CALL 12 TYPE INCOMING_PSTN"_s, QString() }));
    // The record was made by the ring, and the reply that came later filled in its type.
    QVERIFY(rig.controller.skypeCallWithCallID(u"12"_s)->isIncoming());
}

void tst_AppController::delegateAnswersAndRelease()
{
    Events events;
    // Declared outside the inner scope, so the fake is still there when the controller goes and
    // its delegate pointer can be looked at afterwards.
    FakeSkype skype(&events);
    {
        AppController controller;
        QCOMPARE(controller.clientApplicationName(), u"Corvane Skype Monitor"_s);
        QVERIFY(controller.applicationShouldTerminateAfterLastWindowClosed());
        controller.setSkypeApi(&skype);
        controller.awakeFromNib();
        QVERIFY(skype.delegate == &controller);
    }
    // The controller must take itself off as the delegate when it is destroyed, or Skype would go
    // on calling an object that no longer exists.
    QVERIFY(skype.delegate == nullptr);
}

void tst_AppController::outletsDestroyedFirst()
{
    // At quit the windows may go before the controller, which still logs.
    Events events;
    FakeSkype skype(&events);
    AppController controller;
    controller.setSkypeApi(&skype);
    // Made with new and without a parent, so that the test can delete the three widgets while the
    // controller still lives.
    auto *view = new KVE_LoggingScrollView;
    auto *button = new QPushButton;
    auto *field = new QLineEdit;
    controller.setLogTextView(view);
    controller.setStartStopButton(button);
    controller.setCommandField(field);
    controller.toggleMonitor();
    QCOMPARE(button->text(), u"Stop"_s);
    delete view;
    delete button;
    delete field;
    // Quitting stops the running monitor, which logs and sets the button. Both the view and the
    // button are gone by now, so the controller has to notice that.
    controller.applicationWillTerminate();
    controller.sendCommand();
    QVERIFY(!controller.isRunning());
    // The disconnect is still the last event, so the command without its field sent nothing to
    // Skype.
    QCOMPARE(events.last(), u"disconnect"_s);
}

void tst_AppController::logGoesToTheConnectedView()
{
    Events events;
    FakeSkype skype(&events);
    // Makes the start fail, which gives a known error line for the log.
    skype.running = false;
    AppController controller;
    controller.setSkypeApi(&skype);
    KVE_LoggingScrollView view;
    controller.setLogTextView(&view);
    controller.toggleMonitor();
    // Queued by the view: the entry shows once the event loop has run.
    QTRY_VERIFY_WITH_TIMEOUT(view.textView()->toPlainText().contains(u"Error: Skype is not running."_s), 5000);
    // Date-stamped ("yyyy-MM-dd HH:mm:ss.zzz"), then the text.
    const QString text = view.textView()->toPlainText();
    // The pattern is tied to the start of the whole text, so it is the first entry that must begin
    // with the stamp.
    QVERIFY2(QRegularExpression(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}"_s).match(text).hasMatch(),
             qPrintable(text));
}

// Runs the tests under a full application object, which the widgets used here need.
QTEST_MAIN(tst_AppController)
#include "tst_AppController.moc"
