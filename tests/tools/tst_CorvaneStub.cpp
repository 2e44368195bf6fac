// SPDX-License-Identifier: MIT
// corvane-stub, run as a program: the two Corvane scripts from every input
// form, AppleScript's literal rules, the list format, and refusals.
#include "ScriptProbe.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using ScriptProbe::unescapedFields;
using TestSupport::EnvGuard;
using TestSupport::TemporaryHome;

namespace {

// One run of the stub: its arguments, its standard input, and what the
// program file (script.applescript in the work folder) holds, if written.
struct Invocation
{
    QStringList args;
    QByteArray input;
    // Null means that no file is written. inputForms() asks isNull(), so an empty but non-null
    // array would still create an empty file.
    QByteArray programFile;
};

struct Run
{
    // Stays -1 when the program didn't start, ran too long or crashed, so such a run matches
    // neither the 0 nor the 1 that the tests expect.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QString literal(const QString &value)
{
    QString out = value;
    out.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
    return u'"' + out + u'"';
}

QString detectedScript(const QString &number, const QString &name, const QString &identifier)
{
    return u"tell application \"Corvane\" to call detected number "_s + literal(number) + u" name "_s + literal(name)
        + u" device \"Skype\" identifier "_s + literal(identifier);
}

// Both values go in unescaped, so they must hold no quote or backslash. The two-argument arg()
// fills both places in one pass, so a %2 inside the identifier would stay as it is. Rows in
// inputForms_data() and refused_data() search for exact pieces of this text, tabs and line feeds
// included; after a change of layout here, those replacements would quietly find nothing.
QString endedScript(const QString &identifier, const QString &duration)
{
    return u"try\n\ttell application \"Corvane\"\n\t\ttell ((call log entries whose identifier = \"%1\")'s item 1)\n"
           "\t\t\tset call_log_entry_note to (get note)\n"
           "\t\t\tif ((call_log_entry_note count) > 0) then set call_log_entry_note to call_log_entry_note & return\n"
           "\t\t\tset call_log_entry_note to call_log_entry_note & \"Call duration: %2\"\n"
           "\t\t\tset note to call_log_entry_note\n\t\t\tset end date to (current date)\n"
           "\t\tend tell\n\tend tell\nend try\n"_s.arg(identifier, duration);
}


} // namespace

// Lets QTest carry an Invocation in a data column. The macro has to stand outside any namespace,
// hence its place after the anonymous one.
Q_DECLARE_METATYPE(Invocation)

class tst_CorvaneStub : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void detectedThenEnded();
    void inputForms_data();
    void inputForms();
    void stringLiterals_data();
    void stringLiterals();
    void listEscapesControls_data();
    void listEscapesControls();
    void noteOfLaterEnds();
    void unknownIdentifierChangesNothing();
    void refused_data();
    void refused();
    void databaseLocation();

private:
    Run stub(const QStringList &args, const QByteArray &input = {});
    QList<QStringList> entries();

    QString m_stub;
    // Declared before m_db, so that even without cleanup() the variable is restored before the
    // folder it points into goes away.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EnvGuard> m_db;
};

void tst_CorvaneStub::initTestCase()
{
    m_stub = qEnvironmentVariable("CORVANE_STUB");
    // An unset variable gives an empty path, which fails here too. A failure in initTestCase()
    // keeps QTest from running the test functions.
    QVERIFY2(QFileInfo(m_stub).isExecutable(), "CORVANE_STUB must name corvane-stub");
}

void tst_CorvaneStub::init()
{
    // init() runs before each data row as well as each plain test, so every row starts with an
    // empty folder and no database.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The stub is a child process and inherits this environment, which is how it learns where its
    // database is.
    m_db = std::make_unique<EnvGuard>("CORVANE_STUB_DB", QFile::encodeName(m_dir->filePath(u"calls.sqlite"_s)));
}

void tst_CorvaneStub::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

// Runs the stub once, to its end, and collects its results. The database outlives the process, so
// tests call this repeatedly to build up a log and then read it through entries().
Run tst_CorvaneStub::stub(const QStringList &args, const QByteArray &input)
{
    QProcess process;
    // Relative names resolve in the test's own folder: script.applescript is found there, and a
    // "touch pwned" that did run would leave its file there for refused() to see.
    process.setWorkingDirectory(m_dir->path());
    process.start(m_stub, args);
    Run run;
    if (!process.waitForStarted(30'000))
        return run;
    process.write(input);
    // Sends end of file. A program that reads its input to the end would otherwise still be
    // waiting when the time runs out.
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed.
        process.waitForFinished();
        return run;
    }
    // After a crash exitCode() means nothing, so it is replaced by -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Lists the database as rows of unescaped fields. A failure comes back as a single row with the
// message as its only field, so that a comparison with expected fields prints the reason.
QList<QStringList> tst_CorvaneStub::entries()
{
    const Run run = stub({u"list"_s});
    if (run.exitCode != 0 || !run.err.isEmpty())
        return {{u"list failed: "_s + QString::fromUtf8(run.err)}};
    QList<QStringList> out;
    QByteArray text = run.out;
    if (!text.isEmpty() && !text.endsWith('\n'))
        return {{u"list line without its line feed"_s}};
    // Without this, split() would give an empty last row after the final line feed. On an empty
    // array chop() does nothing.
    text.chop(1);
    // Splitting an empty array yields one empty element, which would look like an entry.
    if (text.isEmpty())
        return out;
    for (const QByteArray &line : text.split('\n'))
        out.append(unescapedFields(line));
    return out;
}

void tst_CorvaneStub::detectedThenEnded()
{
    // One second of slack allows for times listed in whole seconds: a call logged at 12:00:05.7
    // and listed as 12:00:05 would otherwise seem to come before the test began.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    Run run = stub({}, detectedScript(u"+15555550100"_s, u"Ann Lee"_s, u"1F2E-3D"_s).toUtf8());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());

    QList<QStringList> list = entries();
    QCOMPARE(list.size(), 1);
    // Fields 0 to 4 are identifier, number, name, device and note; 5 is the start and 6 the end,
    // empty until the end script has run.
    QCOMPARE(list[0].mid(0, 5), (QStringList{u"1F2E-3D"_s, u"+15555550100"_s, u"Ann Lee"_s, u"Skype"_s, QString()}));
    QCOMPARE(list[0].size(), 7);
    const QDateTime start = QDateTime::fromString(list[0][5], Qt::ISODate);
    QVERIFY2(list[0][5].endsWith(u'Z') && start.isValid() && start >= before, qPrintable(list[0][5]));
    QCOMPARE(list[0][6], QString());

    run = stub({}, endedScript(u"1F2E-3D"_s, u"1:15"_s).toUtf8());
    QCOMPARE(run.exitCode, 0);
    list = entries();
    QCOMPARE(list.size(), 1);
    // An empty note gets no carriage return in front of the duration.
    QCOMPARE(list[0][4], u"Call duration: 1:15"_s);
    const QDateTime end = QDateTime::fromString(list[0][6], Qt::ISODate);
    // Equal times are accepted, because both scripts may run within the same second.
    QVERIFY2(list[0][6].endsWith(u'Z') && end.isValid() && end >= start, qPrintable(list[0][6]));
}

void tst_CorvaneStub::inputForms_data()
{
    // Each row runs the stub twice: the detection, then the end script.
    QTest::addColumn<Invocation>("detect");
    QTest::addColumn<Invocation>("end");
    const QByteArray detected = detectedScript(u"1"_s, u"A"_s, u"ID"_s).toUtf8();
    const QString ended = endedScript(u"ID"_s, u"0:05"_s);
    const QStringList file{u"script.applescript"_s};
    const auto onStdin = [](const QByteArray &script) { return Invocation{{}, script, {}}; };

    QTest::newRow("standard input") << onStdin(detected) << onStdin(ended.toUtf8());
    QTest::newRow("dash is standard input") << Invocation{{u"-"_s}, detected, {}}
                                            << Invocation{{u"-"_s}, ended.toUtf8(), {}};
    QTest::newRow("program file") << Invocation{file, {}, detected} << Invocation{file, {}, ended.toUtf8()};
    // What follows the program file belongs to the script, so even "-e" there must not be taken as
    // an option with a statement.
    QTest::newRow("program file with arguments")
        << Invocation{file + QStringList{u"ignored"_s}, {}, detected}
        << Invocation{file + QStringList{u"-e"_s}, {}, ended.toUtf8()};
    QStringList lines{u"-s"_s, u"h"_s};
    // Each line of the end script becomes a statement of its own, 11 in all, with its leading tabs
    // kept. SkipEmptyParts drops the empty piece after the last line feed.
    for (const QString &line : ended.split(u'\n', Qt::SkipEmptyParts))
        lines << u"-e"_s << line;
    QTest::newRow("-e statements")
        << Invocation{{u"-l"_s, u"AppleScript"_s, u"-e"_s, QString::fromUtf8(detected), u"argument"_s}, {}, {}}
        << Invocation{lines, {}, {}};
    QString crlf = ended;
    crlf.replace(u'\n', u"\r\n"_s);
    QTest::newRow("CRLF line ends") << onStdin(detected + "\r\n") << onStdin(crlf.toUtf8());
    QString cr = ended;
    cr.replace(u'\n', u'\r');
    QTest::newRow("CR line ends") << onStdin(detected + '\r') << onStdin(cr.toUtf8());
    QString loose = ended;
    // The search is case-sensitive and hits only the inner tell, which follows two tabs directly;
    // the outer "tell application" stays in lower case, so the script mixes both spellings.
    loose.replace(u"\t\ttell (("_s, u"\n\n  TELL  ( ("_s).replace(u"end try"_s, u"End Try"_s);
    QTest::newRow("BOM, spacing, blank lines, keyword case")
        << onStdin("\xEF\xBB\xBF" + detected + "\n\n") << onStdin(loose.toUtf8());
}

void tst_CorvaneStub::inputForms()
{
    QFETCH(Invocation, detect);
    QFETCH(Invocation, end);
    // Both runs share one database: the end script must find the entry that the detection stored.
    for (const Invocation &call : {detect, end}) {
        if (!call.programFile.isNull()) {
            QFile file(m_dir->filePath(u"script.applescript"_s));
            // Truncate matters for the second script, which replaces the first in the same file.
            // The file is closed at the end of this block, before the stub reads it.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(call.programFile), call.programFile.size());
        }
        const Run run = stub(call.args, call.input);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
    }
    const QList<QStringList> list = entries();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].mid(0, 5), (QStringList{u"ID"_s, u"1"_s, u"A"_s, u"Skype"_s, u"Call duration: 0:05"_s}));
    QVERIFY(!list[0][6].isEmpty());
}

void tst_CorvaneStub::stringLiterals_data()
{
    // The written column is AppleScript source with its quotes, the value column is the text that
    // must arrive in the database.
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QByteArray(R"("Ann Lee")") << u"Ann Lee"_s;
    QTest::newRow("escaped quote") << QByteArray(R"("a\"b")") << u"a\"b"_s;
    // The pair of backslashes is one escape, and the n after it is an ordinary letter: the result
    // is four characters with no line feed.
    QTest::newRow("escaped backslash then n") << QByteArray(R"("a\\nb")") << u"a\\nb"_s;
    QTest::newRow("escapes n t r") << QByteArray(R"("1\n2\t3\r4")") << u"1\n2\t3\r4"_s;
    QTest::newRow("raw line feed") << QByteArray("\"1\n2\"") << u"1\n2"_s;
    // CRLF is accepted as a line end between statements, but inside a literal it is data and both
    // characters must survive.
    QTest::newRow("raw CRLF kept") << QByteArray("\"1\r\n2\"") << u"1\r\n2"_s;
    QTest::newRow("trailing backslash") << QByteArray(R"("x\\")") << u"x\\"_s;
    QTest::newRow("empty") << QByteArray(R"("")") << QString();
    QTest::newRow("UTF-8") << QByteArray("\"Zo\xc3\xab \xe6\x9d\x8e \xf0\x9f\x93\x9e\"") << u"Zo\u00eb \u674e \U0001F4DE"_s;
    // The escaped quotes don't end the literal, so the command between them is stored as part of
    // the name.
    QTest::newRow("script text inside") << QByteArray(R"("\"; do shell script \"id")") << u"\"; do shell script \"id"_s;
}

void tst_CorvaneStub::stringLiterals()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, value);
    // Put together by hand and not with detectedScript(), whose literal() would escape the written
    // form a second time.
    const QByteArray script =
        "tell application \"Corvane\" to call detected number \"1\" name " + written + " device \"Skype\" identifier \"I\"";
    const Run run = stub({}, script);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QList<QStringList> list = entries();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0][2], value);
}

void tst_CorvaneStub::listEscapesControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("listed");
    QTest::newRow("separators and backslash, as before") << u"a\tb\nc\rd\\e"_s << QByteArray("a\\tb\\nc\\rd\\\\e");
    QTest::newRow("ESC sequences") << u"Eve\x1b[2J\x1b]0;t\x07"_s << QByteArray("Eve\\x1B[2J\\x1B]0;t\\x07");
    QTest::newRow("other C0 and DEL") << u"\x01\x08\x1f\x7f"_s << QByteArray("\\x01\\x08\\x1F\\x7F");
    // Control characters from U+0080 to U+009F use the braced form with four digits, those below
    // and DEL the \x form with two.
    QTest::newRow("C1") << u"\u0080\u009b\u009f"_s << QByteArray("\\u{0080}\\u{009B}\\u{009F}");
    // U+00A0 and U+2028 are a space and a separator, not control characters, so they pass through
    // as UTF-8.
    QTest::newRow("non-ASCII kept") << u"Zo\u00eb\u00a0\u2028"_s << QByteArray("Zo\xc3\xab\xc2\xa0\xe2\x80\xa8");
}

void tst_CorvaneStub::listEscapesControls()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, listed);
    const Run run = stub({}, detectedScript(u"1"_s, name, u"I"_s).toUtf8());
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // Looks at the raw output, since entries() would already have undone the escapes.
    const Run list = stub({u"list"_s});
    QCOMPARE(list.exitCode, 0);
    const QList<QByteArray> fields = list.out.split('\t');
    // Seven fields mean six tabs: a tab inside the name must not have added a column.
    QCOMPARE(fields.size(), 7);
    QCOMPARE(fields.at(2), listed);
    // Nothing but the separators is a control character, and the escapes read back.
    for (const char c : list.out)
        QVERIFY2(uchar(c) >= 0x20 ? c != 0x7f : c == '\t' || c == '\n', list.out.toHex().constData());
    // value() gives an empty default when a row or field is missing, so a bad list fails the
    // comparison and doesn't stop the program.
    QCOMPARE(entries().value(0).value(2), name);
}

void tst_CorvaneStub::noteOfLaterEnds()
{
    QCOMPARE(stub({}, detectedScript(u"1"_s, u"First"_s, u"AA"_s).toUtf8()).exitCode, 0);
    QCOMPARE(stub({}, detectedScript(u"2"_s, u"Second"_s, u"BB"_s).toUtf8()).exitCode, 0);
    // A second entry with the same identifier: "item 1" is the first one.
    QCOMPARE(stub({}, detectedScript(u"3"_s, u"Again"_s, u"AA"_s).toUtf8()).exitCode, 0);
    // Both end scripts name AA, so the second one meets a note that already holds text.
    QCOMPARE(stub({}, endedScript(u"AA"_s, u"0:00"_s).toUtf8()).exitCode, 0);
    QCOMPARE(stub({}, endedScript(u"AA"_s, u"1:01:15"_s).toUtf8()).exitCode, 0);
    const QList<QStringList> list = entries();
    QCOMPARE(list.size(), 3);
    // Newest last; a note that holds text gets a carriage return first.
    QCOMPARE(list[0][2], u"First"_s);
    QCOMPARE(list[0][4], u"Call duration: 0:00\rCall duration: 1:01:15"_s);
    QCOMPARE(list[1][2], u"Second"_s);
    QCOMPARE(list[1][4], QString());
    QCOMPARE(list[1][6], QString());
    QCOMPARE(list[2][2], u"Again"_s);
    // The later AA entry keeps its empty note, which shows that only the first match is changed.
    QCOMPARE(list[2][4], QString());
}

void tst_CorvaneStub::unknownIdentifierChangesNothing()
{
    QCOMPARE(stub({}, detectedScript(u"1"_s, u"A"_s, u"AA"_s).toUtf8()).exitCode, 0);
    const QByteArray before = stub({u"list"_s}).out;
    // Finding no such entry is an error inside the script's try block, which swallows it: the run
    // still succeeds and prints nothing.
    const Run run = stub({}, endedScript(u"ZZ"_s, u"1:15"_s).toUtf8());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(stub({u"list"_s}).out, before);
}

void tst_CorvaneStub::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    const QByteArray detected = detectedScript(u"1"_s, u"A"_s, u"AA"_s).toUtf8();
    const QByteArray ended = endedScript(u"AA"_s, u"1:15"_s).toUtf8();
    const QStringList none;
    QTest::newRow("empty") << none << QByteArray();
    // The length is given because of the zero byte; without it the array would end after two
    // bytes.
    QTest::newRow("binary junk") << none << QByteArray("\xff\xfe\0\x01\"\\", 6);
    QTest::newRow("shell script") << none << QByteArray(R"(do shell script "touch pwned")");
    QTest::newRow("broken out of the name") << none
        << QByteArray(R"(tell application "Corvane" to call detected number "1" name "x" & (do shell script "touch pwned") device "Skype" identifier "I")");
    QTest::newRow("second statement") << none << detected + "\ndo shell script \"touch pwned\"";
    // replace() changes the array it is called on, so each row works on a copy of the script.
    QTest::newRow("other application") << none << QByteArray(detected).replace("\"Corvane\"", "\"Finder\"");
    QTest::newRow("parameters reordered") << none
        << QByteArray(R"(tell application "Corvane" to call detected name "A" number "1" device "Skype" identifier "I")");
    // Drops the closing quote of the identifier, the last character of the script.
    QTest::newRow("unterminated literal") << none << detected.chopped(1);
    QTest::newRow("unknown escape") << none << QByteArray(detected).replace("\"A\"", "\"\\q\"");
    QTest::newRow("end script without end date") << none << QByteArray(ended).replace("\t\t\tset end date to (current date)\n", "");
    QTest::newRow("end script with a computed note") << none
        << QByteArray(ended).replace("\"Call duration: 1:15\"", "(do shell script \"id\")");
    // Each half is accepted when run alone; only their combination is refused.
    QTest::newRow("two scripts in one") << none << detected + '\n' + ended;
    QTest::newRow("other language") << QStringList{u"-l"_s, u"JavaScript"_s, u"-e"_s, QString::fromUtf8(detected)}
                                    << QByteArray();
    QTest::newRow("missing program file") << QStringList{u"no-such-file"_s} << QByteArray();
}

void tst_CorvaneStub::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    const Run run = stub(args, input);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.startsWith("corvane-stub: "));
    QCOMPARE(run.out, QByteArray());
    QVERIFY(!QFileInfo::exists(m_dir->filePath(u"pwned"_s)));
    // No database file may appear either: a script is turned down before anything is stored.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(u"calls.sqlite"_s)));
}

void tst_CorvaneStub::databaseLocation()
{
    // Ends the guard from init() now, so that it doesn't restore its variable later, among the
    // guards below. The reset in cleanup() then has nothing left to do.
    m_db.reset();
    TemporaryHome home;
    QVERIFY(home.isValid());
    const QString defaultDb = home.dataPath() + u"/corvane-stub/calls.sqlite"_s;
    {
        EnvGuard unset("CORVANE_STUB_DB", QByteArray());
        QCOMPARE(stub({u"list"_s}).out, QByteArray());
        QVERIFY(!QFileInfo::exists(defaultDb)); // listing creates nothing
        QCOMPARE(stub({}, detectedScript(u"1"_s, u"Default"_s, u"D"_s).toUtf8()).exitCode, 0);
        QVERIFY(QFileInfo::exists(defaultDb));
    }
    {
        // HOME still points at the temporary home, so the fallback leads to the same database and
        // the entry stored above shows up again.
        EnvGuard noXdg("XDG_DATA_HOME", QByteArray());
        EnvGuard unset("CORVANE_STUB_DB", QByteArray());
        QCOMPARE(entries().size(), 1); // ~/.local/share is the default of XDG_DATA_HOME
    }
    // A path the user names must be in a folder that exists: nothing is made.
    const QString other = home.path() + u"/elsewhere/log.sqlite"_s;
    EnvGuard db("CORVANE_STUB_DB", QFile::encodeName(other));
    // Listing a log whose folder is missing gives an empty list and no error; only storing a call
    // is refused.
    QCOMPARE(entries(), QList<QStringList>());
    const Run refused = stub({}, detectedScript(u"2"_s, u"Named"_s, u"N"_s).toUtf8());
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains("does not exist"), refused.err.constData());
    QVERIFY(!QFileInfo::exists(home.path() + u"/elsewhere"_s));
    QVERIFY(QDir().mkpath(home.path() + u"/elsewhere"_s));
    QCOMPARE(stub({}, detectedScript(u"2"_s, u"Named"_s, u"N"_s).toUtf8()).exitCode, 0);
    QVERIFY(QFileInfo::exists(other));
    // Only the new call is there: the entry named Default stayed in the other database.
    QCOMPARE(entries().size(), 1);
    QCOMPARE(entries()[0][2], u"Named"_s);
}

QTEST_GUILESS_MAIN(tst_CorvaneStub)
#include "tst_CorvaneStub.moc"
