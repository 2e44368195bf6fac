// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;

using OptionalString = std::optional<QString>;
// Table-driven tests that hold string quoting, escaping, decoding and validation functions to
// fixed expected strings and to independent readers of the target syntax. A function ending in
// _data fills the table that Qt Test feeds row by row to the test of the same name. Shell quoting
// is judged by a real shell through wordsAsShellReadsThem and script quoting by readScriptLiteral,
// so those tests ask whether the input comes back, not how it was spelt. OptionalString is
// registered as a metatype so that a table column can tell a missing result from an empty one.
Q_DECLARE_METATYPE(OptionalString)

namespace {

// Reads a double-quoted script string literal starting at text[0] by the
// AppleScript rules: \" \\ \n \t \r are escapes, any other backslash sequence is
// an error, an unescaped " ends it. Gives the value and the index after the
// closing quote, or nothing for a malformed literal.
std::optional<std::pair<QString, qsizetype>> readScriptLiteral(const QString &text)
{
    // Empty text fails here too, so the loop can start at index 1.
    if (!text.startsWith(u'"'))
        return std::nullopt;
    QString value;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        // For the three characters "a" the closing quote is at index 2 and the result is 3, the
        // text's size. Callers compare the two to prove that no earlier quote ended the literal.
        if (c == u'"')
            return std::pair{value, i + 1};
        if (c != u'\\') {
            value += c;
            continue;
        }
        // Steps onto the escaped character, so the loop's own increment then skips it. A backslash
        // as the last character has nothing to escape and makes the literal malformed.
        if (++i >= text.size())
            return std::nullopt;
        switch (text[i].unicode()) {
        case u'"': value += u'"'; break;
        case u'\\': value += u'\\'; break;
        case u'n': value += u'\n'; break;
        case u't': value += u'\t'; break;
        case u'r': value += u'\r'; break;
        default: return std::nullopt;
        }
    }
    // The text ran out before an unescaped closing quote.
    return std::nullopt;
}

// Runs "set -- <words>" in shell, in a folder holding files that an unescaped
// glob or tilde would expand to, and gives "<number of words>\0<first word>".
QByteArray wordsAsShellReadsThem(const QString &shell, const QString &words)
{
    // The -- keeps a first word such as -n from being read as an option of set. "$#" counts the
    // words and the quoted "$1" is not split again, so bad quoting shows up as a wrong count or
    // changed bytes.
    const QString script = u"set -- "_s + words + u"; printf '%s\\0%s' \"$#\" \"$1\""_s;
    QTemporaryDir dir;
    if (!dir.isValid())
        return "no temporary folder";
    // With these names an unescaped * becomes three words and an unescaped ? becomes b, so
    // expansion can be seen in the output.
    for (const QString &name : {u"ax"_s, u"a?"_s, u"b"_s}) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return "no fixture file";
    }
    // The script goes in on standard input as UTF-8, as the script runner hands it on.
    QProcess process;
    // Relative glob patterns are matched against the working directory, so it must be the folder
    // with the fixture files.
    process.setWorkingDirectory(dir.path());
    process.start(shell, {u"-s"_s});
    // The failure texts returned here lack the "1" and NUL that callers expect, so the comparison
    // fails and shows the reason.
    if (!process.waitForStarted(10000))
        return "shell did not start";
    process.write(script.toUtf8() + '\n');
    // The shell reads commands until end of input. Without closing the channel it would keep
    // waiting and the call below would time out.
    process.closeWriteChannel();
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return "shell failed: " + process.readAllStandardError();
    return process.readAllStandardOutput();
}

} // namespace

// Qt Test finds the tests through the private slots that moc records, so a new test or _data
// function must be declared here to run.
class tst_KVE_NSStringAdditions_quoting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dumpASCII();
    void lowASCIIOnly_data();
    void lowASCIIOnly();
    void cleanWithReplace();
    void quoting_data();
    void quoting();
    void shellWord_data();
    void shellWord();
    void quotedFormInScriptLiteral_data();
    void quotedFormInScriptLiteral();
    void scriptSourceLiteral_data();
    void scriptSourceLiteral();
    void escapes_data();
    void escapes();
    void percentDecoding_data();
    void percentDecoding();
    void percentRoundTrip();
    void isValidURL_data();
    void isValidURL();
    void isValidEmailAddress_data();
    void isValidEmailAddress();
    void missingReceiver();
};

// Checks only the end of each capture, because the log entry starts with a date, time and process
// id that vary.
void tst_KVE_NSStringAdditions_quoting::dumpASCII()
{
    const QByteArray header("\n---------------------------------------\n");
    TestSupport::StderrCapture emptyLog;
    S::dumpASCII(u""_s);
    const QByteArray empty = emptyLog.take();
    QVERIFY2(empty.endsWith(QByteArray("] \n" + header + "\n")), empty.constData());
    // take() has already put standard error back, so this second capture saves the real descriptor
    // and not the first capture's file.
    TestSupport::StderrCapture abLog;
    S::dumpASCII(u"A%@B"_s);
    const QByteArray ab = abLog.take();
    // The last line is the decimal codes run together: A is 65, % is 37, @ is 64 and B is 66. The
    // %@ must come out as plain text, not be taken as a format specifier.
    QVERIFY2(ab.endsWith(QByteArray("] \nA%@B" + header + "65376466\n")), ab.constData());
}

void tst_KVE_NSStringAdditions_quoting::lowASCIIOnly_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QString>("expected");

    QTest::newRow("drops tab and non-ASCII") << u"a\tb\u00E9"_s << false << u"ab"_s;
    // Each line break turns into two characters, a backslash and a letter, so three characters
    // become five.
    QTest::newRow("escaped line breaks") << u"x\r\n"_s << true << u"x\\r\\n"_s;
    QTest::newRow("kept line breaks") << u"x\r\n"_s << false << u"x\r\n"_s;
    // Tilde (126) and space (32) are the two ends of printable ASCII and stay, while their
    // neighbours outside the range go.
    QTest::newRow("DEL and controls") << u"\u007F\u0001~ "_s << true << u"~ "_s;
    QTest::newRow("empty") << u""_s << true << u""_s;
}

void tst_KVE_NSStringAdditions_quoting::lowASCIIOnly()
{
    QFETCH(QString, receiver);
    QFETCH(bool, escape);
    QFETCH(QString, expected);
    const QString actual = S::lowASCIIOnly(receiver, escape);
    QCOMPARE(actual, expected);
    // QCOMPARE treats null and empty strings as equal, so this separate check is needed. Null is
    // kept for a missing receiver, as missingReceiver() shows.
    QVERIFY(!actual.isNull());
}

void tst_KVE_NSStringAdditions_quoting::cleanWithReplace()
{
    QCOMPARE(S::cleanWithReplace(u"a/b:c"_s, {u"/"_s, u":"_s}, u"-"_s), u"a-b-c"_s);
    // A two-character entry matches nothing, even where the text contains it, so the text comes
    // back unchanged.
    QCOMPARE(S::cleanWithReplace(u"a//b"_s, {u"//"_s}, u"-"_s), u"a//b"_s);
    QCOMPARE(S::cleanWithReplace(u"a/b"_s, {u"/"_s}, u""_s), u"ab"_s);
}

void tst_KVE_NSStringAdditions_quoting::quoting_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("expected");

    QTest::newRow("shell: it's a $5 file") << u"shell"_s << u"it's a $5 file"_s << u"it\\'s\\ a\\ \\$5\\ file"_s;
    QTest::newRow("shell: backslash doubled") << u"shell"_s << u"a\\b"_s << u"a\\\\b"_s;
    QTest::newRow("shell: tab quoted") << u"shell"_s << u"a\tb"_s << u"a'\t'b"_s;
    // A backslash before a newline is a line continuation that the shell removes, so the newline
    // has to stand in single quotes instead.
    QTest::newRow("shell: newline quoted") << u"shell"_s << u"a\nb"_s << u"a'\n'b"_s;
    QTest::newRow("shell: braces") << u"shell"_s << u"{a,b}"_s << u"\\{a,b\\}"_s;
    // Without the pair of apostrophes the shell would see no word at all and later arguments would
    // move up one place.
    QTest::newRow("shell: empty is one word") << u"shell"_s << u""_s << u"''"_s;
    QTest::newRow("script: one quote") << u"script"_s << u"say \"hi"_s << u"say \\\"hi"_s;
    QTest::newRow("script: backslash doubled") << u"script"_s << u"a\\b"_s << u"a\\\\b"_s;
    // The escape is five characters: apostrophe, two backslashes, two apostrophes.
    QTest::newRow("quoted: it's") << u"quoted"_s << u"it's"_s << u"'it'\\\\''s'"_s;
    QTest::newRow("quoted: empty") << u"quoted"_s << u""_s << u"''"_s;
    // This form puts one backslash before the apostrophe and does not close and reopen the quotes
    // as quotedForm does.
    QTest::newRow("substring: it's") << u"substring"_s << u"it's"_s << u"'it\\'s'"_s;
    QTest::newRow("unquoted: quoted form") << u"unquoted"_s << u"'it'\\\\''s'"_s << u"it's"_s;
    // Only the doubled-backslash escape is undone. Here the outer apostrophes come off and the
    // single-backslash sequence inside stays as it is.
    QTest::newRow("unquoted: shell's own escape is no quote escape") << u"unquoted"_s << u"'it'\\''s'"_s
                                                                     << u"it'\\''s"_s;
    QTest::newRow("unquoted: leading only") << u"unquoted"_s << u"'abc"_s << u"abc"_s;
    QTest::newRow("unquoted: trailing only") << u"unquoted"_s << u"abc'"_s << u"abc"_s;
    // The same character is both first and last, so it must be removed once and leave an empty
    // string.
    QTest::newRow("unquoted: one apostrophe") << u"unquoted"_s << u"'"_s << u""_s;
    // At most one apostrophe comes off each end, so the inner pair survives.
    QTest::newRow("unquoted: one per end") << u"unquoted"_s << u"''x''"_s << u"'x'"_s;
    QTest::newRow("xml") << u"xml"_s << u"a<b & c>d"_s << u"a&lt;b &amp; c&gt;d"_s;
    QTest::newRow("xml: quotes") << u"xml"_s << u"\"'"_s << u"&quot;&apos;"_s;
    // Existing entities are not recognised, so escaping twice changes the text twice.
    QTest::newRow("xml: entity escaped again") << u"xml"_s << u"&amp;"_s << u"&amp;amp;"_s;
    // The input a"\b gains one backslash before the quote and one before the backslash. Escaping
    // quotes first and backslashes second would double the backslash just added to the quote.
    QTest::newRow("add quote escapes") << u"addQuote"_s << u"a\"\\b"_s << u"a\\\"\\\\b"_s;
    QTest::newRow("remove quote escapes") << u"removeQuote"_s << u"a\\\"\\\\b"_s << u"a\"\\b"_s;
}

void tst_KVE_NSStringAdditions_quoting::quoting()
{
    QFETCH(QString, operation);
    QFETCH(QString, receiver);
    QFETCH(QString, expected);
    // The keys are the operation names used in quoting_data(). An unknown name would yield an
    // empty std::function, and calling that throws.
    static const QHash<QString, std::function<QString(const QString &)>> operations{
        {u"shell"_s, S::quotedFormForShellScript}, {u"script"_s, S::quotedFormForScriptSource},
        {u"quoted"_s, S::quotedForm},              {u"substring"_s, S::quotedFormForSubstring},
        {u"unquoted"_s, S::unquotedForm},          {u"xml"_s, S::safeForXML},
        {u"addQuote"_s, S::addQuoteEscapes},       {u"removeQuote"_s, S::removeQuoteEscapes},
    };
    const QString actual = operations.value(operation)(receiver);
    QCOMPARE(actual, expected);
    QVERIFY(!actual.isNull());
}

void tst_KVE_NSStringAdditions_quoting::shellWord_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("input");

    // Each input holds something a shell may treat specially. Both shells are tried because bash
    // expands forms such as {1..3}, which a plain POSIX sh need not do.
    const QList<std::pair<const char *, QString>> hostile{
        {"second command after newline", u"rm a\nrm -rf ~"_s},
        {"command substitution", u"$(id)"_s},
        {"backticks", u"`id`"_s},
        {"variable", u"$HOME ${PATH}"_s},
        {"glob", u"* ? [a-z]"_s},
        {"brace expansion", u"{a,b}"_s},
        {"brace sequence", u"{1..3}"_s},
        {"tilde", u"~root"_s},
        {"separators", u"a;b&c|d"_s},
        {"redirections", u"a>b<c"_s},
        {"quotes", u"'\"'\"'"_s},
        {"backslashes", u"\\\\\\n\\"_s},
        {"backslash before newline", u"a\\\nb"_s},
        {"history", u"!!"_s},
        {"comment", u"#x"_s},
        {"assignment", u"a=b"_s},
        {"tab and carriage return", u"a\tb\rc"_s},
        {"only whitespace", u" \t\n"_s},
        {"option-like", u"-n"_s},
        {"non-ASCII", u"caf\u00E9 \u20AC"_s},
        {"controls", u"\u0001\u001B[0m\u007F"_s},
        {"caret and percent", u"^a%b"_s},
        {"empty", u""_s},
        {"lone surrogate", u"a"_s + QChar(0xD800)},
    };
    // A shell that is not installed adds no rows, so its absence does not count as a failure.
    for (const char *shell : {"sh", "bash"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(shell)).isEmpty())
            continue;
        for (const auto &[name, input] : hostile)
            QTest::addRow("%s: %s", shell, name) << QString::fromLatin1(shell) << input;
    }
}

void tst_KVE_NSStringAdditions_quoting::shellWord()
{
    QFETCH(QString, shell);
    QFETCH(QString, input);
    // Expects exactly one word with the input's bytes. The NUL is appended as a char because a
    // QByteArray made from a C string would stop at it. Both sides pass through toUtf8(), so a
    // lone surrogate is replaced alike in each.
    QCOMPARE(wordsAsShellReadsThem(shell, S::quotedFormForShellScript(input)), QByteArray("1") + '\0' + input.toUtf8());
}

void tst_KVE_NSStringAdditions_quoting::quotedFormInScriptLiteral_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("it's") << u"it's"_s;
    QTest::newRow("apostrophes in a row") << u"a''b"_s;
    QTest::newRow("only an apostrophe") << u"'"_s;
    QTest::newRow("shell specials stay inside the quotes") << u"it's $HOME; `id` *"_s;
    QTest::newRow("empty") << u""_s;
}

// The quoted form is written inside a script's string literal (a shell command
// in a script): the literal turns each \\ into \, and the shell then reads the
// word back as the input.
void tst_KVE_NSStringAdditions_quoting::quotedFormInScriptLiteral()
{
    QFETCH(QString, input);
    // For it's the literal holds 'it'\\''s', readScriptLiteral turns that into 'it'\''s', and the
    // shell joins the pieces to it's.
    const QString literal = u"\""_s + S::quotedForm(input) + u"\""_s;
    const auto parsed = readScriptLiteral(literal);
    QVERIFY2(parsed, qPrintable(literal));
    // Equal to the size only if the closing quote was the last character, so nothing in the input
    // ended the literal early.
    QCOMPARE(parsed->second, literal.size());
    QCOMPARE(wordsAsShellReadsThem(u"sh"_s, parsed->first), QByteArray("1") + '\0' + input.toUtf8());
    // unquotedForm works on the quoted form itself, with its backslashes still doubled, and not on
    // the parsed literal.
    QCOMPARE(S::unquotedForm(S::quotedForm(input)), input);
}

void tst_KVE_NSStringAdditions_quoting::scriptSourceLiteral_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("plain") << u"hello"_s;
    QTest::newRow("quote") << u"say \"hi\""_s;
    // If only quotes were escaped, the input's backslash would pair with the added one and leave
    // the quote bare, and the rest would be read as script code.
    QTest::newRow("backslash quote closes nothing") << u"a\\\" & do shell script \"x"_s;
    // Left single, this backslash would escape the closing quote and the literal would never end.
    QTest::newRow("trailing backslash") << u"a\\"_s;
    // Must come back as backslash and letter pairs, not as a newline and a tab.
    QTest::newRow("escape-like text") << u"\\n\\t"_s;
    // readScriptLiteral takes a raw line break as well as \n, so either spelling passes.
    QTest::newRow("line break") << u"a\nb"_s;
}

void tst_KVE_NSStringAdditions_quoting::scriptSourceLiteral()
{
    QFETCH(QString, input);
    const QString literal = u"\""_s + S::quotedFormForScriptSource(input) + u"\""_s;
    const auto parsed = readScriptLiteral(literal);
    QVERIFY2(parsed, qPrintable(literal));
    QCOMPARE(parsed->second, literal.size());
    QCOMPARE(parsed->first, input);
}

void tst_KVE_NSStringAdditions_quoting::escapes_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("expected");

    QTest::newRow("add: reserved") << u"add"_s << u"a b&c/d"_s << u"a%20b%26c%2Fd"_s;
    QTest::newRow("add: UTF-8") << u"add"_s << u"\u00E9"_s << u"%C3%A9"_s;
    // Valid escapes are decoded before escaping: 100%25 sure becomes 100% sure and then
    // 100%25%20sure.
    QTest::newRow("add: not twice") << u"add"_s << u"100%25 sure"_s << u"100%25%20sure"_s;
    QTest::newRow("add: unescaped set") << u"add"_s << u"a-b_c.d~e*f'g(h)i,j"_s << u"a-b_c.d~e*f'g(h)i,j"_s;
    QTest::newRow("add: others") << u"add"_s << u";+:@=?!$#\"<>\\^`{|}[]"_s
                                 << u"%3B%2B%3A%40%3D%3F%21%24%23%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"_s;
    // The surrogate pair is encoded as one code point in four bytes, not as two halves.
    QTest::newRow("add: outside BMP") << u"add"_s << QString::fromUcs4(U"\U0001F600") << u"%F0%9F%98%80"_s;
    // Not a valid escape, so the text is taken as it stands and its percent sign is escaped.
    QTest::newRow("add: stray percent") << u"add"_s << u"100%"_s << u"100%25"_s;
    // A lone surrogate has no UTF-8 form, so the bytes are those of the replacement character
    // U+FFFD.
    QTest::newRow("add: lone surrogate") << u"add"_s << QString(QChar(0xD800)) << u"%EF%BF%BD"_s;
    // A space becomes a plus and a real plus becomes %2B, so decodeURLString can tell them apart.
    QTest::newRow("prep") << u"prep"_s << u"a b+c"_s << u"a+b%2Bc"_s;
}

void tst_KVE_NSStringAdditions_quoting::escapes()
{
    QFETCH(QString, operation);
    QFETCH(QString, receiver);
    QFETCH(QString, expected);
    // Any operation other than add runs prepForURL.
    const QString actual = operation == u"add" ? S::addPercentEscapes(receiver) : S::prepForURL(receiver);
    QCOMPARE(actual, expected);
}

void tst_KVE_NSStringAdditions_quoting::percentDecoding_data()
{
    QTest::addColumn<bool>("url");
    QTest::addColumn<QString>("receiver");
    // An empty optional means that decoding must fail, which differs from the empty string
    // expected in the row named empty.
    QTest::addColumn<OptionalString>("expected");

    QTest::newRow("ascii") << false << u"%41%62"_s << OptionalString(u"Ab"_s);
    QTest::newRow("lower-case hex, UTF-8 run") << false << u"%e2%82%ac"_s << OptionalString(u"\u20AC"_s);
    QTest::newRow("plus stays") << false << u"a+b"_s << OptionalString(u"a+b"_s);
    QTest::newRow("no escapes") << false << u"abc"_s << OptionalString(u"abc"_s);
    QTest::newRow("NUL byte") << false << u"a%00b"_s << OptionalString(u"a\u0000b"_s);
    QTest::newRow("byte-order mark kept") << false << u"%EF%BB%BFx"_s << OptionalString(u"\uFEFFx"_s);
    QTest::newRow("stray percent at end") << false << u"100%"_s << OptionalString();
    QTest::newRow("one digit at end") << false << u"%4"_s << OptionalString();
    QTest::newRow("not hex") << false << u"%G1"_s << OptionalString();
    QTest::newRow("invalid UTF-8") << false << u"%FF"_s << OptionalString();
    // C3 and A9 form one character only when adjacent. With x between them both are incomplete,
    // and the whole decode fails.
    QTest::newRow("sequence split by text") << false << u"%C3x%A9"_s << OptionalString();
    // C0 AF would spell the slash, 2F, in two bytes, and UTF-8 allows only the shortest form.
    QTest::newRow("overlong") << false << u"%C0%AF"_s << OptionalString();
    // These bytes work out to D800, a surrogate, which UTF-8 may not encode.
    QTest::newRow("encoded surrogate") << false << u"%ED%A0%80"_s << OptionalString();
    QTest::newRow("four bytes") << false << u"%F0%9F%98%80"_s << OptionalString(QString::fromUcs4(U"\U0001F600"));
    // These bytes work out to 110000 hex, one past the last Unicode code point.
    QTest::newRow("above U+10FFFF") << false << u"%F4%90%80%80"_s << OptionalString();
    QTest::newRow("truncated sequence") << false << u"%E2%82"_s << OptionalString();
    QTest::newRow("literal non-ASCII kept") << false << u"\u00E9%41"_s << OptionalString(u"\u00E9A"_s);
    QTest::newRow("empty") << false << u""_s << OptionalString(u""_s);
    // Pluses must turn into spaces before the escapes are decoded, or the plus from %2B would be
    // lost as well.
    QTest::newRow("url: plus and escaped plus") << true << u"a+b%2Bc"_s << OptionalString(u"a b+c"_s);
    QTest::newRow("url: stray percent") << true << u"100%"_s << OptionalString();
}

void tst_KVE_NSStringAdditions_quoting::percentDecoding()
{
    QFETCH(bool, url);
    QFETCH(QString, receiver);
    QFETCH(OptionalString, expected);
    const OptionalString actual = url ? S::decodeURLString(receiver) : S::removePercentEscapes(receiver);
    // QCOMPARE leaves the function on a mismatch, so reading *actual below is reached only when it
    // holds a value.
    QCOMPARE(actual.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(*actual, *expected);
        QVERIFY(!actual->isNull());
    }
}

void tst_KVE_NSStringAdditions_quoting::percentRoundTrip()
{
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(20261222);
    // The percent sign with 4 and 1 lets both valid escapes such as %41 and broken ones such as %4
    // turn up by chance.
    const QList<char32_t> pool{U'a', U'Z', U'0', U'%', U'4', U'1', U'+', U' ', U'/', U'~', U'\u00E9', U'\u20AC',
                               U'\U0001F600', U'\n', U'\0', U'&', U'=', U'\''};
    for (int round = 0; round < 2000; ++round) {
        // Starts empty but not null, because the length can be 0 and a null text would decode to a
        // missing result.
        QString text = u""_s;
        const int length = random.bounded(12);
        for (int i = 0; i < length; ++i) {
            const char32_t c = pool[random.bounded(int(pool.size()))];
            text += QString::fromUcs4(&c, 1);
        }
        const QString escaped = S::addPercentEscapes(text);
        for (QChar unit : escaped)
            QVERIFY2(unit.isLetterOrNumber() || u"-_.~*'(),%"_s.contains(unit), qPrintable(escaped));
        // Already-escaped text is decoded first, so the round trip gives the decoded text.
        const QString original = S::removePercentEscapes(text).value_or(text);
        QCOMPARE(S::removePercentEscapes(escaped).value_or(u"<none>"_s), original);
        QCOMPARE(S::decodeURLString(S::prepForURL(text)).value_or(u"<none>"_s), original);
    }
}

void tst_KVE_NSStringAdditions_quoting::isValidURL_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<bool>("valid");

    // A word without a scheme counts as valid, as a relative reference.
    QTest::newRow("bare word") << u"hello"_s << true;
    QTest::newRow("space") << u"hello world"_s << false;
    QTest::newRow("absolute") << u"http://example.com/a?b=c#d"_s << true;
    QTest::newRow("IPv6 host") << u"http://[::1]:8080/"_s << true;
    QTest::newRow("escape") << u"a%20b"_s << true;
    QTest::newRow("bad escape") << u"a%zzb"_s << false;
    QTest::newRow("non-ASCII") << u"caf\u00E9"_s << false;
    QTest::newRow("two fragments") << u"a#b#c"_s << false;
    QTest::newRow("excluded characters") << u"a<b>"_s << false;
    QTest::newRow("brace") << u"a{b}"_s << false;
    QTest::newRow("empty") << u""_s << false;
}

void tst_KVE_NSStringAdditions_quoting::isValidURL()
{
    QFETCH(QString, receiver);
    QFETCH(bool, valid);
    QCOMPARE(S::isValidURL(receiver), valid);
}

void tst_KVE_NSStringAdditions_quoting::isValidEmailAddress_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<bool>("valid");

    QTest::newRow("dot, plus, three labels") << u"ann.lee+calls@mail.example.uk"_s << true;
    QTest::newRow("mixed case") << u"Ann.Lee@Example.COM"_s << true;
    QTest::newRow("no dot in domain") << u"ann@localhost"_s << false;
    // The last label is well formed but six letters long, and the function is expected to refuse
    // it.
    QTest::newRow("six-letter label") << u"ann@example.museum"_s << false;
    QTest::newRow("space in local part") << u"ann lee@example.com"_s << false;
    // The address must fill the whole string, so a final line break is not overlooked.
    QTest::newRow("trailing newline") << u"ann@example.com\n"_s << false;
    QTest::newRow("empty") << u""_s << false;
}

void tst_KVE_NSStringAdditions_quoting::isValidEmailAddress()
{
    QFETCH(QString, receiver);
    QFETCH(bool, valid);
    QCOMPARE(S::isValidEmailAddress(receiver), valid);
}

void tst_KVE_NSStringAdditions_quoting::missingReceiver()
{
    // A default-constructed QString is null, unlike u""_s, and stands for a receiver that does not
    // exist.
    const QString missing;
    // Text functions must pass the null on and not turn it into an empty string or, for the shell
    // form, a pair of apostrophes.
    for (const QString &result :
         {S::lowASCIIOnly(missing, true), S::cleanWithReplace(missing, {u"a"_s}, u"b"_s),
          S::quotedFormForShellScript(missing), S::quotedFormForScriptSource(missing), S::quotedForm(missing),
          S::quotedFormForSubstring(missing), S::unquotedForm(missing), S::safeForXML(missing), S::flattenHTML(missing),
          S::addQuoteEscapes(missing), S::removeQuoteEscapes(missing), S::addPercentEscapes(missing),
          S::prepForURL(missing)}) {
        QVERIFY(result.isNull());
    }
    QVERIFY(!S::convertHTMLEntities(missing));
    // Both decoders accept an empty string but give no value for a null one.
    QVERIFY(!S::removePercentEscapes(missing));
    QVERIFY(!S::decodeURLString(missing));
    QVERIFY(!S::isValidURL(missing));
    QVERIFY(!S::isValidEmailAddress(missing));
}

// Supplies main(). The .moc include after it is needed because a class with Q_OBJECT is defined in
// this source file.
QTEST_MAIN(tst_KVE_NSStringAdditions_quoting)
#include "tst_KVE_NSStringAdditions_quoting.moc"
