// SPDX-License-Identifier: MIT
// The controller telling Corvane, through the real script runner: the exact
// script texts (captured by a probe runner), and hostile caller names that
// must reach corvane-stub unchanged with nothing executed.
#include "AppController.h"

#include "CallJournal.h"
#include "CallSourceFixtures.h"
#include "CallSourceReporter.h"
#include "MockClock.h"
#include "ScriptProbe.h"
#include "ScriptRunner.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;
using ScriptProbe::RunnerPath;
using ScriptProbe::StderrCapture;
using TestSupport::EnvGuard;
using TestSupport::TemporaryHome;
using ScriptProbe::unescapedFields;

namespace {

// The stub's entries, escapes undone; one line "list failed" on trouble.
QList<QStringList> stubEntries(const QString &stub)
{
    // The child inherits this process's environment, so CORVANE_STUB_DB must still point at the
    // database the scripts wrote to when this is called.
    QProcess list;
    list.start(stub, {u"list"_s});
    // Trouble comes back as one entry of one field, not as an empty list. A caller that expects
    // one entry therefore gets past its size check and fails on the field checks after it, with
    // "list failed" in the message.
    if (!list.waitForFinished(60'000) || list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0)
        return {{u"list failed"_s}};
    QByteArray out = list.readAllStandardOutput();
    QList<QStringList> entries;
    // No output means no entries. Without this return, the check for a final line feed would
    // report an empty database as a failed listing.
    if (out.isEmpty())
        return entries;
    // Output must end with a line feed; anything else is treated as cut short and not parsed.
    if (!out.endsWith('\n'))
        return {{u"list failed"_s}};
    // The final line feed goes before the split, or it would yield an extra empty entry: "a\nb\n"
    // would split into three parts instead of two.
    out.chop(1);
    for (const QByteArray &line : out.split('\n'))
        entries.append(unescapedFields(line));
    return entries;
}

// The scripts run beside the controller: until its runner has run them all.
bool waitForScripts(const AppController &controller)
{
    // qWaitFor keeps the event loop turning, which the runner needs to hear that its processes
    // have finished. The result is false if it is still busy after 30 seconds, so callers wrap
    // this in QVERIFY.
    return QTest::qWaitFor([&] { return controller.scriptRunner()->isIdle(); }, 30'000);
}

// The texts the names are made of, for the long name.
const QString hostileMix = u"\"\\\n\r$(touch pwned)`touch pwned`';\"; do shell script \"id\u00eb\u674e\t"_s;

} // namespace

// Qt Test runs initTestCase once before the others and feeds each row of a _data slot to the slot
// of the same name. scriptTexts compares the script text itself, while the other tests let the
// stub act on the scripts and then read its entries or the controller's error lines.
class tst_AppControllerCorvane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void scriptTexts_data();
    void scriptTexts();
    void hostileNames_data();
    void hostileNames();
    void failuresAreShown_data();
    void failuresAreShown();
    void sendToCorvaneAgain_data();
    void sendToCorvaneAgain();

private:
    QString m_probe;
    QString m_stub;
    // Held by the test object so that the home folder lasts through the tests; hostileNames looks
    // in it for files that a script left behind.
    std::unique_ptr<TemporaryHome> m_home;
};

void tst_AppControllerCorvane::initTestCase()
{
    m_probe = qEnvironmentVariable("CORVANE_SCRIPT_PROBE");
    m_stub = qEnvironmentVariable("CORVANE_STUB");
    // An unset variable gives an empty path, which is not executable. A failure here keeps Qt Test
    // from running the test functions at all.
    QVERIFY2(QFileInfo(m_probe).isExecutable(), "CORVANE_SCRIPT_PROBE must name the probe runner");
    QVERIFY2(QFileInfo(m_stub).isExecutable(), "CORVANE_STUB must name corvane-stub");
    // Default settings: no prefixes, no formatting.
    m_home = std::make_unique<TemporaryHome>();
    QVERIFY(m_home->isValid());
    // A "touch pwned" that did run would use a relative path, so the current folder is set to a
    // known one that hostileNames can check.
    QDir::setCurrent(m_home->path());
}

void tst_AppControllerCorvane::scriptTexts_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QByteArray>("detection");
    QTest::addColumn<QByteArray>("end");

    // Builds the expected end script, which is compared byte for byte: tabs, inner line feeds and
    // the last line feed all count. The script adds a line break only to a note that already has
    // text, then the duration and the end date. The identifier goes in as it is, so rows need one
    // without quotes or backslashes.
    const auto end = [](const QByteArray &identifier, const QByteArray &duration) -> QByteArray {
        return "try\n"
               "\ttell application \"Corvane\"\n"
               "\t\ttell ((call log entries whose identifier = \"" + identifier + "\")'s item 1)\n"
               "\t\t\tset call_log_entry_note to (get note)\n"
               "\t\t\tif ((call_log_entry_note count) > 0) then set call_log_entry_note to call_log_entry_note & return\n"
               "\t\t\tset call_log_entry_note to call_log_entry_note & \"Call duration: " + duration + "\"\n"
               "\t\t\tset note to call_log_entry_note\n"
               "\t\t\tset end date to (current date)\n"
               "\t\tend tell\n"
               "\tend tell\n"
               "end try\n";
    };
    // 75 seconds are one minute and 15 seconds, written "1:15": the minutes get no leading zero
    // while there are no hours.
    QTest::newRow("plain")
        << u"+15555550100"_s << u"Ann Lee"_s << u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s << qint64(75)
        << QByteArray("tell application \"Corvane\" to call detected number \"+15555550100\" name \"Ann Lee\" "
                      "device \"Skype\" identifier \"6F9619FF-8B86-D011-B42D-00C04FC964FF\"")
        << end("6F9619FF-8B86-D011-B42D-00C04FC964FF", "1:15");
    // A quote becomes \" and a backslash becomes \\, so the name's last backslash cannot swallow
    // the closing quote. 3675 seconds are 3600 + 60 + 15, written "1:01:15": with an hour in
    // front, the minutes take two digits.
    QTest::newRow("quote and backslash escaped")
        << u"+1\"2\\3"_s << u"A \"B\" \\ C\\"_s << u"AB-12"_s << qint64(3675)
        << QByteArray(R"(tell application "Corvane" to call detected number "+1\"2\\3" name "A \"B\" \\ C\\" device "Skype" identifier "AB-12")")
        << end("AB-12", "1:01:15");
    // A line feed and a carriage return stay as raw bytes inside the quoted text, not as \n and
    // \r. A duration of zero still gives a full note, "0:00".
    QTest::newRow("line breaks raw, zero duration")
        << u"1"_s << u"x\ny\rz"_s << u"0"_s << qint64(0)
        << QByteArray("tell application \"Corvane\" to call detected number \"1\" name \"x\ny\rz\" device \"Skype\" identifier \"0\"")
        << end("0", "0:00");
}

void tst_AppControllerCorvane::scriptTexts()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, identifier);
    QFETCH(qint64, duration);
    QFETCH(QByteArray, detection);
    QFETCH(QByteArray, end);
    RunnerPath path;
    QVERIFY(path.isValid());
    QVERIFY(path.linkRunner(m_probe));

    AppController controller;
    // The two calls follow each other without a wait, so the end is handed over before the
    // detection script can be known to have finished. The runner has to keep them in order.
    controller.incomingCallDetected(number, name, identifier, u"Skype"_s);
    controller.incomingCallEnded(identifier, duration);
    QVERIFY(waitForScripts(controller));
    const QList<QByteArray> scripts = path.records(u"script"_s);
    // The count comes first because QCOMPARE leaves the test on a mismatch, and at(0) and at(1)
    // would assert on a shorter list.
    QCOMPARE(scripts.size(), 2);
    QCOMPARE(scripts.at(0), detection);
    QCOMPARE(scripts.at(1), end);
}

void tst_AppControllerCorvane::hostileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    const QString number = u"+15555550100"_s;
    QTest::newRow("double quotes") << u"\"Ann\" \"\""_s << number;
    // The last backslash, left single, would escape the quote that closes the name.
    QTest::newRow("backslashes") << u"\\Ann\\\\Lee\\"_s << number;
    // The name holds a backslash followed by a letter, not a line break. If the backslash were not
    // doubled, AppleScript would read the pair as an escape and the stub would store a different
    // name.
    QTest::newRow("backslash n as two characters") << u"Ann\\nLee\\r\\t"_s << number;
    // Catches escaping that handles quotes but not backslashes: \" would turn into \\", which
    // reads as one backslash and then a quote that ends the text.
    QTest::newRow("backslash before a quote") << u"Ann\\\"Lee"_s << number;
    QTest::newRow("raw line feed") << u"Ann\nLee\n"_s << number;
    QTest::newRow("raw carriage return") << u"Ann\rLee"_s << number;
    QTest::newRow("raw CRLF") << u"Ann\r\nLee"_s << number;
    QTest::newRow("tab") << u"Ann\tLee"_s << number;
    QTest::newRow("command substitution") << u"$(touch pwned)"_s << number;
    QTest::newRow("backticks") << u"`touch pwned`"_s << number;
    QTest::newRow("single quote") << u"O'Brien'; touch pwned; '"_s << number;
    QTest::newRow("script injection") << u"\"; do shell script \"id"_s << number;
    // Unescaped, this name would close its own quotes, complete the tell command with a made-up
    // device and identifier, start a second command on the next line and turn the rest into a
    // comment with "--".
    QTest::newRow("injection ending the tell")
        << u"x\" device \"Skype\" identifier \"X\"\ndo shell script \"touch pwned\" --"_s << number;
    // The last character lies outside the Basic Multilingual Plane: two UTF-16 units in the
    // QString, four bytes in UTF-8.
    QTest::newRow("non-ASCII") << u"Zo\u00eb \u00c6r\u00f8 \u674e \U0001F4DE"_s << number;
    // The text has a NUL as its second character, so its length must be passed explicitly; a
    // conversion that looks for the terminator would stop after "a". The array has 13 units, and
    // taking one off leaves out the terminator.
    static constexpr char16_t controls[] = u"a\0b\x1b[31mc\x7f\u2028d";
    QTest::newRow("control characters") << QString::fromUtf16(controls, std::size(controls) - 1) << number;
    QTest::newRow("empty name") << QString() << number;
    QTest::newRow("hostile number") << u"Ann"_s << u"+1\"; do shell script \"touch pwned"_s;
    QString longName;
    while (longName.size() < 10'000)
        longName += hostileMix;
    // The loop may overshoot, so the name is cut to exactly 10,000 UTF-16 units. The mix has no
    // surrogate pairs, so the cut cannot leave half a character that would fail to come back
    // unchanged.
    longName.truncate(10'000);
    QTest::newRow("10 000 characters") << longName << number;
}

void tst_AppControllerCorvane::hostileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, number);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A database in a folder of its own for each row, set before any script starts, is what lets
    // the test expect exactly one entry.
    EnvGuard db("CORVANE_STUB_DB", QFile::encodeName(dir.filePath(u"calls.sqlite"_s)));
    RunnerPath path;
    QVERIFY(path.isValid());
    QVERIFY(path.linkRunner(m_stub));
    // A new identifier for each row, in the upper-case form without braces that the first row of
    // scriptTexts also uses.
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    // Capturing starts before the controller exists, so that anything it writes from its
    // construction on is seen.
    StderrCapture stderrCapture;
    AppController controller;
    controller.incomingCallDetected(number, name, identifier, u"Skype"_s);
    controller.incomingCallEnded(identifier, 75);
    QVERIFY(waitForScripts(controller));
    // The runner logs nothing when it could run; a script the stub refuses
    // shows as a missing or unchanged entry below.
    QCOMPARE(QString::fromUtf8(stderrCapture.take()), QString());

    const QList<QStringList> entries = stubEntries(m_stub);
    QCOMPARE(entries.size(), 1);
    const QStringList &entry = entries.first();
    QCOMPARE(entry.size(), 7);
    QCOMPARE(entry.at(0), identifier);
    QCOMPARE(entry.at(1), number);
    QCOMPARE(entry.at(2), name);
    QCOMPARE(entry.at(3), u"Skype"_s);
    // The note has no leading line break, which shows that it was empty when the end script ran. A
    // second end would have added another "Call duration" line.
    QCOMPARE(entry.at(4), u"Call duration: 1:15"_s);
    QVERIFY(!entry.at(6).isEmpty());
    // A shell started by a script could have worked in any of these folders; the message names the
    // one where the file turned up.
    for (const QString &folder : {QDir::currentPath(), m_home->path(), dir.path()})
        QVERIFY2(!QFileInfo::exists(folder + u"/pwned"_s), qPrintable(folder));
}

namespace {

using CallModel::CorvaneState;

// A stand-in osascript: a script holding $FAIL_ON fails as Corvane's runner
// does (status 1, a message on standard error); any other goes to the stub.
const QByteArray failingRunner
    = "#!/bin/sh\n"
      "in=\"$CORVANE_PROBE_DIR/script.$$\"\n"
      "/bin/cat > \"$in\"\n"
      "if [ -n \"$FAIL_ON\" ] && /bin/grep -q \"$FAIL_ON\" \"$in\"; then\n"
      "    echo \"execution error: Corvane got an error: Connection is invalid. (-609)\" >&2\n"
      "    echo \"a second line\" >&2\n"
      "    exit 1\n"
      "fi\n"
      "exec \"$CORVANE_STUB\" < \"$in\"\n";
// Reading is needed besides executing, because the shell named in the "#!" line has to open the
// file itself.
const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A controller whose error lines the test reads, a source it follows, and
// the call as the journal and the history would keep it.
class FailureRig : public AppController
{
public:
    // Both connections must be in place before playCall. callEnded replaces the whole copy of the
    // call, and later state changes update four fields of it. The signal's first argument is
    // ignored, which works because a rig plays a single call.
    FailureRig()
    {
        reporter.addSource(&source);
        connect(&callJournal(), &CallJournal::callEnded, this, [this](const CallEntry &entry) { call = entry; });
        connect(&callJournal(), &CallJournal::corvaneStateChanged, this,
            [this](const QString &, CorvaneState state, const QString &problem, bool detection, bool end) {
                call.corvane = state;
                call.corvaneProblem = problem;
                call.detectionScriptFailed = detection;
                call.endScriptFailed = end;
            });
    }
    // Keeps the line for the test and then still logs it through the base class, so the controller
    // behaves as it does outside the test.
    void logError(const QString &text) override
    {
        errors << text;
        AppController::logError(text);
    }
    // Carol calls, is answered and hangs up after 75 s.
    void playCall()
    {
        // The mock clock moves 75 seconds between answer and end, so the call gets its "1:15"
        // without real waiting. It lives only as long as this function.
        MockClock clock;
        source.ring(u"c1"_s, u"+15555550100"_s, u"Carol Jones"_s);
        source.answer(u"c1"_s);
        clock.advanceSeconds(75);
        source.end(u"c1"_s);
    }

    CallSourceFixtures::FakeCallSource source;
    // Declared after source, so it is destroyed before the source it follows.
    CallSourceReporter reporter { *this };
    QStringList errors;
    CallEntry call;
};

const QString told = u"Corvane was not told of the call from \"+15555550100\" (\"Carol Jones\"): "_s;
const QString toldEnd = u"Corvane was not told that the call from \"+15555550100\" (\"Carol Jones\") ended: "_s;
const QString corvaneError = u"execution error: Corvane got an error: Connection is invalid. (-609)"_s;

} // namespace

void tst_AppControllerCorvane::failuresAreShown_data()
{
    // The runner: the failing stand-in failing on FAIL_ON, "missing", or a
    // script of its own; and what the user then sees.
    QTest::addColumn<QString>("runner");
    QTest::addColumn<QString>("failOn");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("detectionFailed");
    QTest::addColumn<bool>("endFailed");

    // "call detected" occurs in the detection script and not in the end script. Both flags are set
    // yet one error line is expected: a call Corvane never took on cannot be ended there, and that
    // gets no message of its own.
    QTest::newRow("detection fails: its end cannot reach Corvane either")
        << u"failing"_s << u"call detected"_s
        << QStringList { told + u"osascript exited with status 1: "_s + corvaneError + u'.' }
        << int(CorvaneState::Failed) << true << true;
    // "Call duration" is found in the end script alone, so the detection goes through to the stub
    // and its flag stays clear.
    QTest::newRow("end fails") << u"failing"_s << u"Call duration"_s
                               << QStringList { toldEnd + u"osascript exited with status 1: "_s + corvaneError + u'.' }
                               << int(CorvaneState::Failed) << false << true;
    QTest::newRow("osascript missing") << u"missing"_s << QString()
                                       << QStringList { told + u"osascript was not found on PATH."_s,
                                              toldEnd + u"osascript was not found on PATH."_s }
                                       << int(CorvaneState::Failed) << true << true;
    // exec replaces the shell with sleep, so ending the runner's process ends the sleep itself and
    // leaves no child behind.
    QTest::newRow("osascript hangs past the limit") << u"#!/bin/sh\nexec /bin/sleep 600\n"_s << QString()
                                                    << QStringList { told + u"osascript was ended after 120 seconds."_s,
                                                           toldEnd + u"osascript was ended after 120 seconds."_s }
                                                    << int(CorvaneState::Failed) << true << true;
    // The shell kills itself, so the process ends by a signal and has no exit status to report.
    QTest::newRow("osascript killed") << u"#!/bin/sh\nkill -KILL $$\n"_s << QString()
                                      << QStringList { told + u"osascript was killed by signal 9."_s,
                                             toldEnd + u"osascript was killed by signal 9."_s }
                                      << int(CorvaneState::Failed) << true << true;
    // With nothing on standard error, the message stops after the status, without the colon and
    // text of the rows above.
    QTest::newRow("osascript silent, status 2")
        << u"#!/bin/sh\nexit 2\n"_s << QString()
        << QStringList { told + u"osascript exited with status 2."_s, toldEnd + u"osascript exited with status 2."_s }
        << int(CorvaneState::Failed) << true << true;
    // The monitor quits while the first script hangs.
    QTest::newRow("dropped at quit") << u"#!/bin/sh\nexec /bin/sleep 600\n"_s << u"quit"_s
                                     << QStringList { told + u"the monitor quit before osascript had run."_s,
                                            toldEnd + u"the monitor quit before osascript had run."_s }
                                     << int(CorvaneState::Dropped) << true << true;
}

void tst_AppControllerCorvane::failuresAreShown()
{
    QFETCH(QString, runner);
    QFETCH(QString, failOn);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    EnvGuard db("CORVANE_STUB_DB", QFile::encodeName(dir.filePath(u"calls.sqlite"_s)));
    EnvGuard fail("FAIL_ON", failOn.toUtf8());
    RunnerPath path;
    QVERIFY(path.isValid());
    if (runner == u"failing"_s)
        QVERIFY(path.writeRunner(failingRunner, executable));
    else if (runner != u"missing"_s)
        QVERIFY(path.writeRunner(runner.toUtf8(), executable));

    StderrCapture capture;
    FailureRig rig;
    // Set before the first script starts. Both scripts of the hanging row have to reach the limit
    // within the 30 seconds that waitForScripts allows.
    rig.scriptRunner()->setTimeout(300);
    rig.playCall();
    if (failOn == u"quit"_s) {
        // Shutdown must meet a script that is really running, with the end script still to come;
        // the row expects an error line for both.
        QVERIFY(QTest::qWaitFor([&] { return rig.scriptRunner()->runningCount() == 1; }, 30'000));
        QSignalSpy done(rig.scriptRunner(), &ScriptRunner::shutdownDone);
        rig.scriptRunner()->beginShutdown(0);
        // wait() counts signals that arrive while it waits, so the test relies on shutdownDone
        // coming after beginShutdown has returned.
        QVERIFY(done.wait(30'000));
    } else {
        QVERIFY(waitForScripts(rig));
    }
    QTEST(rig.errors, "errors");
    QTEST(int(rig.call.corvane), "state");
    QTEST(rig.call.detectionScriptFailed, "detectionFailed");
    QTEST(rig.call.endScriptFailed, "endFailed");
    // The call keeps one problem text, the latest. Where both scripts fail with a message, that is
    // the one about the end.
    QCOMPARE(rig.call.corvaneProblem, rig.errors.last());
}

void tst_AppControllerCorvane::sendToCorvaneAgain_data()
{
    QTest::addColumn<QString>("failOn");
    QTest::addColumn<int>("scriptsAgain");
    // The detection already reached the stub, and sending it again would repeat it, so one script
    // is expected.
    QTest::newRow("the end failed: it alone runs again") << u"Call duration"_s << 1;
    QTest::newRow("the detection failed: both run again") << u"call detected"_s << 2;
    // "missing" means that no runner is written for the first attempt. Neither script got
    // anywhere, so both are due.
    QTest::newRow("osascript was missing") << u"missing"_s << 2;
}

void tst_AppControllerCorvane::sendToCorvaneAgain()
{
    QFETCH(QString, failOn);
    QFETCH(int, scriptsAgain);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    EnvGuard db("CORVANE_STUB_DB", QFile::encodeName(dir.filePath(u"calls.sqlite"_s)));
    // Optional, so that the variable can be withdrawn halfway through the test instead of at its
    // end.
    std::optional<EnvGuard> fail;
    fail.emplace("FAIL_ON", failOn.toUtf8());
    RunnerPath path;
    QVERIFY(path.isValid());
    if (failOn != u"missing"_s)
        QVERIFY(path.writeRunner(failingRunner, executable));

    StderrCapture capture;
    FailureRig rig;
    rig.playCall();
    QVERIFY(waitForScripts(rig));
    QCOMPARE(rig.call.corvane, CorvaneState::Failed);
    // A copy, because rig.call changes as soon as the call is sent again, while the second request
    // below must carry the same failed entry.
    const CallEntry failed = rig.call;
    QCOMPARE(failed.preparedNumber, u"+15555550100"_s);

    // Corvane is back.
    fail.reset();
    // In the "missing" row there is no file to remove, so the result is not checked. The runner
    // written next is the same script; with FAIL_ON gone it passes everything to the stub.
    QFile::remove(path.runnerPath());
    QVERIFY(path.writeRunner(failingRunner, executable));
    const qsizetype before = QDir(path.recordsPath()).entryList(QDir::Files).size();
    QVERIFY(rig.sendToCorvaneAgain(failed));
    // Under way: a second request runs nothing more.
    QVERIFY(!rig.sendToCorvaneAgain(failed));
    // Checked before the event loop turns again: once the scripts have finished, the state moves
    // on to Sent.
    QCOMPARE(rig.call.corvane, CorvaneState::Pending);
    QVERIFY(waitForScripts(rig));
    QCOMPARE(QDir(path.recordsPath()).entryList(QDir::Files).size() - before, scriptsAgain);

    QCOMPARE(rig.call.corvane, CorvaneState::Sent);
    QVERIFY(!rig.call.detectionScriptFailed && !rig.call.endScriptFailed);
    QVERIFY(rig.call.corvaneProblem.isEmpty());
    // One entry, ended once: nothing reached Corvane twice.
    const QList<QStringList> entries = stubEntries(m_stub);
    QCOMPARE(entries.size(), 1);
    // value() gives an empty string for a missing field where at() would assert, so a failed
    // listing shows as a plain mismatch. The identifier must be the first attempt's, so that both
    // attempts concern one entry.
    QCOMPARE(entries.first().value(0), failed.identifier);
    QCOMPARE(entries.first().value(1), u"+15555550100"_s);
    QCOMPARE(entries.first().value(2), u"Carol Jones"_s);
    QCOMPARE(entries.first().value(3), u"SIP"_s);
    // The duration is still that of the played call, although its mock clock is long gone. A
    // repeated end would show here as a second line.
    QCOMPARE(entries.first().value(4), u"Call duration: 1:15"_s);
    QVERIFY(!entries.first().value(6).isEmpty());
    // Nothing left to send.
    QVERIFY(!rig.sendToCorvaneAgain(rig.call));
}

QTEST_MAIN(tst_AppControllerCorvane)
#include "tst_AppControllerCorvane.moc"
