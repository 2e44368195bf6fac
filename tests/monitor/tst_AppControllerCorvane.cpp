// SPDX-License-Identifier: MIT
// The controller telling Corvane, through the real script runner: the exact
// script texts (captured by a probe runner), and hostile caller names that
// must reach corvane-stub unchanged with nothing executed.
#include "AppController.h"

#include "ScriptProbe.h"
#include "ScriptRunner.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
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
    // A program that cannot start, runs past 60 seconds, crashes or exits with a nonzero code ends
    // in the same "list failed" answer. The child inherits this process's environment, so it opens
    // the database that CORVANE_STUB_DB names at this moment.
    QProcess list;
    list.start(stub, {u"list"_s});
    if (!list.waitForFinished(60'000) || list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0)
        return {{u"list failed"_s}};
    QByteArray out = list.readAllStandardOutput();
    // No output is a valid answer, a list without entries. It is returned before the line feed
    // check below, which would take it for a failure.
    QList<QStringList> entries;
    if (out.isEmpty())
        return entries;
    // Output that does not end in a line feed was cut short, and its last line could otherwise
    // pass for a whole entry.
    if (!out.endsWith('\n'))
        return {{u"list failed"_s}};
    // The final line feed goes first, or the split would add an empty entry: "a\nb\n" becomes
    // "a\nb" and gives two lines, not three.
    out.chop(1);
    // Lines are split before the escapes are undone. A line feed inside a name must therefore
    // reach this point in its escaped form, or one entry would fall into two.
    for (const QByteArray &line : out.split('\n'))
        entries.append(unescapedFields(line));
    return entries;
}

// The scripts run beside the controller: until its runner has run them all.
bool waitForScripts(const AppController &controller)
{
    // The event loop keeps turning while this waits, so the runner's child processes can report
    // back. After 30 seconds it returns false, which the callers turn into a test failure.
    return QTest::qWaitFor([&] { return controller.scriptRunner()->isIdle(); }, 30'000);
}

// The texts the names are made of, for the long name.
const QString hostileMix = u"\"\\\n\r$(touch pwned)`touch pwned`';\"; do shell script \"id\u00eb\u674e\t"_s;

} // namespace

// Both tests drive a real AppController with one detected and one ended call. They differ in what
// stands in for the script runner: the probe records the script text, while the stub acts on it
// and can be asked for the resulting entries.
class tst_AppControllerCorvane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void scriptTexts_data();
    void scriptTexts();
    void hostileNames_data();
    void hostileNames();

private:
    QString m_probe;
    QString m_stub;
    // Created in initTestCase and kept until the test object goes, so all rows share one home
    // folder and its default settings.
    std::unique_ptr<TemporaryHome> m_home;
};

void tst_AppControllerCorvane::initTestCase()
{
    // A failed check in this function keeps Qt Test from running the test functions, so they can
    // rely on both paths being executable.
    m_probe = qEnvironmentVariable("CORVANE_SCRIPT_PROBE");
    m_stub = qEnvironmentVariable("CORVANE_STUB");
    QVERIFY2(QFileInfo(m_probe).isExecutable(), "CORVANE_SCRIPT_PROBE must name the probe runner");
    QVERIFY2(QFileInfo(m_stub).isExecutable(), "CORVANE_STUB must name corvane-stub");
    // Default settings: no prefixes, no formatting.
    m_home = std::make_unique<TemporaryHome>();
    QVERIFY(m_home->isValid());
    // A relative "touch pwned" started from this process would leave its file in the current
    // folder, one of those hostileNames searches.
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

    // Builds the expected end script. The identifier and duration go in as they are, so rows must
    // use values that need no escaping. Tabs and line ends count, since the comparison is byte for
    // byte.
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
    // Durations are in seconds: 75 is one minute and 15 seconds, written "1:15" with no hours
    // part.
    QTest::newRow("plain")
        << u"+15555550100"_s << u"Ann Lee"_s << u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s << qint64(75)
        << QByteArray("tell application \"Corvane\" to call detected number \"+15555550100\" name \"Ann Lee\" "
                      "device \"Skype\" identifier \"6F9619FF-8B86-D011-B42D-00C04FC964FF\"")
        << end("6F9619FF-8B86-D011-B42D-00C04FC964FF", "1:15");
    // Each quote and backslash gains a backslash, so +1"2\3 becomes +1\"2\\3. The name ends in a
    // backslash on purpose: left single, it would escape the closing quote and run the string on
    // into the next words. 3675 seconds are 3600 + 60 + 15, hence "1:01:15" with padded minutes.
    QTest::newRow("quote and backslash escaped")
        << u"+1\"2\\3"_s << u"A \"B\" \\ C\\"_s << u"AB-12"_s << qint64(3675)
        << QByteArray(R"(tell application "Corvane" to call detected number "+1\"2\\3" name "A \"B\" \\ C\\" device "Skype" identifier "AB-12")")
        << end("AB-12", "1:01:15");
    // A line feed and a carriage return stand unescaped inside the quoted name. A zero duration
    // still produces an end script, with "0:00".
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
    // The probe is linked before the controller exists, so it is in place for the first script.
    RunnerPath path;
    QVERIFY(path.isValid());
    QVERIFY(path.linkRunner(m_probe));

    AppController controller;
    controller.incomingCallDetected(number, name, identifier, u"Skype"_s);
    controller.incomingCallEnded(identifier, duration);
    QVERIFY(waitForScripts(controller));
    const QList<QByteArray> scripts = path.records(u"script"_s);
    // The count is checked first because at() needs both records; a failed QCOMPARE leaves the
    // function. The order matters too: detection must have run before the end, which looks its
    // entry up by identifier.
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
    QTest::newRow("backslashes") << u"\\Ann\\\\Lee\\"_s << number;
    QTest::newRow("backslash n as two characters") << u"Ann\\nLee\\r\\t"_s << number;
    QTest::newRow("backslash before a quote") << u"Ann\\\"Lee"_s << number;
    QTest::newRow("raw line feed") << u"Ann\nLee\n"_s << number;
    QTest::newRow("raw carriage return") << u"Ann\rLee"_s << number;
    QTest::newRow("raw CRLF") << u"Ann\r\nLee"_s << number;
    QTest::newRow("tab") << u"Ann\tLee"_s << number;
    QTest::newRow("command substitution") << u"$(touch pwned)"_s << number;
    QTest::newRow("backticks") << u"`touch pwned`"_s << number;
    QTest::newRow("single quote") << u"O'Brien'; touch pwned; '"_s << number;
    QTest::newRow("script injection") << u"\"; do shell script \"id"_s << number;
    // This name closes its own string, completes the command, and starts a second one on a new
    // line. The trailing "--" would turn the rest of the real script line into a comment.
    QTest::newRow("injection ending the tell")
        << u"x\" device \"Skype\" identifier \"X\"\ndo shell script \"touch pwned\" --"_s << number;
    QTest::newRow("non-ASCII") << u"Zo\u00eb \u00c6r\u00f8 \u674e \U0001F4DE"_s << number;
    // The array holds a NUL as its second character. Passing the length, 13 units less the
    // terminator, keeps all 12; without it fromUtf16 would stop at the NUL and leave just "a".
    static constexpr char16_t controls[] = u"a\0b\x1b[31mc\x7f\u2028d";
    QTest::newRow("control characters") << QString::fromUtf16(controls, std::size(controls) - 1) << number;
    // The empty name must arrive empty: the controller is not expected to put a placeholder in its
    // place.
    QTest::newRow("empty name") << QString() << number;
    QTest::newRow("hostile number") << u"Ann"_s << u"+1\"; do shell script \"touch pwned"_s;
    QString longName;
    // Copies are added until the length is reached and the last one is cut to fit. The mix holds
    // no surrogate pairs, so the cut cannot split a character.
    while (longName.size() < 10'000)
        longName += hostileMix;
    longName.truncate(10'000);
    QTest::newRow("10 000 characters") << longName << number;
}

void tst_AppControllerCorvane::hostileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, number);
    // A fresh folder, and so a fresh database, for each row lets the test expect exactly one
    // entry. Declared first, it is removed after the controller and the environment guard have
    // gone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    EnvGuard db("CORVANE_STUB_DB", QFile::encodeName(dir.filePath(u"calls.sqlite"_s)));
    RunnerPath path;
    QVERIFY(path.isValid());
    QVERIFY(path.linkRunner(m_stub));
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    // Capturing starts before the controller is made, so messages from its construction count as
    // well.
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
    // This also catches a failed listing, which comes back as one entry with a single field and so
    // passes the count above.
    QCOMPARE(entry.size(), 7);
    QCOMPARE(entry.at(0), identifier);
    QCOMPARE(entry.at(1), number);
    QCOMPARE(entry.at(2), name);
    QCOMPARE(entry.at(3), u"Skype"_s);
    // The note comes from the end script, so this shows that the second script ran and found the
    // entry the first one made.
    QCOMPARE(entry.at(4), u"Call duration: 1:15"_s);
    QVERIFY(!entry.at(6).isEmpty());
    for (const QString &folder : {QDir::currentPath(), m_home->path(), dir.path()})
        QVERIFY2(!QFileInfo::exists(folder + u"/pwned"_s), qPrintable(folder));
}

QTEST_MAIN(tst_AppControllerCorvane)
#include "tst_AppControllerCorvane.moc"
