// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"

#include <QTest>

#include <clocale>
#include <limits>
#include <regex.h>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;

using RangeList = QList<S::StringRange>;
// The declaration lets test data columns hold a list of ranges.
Q_DECLARE_METATYPE(RangeList)

namespace {

// Sets the process locale for the guard's lifetime.
class ProcessLocale
{
public:
    // Called with a null name, setlocale() only reports the current locale. A later call may
    // overwrite the string it returns, so it is copied before the body sets the new one.
    explicit ProcessLocale(const char *name)
        : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        std::setlocale(LC_ALL, name);
    }
    // The locale belongs to the whole process, so without this the tests that run later would see
    // the changed one.
    ~ProcessLocale() { std::setlocale(LC_ALL, m_previous.constData()); }

private:
    QByteArray m_previous;
};

const QString emoji = QString::fromUcs4(U"\U0001F600");

// Every match found the slow way: one first-match search per step over a
// shrinking copy, dropping a line when nothing matches.
QStringList stepwiseMatches(const QString &receiver, const QString &pattern)
{
    // The search works on this copy, which gets shorter with each round. An anchor such as ^
    // therefore matches at the start of what is left, and the ranges found count from there, not
    // from the receiver's start.
    QString rest = receiver;
    QStringList result;
    // The limit turns a search that makes no progress into a failure and not a hang.
    for (int guard = 0; guard < 100000; ++guard) {
        RangeList ranges;
        // Count 0 asks for the whole match only, so at most one string and one range come back.
        result += S::_substringsMatchingRegularExpression(rest, pattern, 0, 0, &ranges, nullptr);
        qsizetype step = 1;
        if (!ranges.isEmpty()) {
            // The copy continues behind the match. An empty match at index 0 would end at 0 and be
            // found for ever, so the step is then one character, and two units for a pair.
            step = ranges.last().end();
            if (step < 1)
                step = rest.size() > 1 && rest.at(0).isHighSurrogate() && rest.at(1).isLowSurrogate() ? 2 : 1;
        } else {
            // Without a match the first line is stripped. The step stays 1, so one more unit goes
            // below, which guarantees progress on an empty line too. In "x=1\ny=2" the LF goes
            // this way and ^y can match.
            rest = S::deprefix(rest, S::paragraphs(rest).constFirst());
        }
        // A rest that the step uses up isn't searched again. That is why x* on "abc" gives three
        // empty matches, before a, b and c, and none at the end.
        if (rest.size() <= step)
            return result;
        rest = rest.mid(step);
    }
    // qFatal() ends the program, so no return value is needed here.
    qFatal("stepwise search did not end");
}

} // namespace

// Most slots come in pairs, a table and the check that runs once per row. For the search for all
// matches there is also a slow reference, stepwiseMatches(), which must give the same list.
// Expected error codes and messages come from the C library's regex.h and not from copies in the
// tests.
class tst_KVE_NSStringAdditions_matching : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstMatch_data();
    void firstMatch();
    void matchErrors_data();
    void matchErrors();
    void matchingIgnoresProcessLocale();
    void allMatches_data();
    void allMatches();
    void allMatchesAgreeWithStepwiseSearch_data();
    void allMatchesAgreeWithStepwiseSearch();
    void grep_data();
    void grep();
    void validateWithRegEx_data();
    void validateWithRegEx();
    void phoneNumbers_data();
    void phoneNumbers();
    void numberSort_data();
    void numberSort();
    void delimitedLine_data();
    void delimitedLine();
    void integerReaders_data();
    void integerReaders();
    void numberOfType_data();
    void numberOfType();
    void missingReceiver();
};

void tst_KVE_NSStringAdditions_matching::firstMatch_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<RangeList>("ranges");

    // The pattern has two groups, so asking for three gives the whole match and those two, with no
    // empty entry for the third.
    QTest::newRow("unset third subexpression ends the list")
        << u"2024-06-01"_s << u"([0-9]+)-([0-9]+)"_s << qint64(3) << QStringList { u"2024-06"_s, u"2024"_s, u"06"_s }
        << RangeList { { 0, 7 }, { 0, 4 }, { 5, 2 } };
    QTest::newRow("count 0 gives the whole match only") << u"x 2024-06 y"_s << u"([0-9]+)-([0-9]+)"_s << qint64(0)
                                                        << QStringList { u"2024-06"_s } << RangeList { { 2, 7 } };
    // Adding 1 for the whole match would overflow at this count, so the pattern's number of groups
    // has to limit it.
    QTest::newRow("huge count is bounded by the pattern")
        << u"ab"_s << u"(a)(b)"_s << std::numeric_limits<qint64>::max() << QStringList { u"ab"_s, u"a"_s, u"b"_s }
        << RangeList { { 0, 2 }, { 0, 1 }, { 1, 1 } };
    // The list ends at the first group without a match. (c) did match, but it comes after the
    // unset (b) and is left out.
    QTest::newRow("optional group that took no part")
        << u"ac"_s << u"a(b)?(c)"_s << qint64(2) << QStringList { u"ac"_s } << RangeList { { 0, 2 } };
    QTest::newRow("byte offsets become character indices")
        << u"h\u00E9llo world"_s << u"wor"_s << qint64(0) << QStringList { u"wor"_s } << RangeList { { 6, 3 } };
    // The units before "yz" are 2 + 1 + 2 = 5, against 9 bytes in UTF-8.
    QTest::newRow("surrogate pairs count as two units")
        << (emoji + u"x"_s + emoji + u"yz"_s) << u"y(z)"_s << qint64(1) << QStringList { u"yz"_s, u"z"_s }
        << RangeList { { 5, 2 }, { 6, 1 } };
    QTest::newRow("dot takes a whole non-ASCII character")
        << u"\u00FCber"_s << u"^.b"_s << qint64(0) << QStringList { u"\u00FCb"_s } << RangeList { { 0, 2 } };
    QTest::newRow("match of a non-ASCII character") << (u"a"_s + emoji + u"\u4E2D"_s) << u"\u4E2D"_s << qint64(0)
                                                    << QStringList { u"\u4E2D"_s } << RangeList { { 3, 1 } };
    // An empty match is a success: one empty string and a range of length 0, not an empty list.
    QTest::newRow("empty match") << u"abc"_s << u"x*"_s << qint64(0) << QStringList { u""_s } << RangeList { { 0, 0 } };
}

void tst_KVE_NSStringAdditions_matching::firstMatch()
{
    QFETCH(QString, receiver);
    QFETCH(QString, pattern);
    QFETCH(qint64, count);
    QFETCH(QStringList, expected);
    QFETCH(RangeList, ranges);

    // The odd starting values show that a match replaces the list's old contents, and that success
    // clears an error left from before.
    RangeList actualRanges { { 99, 99 } };
    std::optional<S::MatchingError> error = S::MatchingError {};
    const QStringList actual
        = S::_substringsMatchingRegularExpression(receiver, pattern, count, 0, &actualRanges, &error);
    QCOMPARE(actual, expected);
    QCOMPARE(actualRanges, ranges);
    QVERIFY(!error.has_value());
    for (const QString &s : actual)
        QVERIFY(!s.isNull());

    // Only whether it matched: the receiver itself, ranges left alone.
    RangeList untouched { { 99, 99 } };
    // A count of -1 only asks whether there is a match. The answer is the receiver as the single
    // entry, to tell it from the empty list of a failure.
    QCOMPARE(S::_substringsMatchingRegularExpression(receiver, pattern, -1, 0, &untouched, nullptr),
        QStringList { receiver });
    QCOMPARE(untouched, (RangeList { { 99, 99 } }));
}

void tst_KVE_NSStringAdditions_matching::matchErrors_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<qint64>("code");

    QTest::newRow("no match") << u"2024"_s << u"[a-z]+"_s << qint64(REG_NOMATCH);
    QTest::newRow("unbalanced parenthesis") << u"abc"_s << u"(a"_s << qint64(REG_EPAREN);
    QTest::newRow("unbalanced bracket") << u"abc"_s << u"[a"_s << qint64(REG_EBRACK);
    // A null pattern is reported as an invalid one and not searched for as an empty one.
    QTest::newRow("missing pattern") << u"abc"_s << QString() << qint64(REG_BADPAT);
}

void tst_KVE_NSStringAdditions_matching::matchErrors()
{
    QFETCH(QString, receiver);
    QFETCH(QString, pattern);
    QFETCH(qint64, code);

    // Errors must be reported in the same way whether the match is wanted or only the fact that
    // there is one.
    for (const qint64 count : { qint64(0), qint64(-1) }) {
        RangeList ranges { { 99, 99 } };
        std::optional<S::MatchingError> error;
        QVERIFY(S::_substringsMatchingRegularExpression(receiver, pattern, count, 0, &ranges, &error).isEmpty());
        QVERIFY(error.has_value());
        QCOMPARE(error->domain, u"KVE_NSStringAdditions"_s);
        QCOMPARE(error->code, code);
        char expectedMessage[256] = {};
        // The wording differs between C libraries, so the expected message is asked from
        // regerror() at run time.
        regerror(int(code), nullptr, expectedMessage, sizeof expectedMessage);
        QCOMPARE(error->localizedDescription, QString::fromUtf8(expectedMessage));
        QVERIFY(!error->localizedDescription.isEmpty());
        // A failed search leaves the caller's ranges as they were.
        QCOMPARE(ranges, (RangeList { { 99, 99 } }));
    }
    // These two have no way to report an error, so a bad pattern looks the same as no match.
    QVERIFY(S::substringsMatchingRegularExpression(receiver, pattern).isEmpty());
    QVERIFY(!S::grep(receiver, pattern, 0));
}

void tst_KVE_NSStringAdditions_matching::matchingIgnoresProcessLocale()
{
    // In the C locale "." would take one byte of the two that encode ü.
    const ProcessLocale locale("C");
    RangeList ranges;
    QCOMPARE(S::_substringsMatchingRegularExpression(u"x\u00FCy"_s, u"x.y"_s, 0, 0, &ranges, nullptr),
        QStringList { u"x\u00FCy"_s });
    // The length is 3 units, although the text takes 4 bytes in UTF-8.
    QCOMPARE(ranges, (RangeList { { 0, 3 } }));
    QCOMPARE(S::substringsMatchingRegularExpression(u"\u00E9t\u00E9"_s, u"[[:alpha:]]"_s),
        (QStringList { u"\u00E9"_s, u"t"_s, u"\u00E9"_s }));
    // Ignoring case beyond ASCII depends on the locale's tables as well.
    QVERIFY(S::grep(u"\u00C9COLE"_s, u"\u00E9cole"_s, REG_ICASE));
}

void tst_KVE_NSStringAdditions_matching::allMatches_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("every run of digits") << u"a1b22c333"_s << u"[0-9]+"_s << QStringList { u"1"_s, u"22"_s, u"333"_s };
    // Without REG_NEWLINE, ^ matches only at the start of the text searched. The first line has no
    // match and is dropped, and then "y=2" stands at the start.
    QTest::newRow("anchor after a dropped line") << u"x=1\ny=2"_s << u"^y=[0-9]"_s << QStringList { u"y=2"_s };
    // After the 1 the search goes on with "2ab3", where ^ matches again. "ab3" doesn't match and
    // its line is dropped, so the 3 is never reported.
    QTest::newRow("anchor at the start of what is left") << u"12ab3"_s << u"^[0-9]"_s << QStringList { u"1"_s, u"2"_s };
    QTest::newRow("anchor after CRLF and a blank line")
        << u"a\r\n\r\nb1\nb2"_s << u"^b[0-9]"_s << QStringList { u"b1"_s, u"b2"_s };
    QTest::newRow("anchor after a Unicode line separator") << u"a\u2028b"_s << u"^b"_s << QStringList { u"b"_s };
    QTest::newRow("non-ASCII text between matches")
        << (u"\u00F1"_s + emoji + u"1\u00E922"_s) << u"[0-9]+"_s << QStringList { u"1"_s, u"22"_s };
    QTest::newRow("matches of non-ASCII text")
        << u"\u00E9a\u00E9\u00E9"_s << u"\u00E9+"_s << QStringList { u"\u00E9"_s, u"\u00E9\u00E9"_s };
    QTest::newRow("no match") << u"abc\ndef"_s << u"[0-9]"_s << QStringList {};
    QTest::newRow("match at the very end") << u"abc1"_s << u"[0-9]"_s << QStringList { u"1"_s };
    // An empty match must move on instead of searching the same text for ever.
    QTest::newRow("zero-length matches end") << u"abc"_s << u"x*"_s << QStringList { u""_s, u""_s, u""_s };
    // Each step passes a whole pair, which gives two matches for four units.
    QTest::newRow("zero-length match before a surrogate pair")
        << (emoji + emoji) << u"x*"_s << QStringList { u""_s, u""_s };
    // After "1" the rest is "a2". It matches with length 0 at the "a", the search moves on by one,
    // and "2" follows.
    QTest::newRow("empty matches between real ones")
        << u"1a2"_s << u"[0-9]*"_s << QStringList { u"1"_s, u""_s, u"2"_s };
    // The match lies behind the last unit, so it uses up the rest and the search ends after one.
    QTest::newRow("end anchor alone") << u"abc"_s << u"$"_s << QStringList { u""_s };
    QTest::newRow("empty receiver, empty match") << u""_s << u"^$"_s << QStringList { u""_s };
    QTest::newRow("empty receiver, no match") << u""_s << u"a"_s << QStringList {};
    // The regex library takes a C string, which ends at the NUL. "b" comes into view only when the
    // first line, NUL included, has been dropped.
    QTest::newRow("text after NUL is seen only after a line break") << u"a\0\nb"_s << u"b"_s << QStringList { u"b"_s };
    // The length is given explicitly because a conversion that looks for the terminator would stop
    // at the NUL.
    QTest::newRow("text after NUL without a line break")
        << QStringView(u"a\0b", 3).toString() << u"b"_s << QStringList {};
}

void tst_KVE_NSStringAdditions_matching::allMatches()
{
    QFETCH(QString, receiver);
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);

    const QStringList actual = S::substringsMatchingRegularExpression(receiver, pattern);
    QCOMPARE(actual, expected);
    for (const QString &s : actual)
        QVERIFY(!s.isNull());
}

void tst_KVE_NSStringAdditions_matching::allMatchesAgreeWithStepwiseSearch_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("pattern");

    // The texts mix LF, CRLF, U+2028, blank lines and non-ASCII letters, since after a miss the
    // search goes on at the next line.
    const QStringList texts = {
        u"ab 12\ncd \u00E93\r\n\nbx x\u2028x9 \u00E9"_s,
        u"\n\nabc\nb\u00E9b"_s,
        u"x"_s,
        u""_s,
    };
    // Anchors and the GNU operators \\<, \\b, \\> and \\` depend on what stands next to a match.
    // The stepwise search cuts off what came before, so a search over the whole text must treat
    // each new start in the same way.
    const QStringList patterns = {
        u"[0-9]+"_s,
        u"^[a-z]+"_s,
        u"\\<b[a-z]*"_s,
        u"\\bx"_s,
        u"x\\>"_s,
        u"[a-z]*"_s,
        u"$"_s,
        u"\u00E9+"_s,
        u"(ab|cd)"_s,
        u"^$"_s,
        u"^."_s,
        u"\\`a"_s,
        u"q"_s,
        u"[[:space:]]b"_s,
    };
    // Each text is paired with each pattern, 4 * 14 = 56 rows. The row's name has the text's index
    // and the pattern, so a failure shows both.
    for (qsizetype t = 0; t < texts.size(); ++t) {
        for (const QString &pattern : patterns)
            QTest::addRow("text %lld, %s", qlonglong(t), qPrintable(pattern)) << texts.at(t) << pattern;
    }
}

void tst_KVE_NSStringAdditions_matching::allMatchesAgreeWithStepwiseSearch()
{
    QFETCH(QString, receiver);
    QFETCH(QString, pattern);
    QCOMPARE(S::substringsMatchingRegularExpression(receiver, pattern), stepwiseMatches(receiver, pattern));
}

void tst_KVE_NSStringAdditions_matching::grep_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<quint64>("options");
    QTest::addColumn<bool>("expected");

    QTest::newRow("ignore case") << u"xxabcxx"_s << u"ABC"_s << quint64(REG_ICASE) << true;
    QTest::newRow("case counts") << u"xxabcxx"_s << u"ABC"_s << quint64(0) << false;
    // Without REG_NEWLINE, ^ doesn't match after the LF. With it, in the next row, it does.
    QTest::newRow("anchor without REG_NEWLINE") << u"a\nb"_s << u"^b"_s << quint64(0) << false;
    QTest::newRow("anchor with REG_NEWLINE") << u"a\nb"_s << u"^b"_s << quint64(REG_NEWLINE) << true;
    // In basic syntax the braces would be ordinary characters. The row passes no REG_EXTENDED and
    // still expects them to repeat the "a".
    QTest::newRow("extended syntax always") << u"aaa"_s << u"a{3}"_s << quint64(0) << true;
}

void tst_KVE_NSStringAdditions_matching::grep()
{
    QFETCH(QString, receiver);
    QFETCH(QString, pattern);
    QFETCH(quint64, options);
    QFETCH(bool, expected);
    QCOMPARE(S::grep(receiver, pattern, options), expected);
}

void tst_KVE_NSStringAdditions_matching::validateWithRegEx_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("expected");

    // The match must cover the whole receiver, while grep() is content with a part of it.
    QTest::newRow("part only") << u"abc123"_s << u"[0-9]+"_s << false;
    QTest::newRow("whole string") << u"abc123"_s << u"[a-z]+[0-9]+"_s << true;
    // \\w and \\d aren't POSIX syntax. This function takes ICU patterns, unlike the search
    // functions above.
    QTest::newRow("ICU class syntax") << u"abc123"_s << u"\\w+\\d{3}"_s << true;
    QTest::newRow("non-ASCII letters") << u"\u00E9t\u00E9"_s << u"\\p{L}{3}"_s << true;
    QTest::newRow("case counts") << u"ABC"_s << u"abc"_s << false;
    // An empty receiver is matched like any other, while a missing one gives false even for ".*".
    QTest::newRow("empty receiver") << u""_s << u"a*"_s << true;
    // A pattern that can't be compiled counts as not matching, with no error to the caller.
    QTest::newRow("pattern ICU refuses") << u"abc"_s << u"(abc"_s << false;
}

void tst_KVE_NSStringAdditions_matching::validateWithRegEx()
{
    QFETCH(QString, receiver);
    QFETCH(QString, pattern);
    QFETCH(bool, expected);
    QCOMPARE(S::validateWithRegEx(receiver, pattern), expected);
}

void tst_KVE_NSStringAdditions_matching::phoneNumbers_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QStringList>("expected");

    // The test's home has no time-zone preference and TZ is UTC: region US.
    QTest::newRow("fictional number in text order") << u"Call (555) 555-0100 or +44 20 7946 0958 today."_s
                                                    << QStringList { u"(555) 555-0100"_s, u"+44 20 7946 0958"_s };
    QTest::newRow("international form") << u"+1 425 882-8080"_s << QStringList { u"+1 425 882-8080"_s };
    // The text before the number is longer in UTF-8 bytes than in units, so a mix-up of the two
    // would shift the number that is cut out.
    QTest::newRow("non-ASCII text before the number")
        << u"T\u00E9l\u00E9phone\u00A0: +33 1 23 45 67 89"_s << QStringList { u"+33 1 23 45 67 89"_s };
    QTest::newRow("no number") << u"no digits here"_s << QStringList {};
    QTest::newRow("empty") << u""_s << QStringList {};
}

void tst_KVE_NSStringAdditions_matching::phoneNumbers()
{
    QFETCH(QString, receiver);
    QFETCH(QStringList, expected);
    QCOMPARE(S::phoneNumbers(receiver), expected);
}

void tst_KVE_NSStringAdditions_matching::numberSort_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("expected"); // -1, 0 or 1: the sign

    // Character by character "1" comes before "2", and file10 would sort first. Runs of digits are
    // compared as numbers, 2 < 10.
    QTest::newRow("digits by value") << u"file2"_s << u"file10"_s << -1;
    QTest::newRow("digits by value, reversed") << u"file10"_s << u"file9"_s << 1;
    QTest::newRow("a2 before a10") << u"a2"_s << u"a10"_s << -1;
    QTest::newRow("case ignored") << u"a"_s << u"A"_s << 0;
    QTest::newRow("case ignored with digits") << u"File2"_s << u"file2"_s << 0;
    // U+FF21 is the fullwidth form of A.
    QTest::newRow("width ignored") << u"\uFF21"_s << u"A"_s << 0;
    // One side is a single character, the other an "e" with a combining accent. Both must count as
    // the same text.
    QTest::newRow("composition ignored") << u"\u00E9"_s << u"e\u0301"_s << 0;
    QTest::newRow("accents count") << u"e"_s << u"\u00E9"_s << -1;
    QTest::newRow("punctuation counts") << u"a-b"_s << u"ab"_s << -1;
    QTest::newRow("letters") << u"apple"_s << u"banana"_s << -1;
    QTest::newRow("missing other is empty") << u"a"_s << QString() << 1;
}

void tst_KVE_NSStringAdditions_matching::numberSort()
{
    QFETCH(QString, receiver);
    QFETCH(QString, other);
    QFETCH(int, expected);
    const qint64 order = S::stringAsNumberSort(receiver, other);
    // Only the sign is compared, so the size of the returned number doesn't matter: a positive one
    // gives 1 - 0, a negative one 0 - 1.
    QCOMPARE((order > 0) - (order < 0), expected);
}

void tst_KVE_NSStringAdditions_matching::delimitedLine_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QStringList>("expected");

    const QString comma = u","_s;
    QTest::newRow("plain") << u"a,b,c"_s << comma << QStringList { u"a"_s, u"b"_s, u"c"_s };
    QTest::newRow("quoted delimiter") << u"\"a,b\",c"_s << comma << QStringList { u"a,b"_s, u"c"_s };
    QTest::newRow("whitespace trimmed") << u"  x ,\"y\""_s << comma << QStringList { u"x"_s, u"y"_s };
    // Within a quoted field two quotes stand for one, and only the outer pair is taken off.
    QTest::newRow("doubled quotes") << u"\"say \"\"hi\"\"\",z"_s << comma << QStringList { u"say \"hi\""_s, u"z"_s };
    QTest::newRow("empty field") << u"a,,b"_s << comma << QStringList { u"a"_s, u""_s, u"b"_s };
    // The quoted field never closes, so it and what follows are dropped, and the fields before it
    // stay.
    QTest::newRow("open quote drops the rest") << u"a,\"open,never closed"_s << comma << QStringList { u"a"_s };
    // The split gives a lone quote and x\". The lone quote counts as a complete, empty field and
    // opens nothing, and the other loses its trailing quote.
    QTest::newRow("lone quote is a field") << u"\",x\""_s << comma << QStringList { u""_s, u"x"_s };
    // The piece with the second quote ends in a space, so it doesn't close the field. The field
    // stays open to the end, and as it is the first one the list is empty.
    QTest::newRow("spaces after the closing quote do not close") << u"\"a, b \" ,c"_s << comma << QStringList {};
    // The text <<quote>> is treated like a doubled quote, so a receiver that contains it literally
    // doesn't get it back.
    QTest::newRow("placeholder text becomes a quote")
        << u"a<<quote>>b,c"_s << comma << QStringList { u"a\"b"_s, u"c"_s };
    // The split gives \"a, b and c\", which are joined again with the delimiter between them until
    // the closing quote is reached.
    QTest::newRow("quoted field over three segments")
        << u"\"a,b,c\",d"_s << comma << QStringList { u"a,b,c"_s, u"d"_s };
    QTest::newRow("newlines trimmed") << u"\n a\t,b\r\n"_s << comma << QStringList { u"a"_s, u"b"_s };
    // An empty line is one empty field, while a missing receiver gives no fields at all.
    QTest::newRow("empty receiver") << u""_s << comma << QStringList { u""_s };
    QTest::newRow("tab delimiter") << u"a b\t\"c\td\""_s << u"\t"_s << QStringList { u"a b"_s, u"c\td"_s };
    QTest::newRow("long delimiter") << u"a::\"b::c\"::d"_s << u"::"_s << QStringList { u"a"_s, u"b::c"_s, u"d"_s };
    QTest::newRow("empty delimiter does not split") << u"a,b"_s << u""_s << QStringList { u"a,b"_s };
}

void tst_KVE_NSStringAdditions_matching::delimitedLine()
{
    QFETCH(QString, receiver);
    QFETCH(QString, delimiter);
    QFETCH(QStringList, expected);

    const QStringList actual = S::arrayByParsingLineDelimitedWithDelimiter(receiver, delimiter);
    QCOMPARE(actual, expected);
    for (const QString &field : actual)
        QVERIFY(!field.isNull());
    // The rows for comma and tab are also run through the two short forms, which must give the
    // same fields.
    if (delimiter == u","_s)
        QCOMPARE(S::arrayByParsingCSVLine(receiver), expected);
    if (delimiter == u"\t"_s)
        QCOMPARE(S::arrayByParsingTSVLine(receiver), expected);
}

void tst_KVE_NSStringAdditions_matching::integerReaders_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<bool>("signedOk");
    QTest::addColumn<qint64>("signedValue");
    QTest::addColumn<bool>("unsignedOk");
    QTest::addColumn<quint64>("unsignedValue");

    constexpr qint64 sMax = std::numeric_limits<qint64>::max();
    constexpr qint64 sMin = std::numeric_limits<qint64>::min();
    constexpr quint64 uMax = std::numeric_limits<quint64>::max();
    QTest::newRow("leading whitespace") << u" 42"_s << true << qint64(42) << true << quint64(42);
    QTest::newRow("junk after the digits") << u"12abc"_s << true << qint64(12) << true << quint64(12);
    QTest::newRow("plus sign") << u"+7"_s << true << qint64(7) << true << quint64(7);
    // The unsigned reader accepts a minus sign and wraps: -1 becomes 2^64 - 1 and counts as
    // success.
    QTest::newRow("minus one") << u"-1"_s << true << qint64(-1) << true << uMax;
    QTest::newRow("no digits") << u"abc"_s << false << qint64(0) << false << quint64(0);
    QTest::newRow("sign only") << u"-"_s << false << qint64(0) << false << quint64(0);
    QTest::newRow("empty") << u""_s << false << qint64(0) << false << quint64(0);
    QTest::newRow("signed maximum") << u"9223372036854775807"_s << true << sMax << true << quint64(sMax);
    // 2^63 is one too many for the signed reader, which fails but still stores its maximum. The
    // unsigned reader has room for it.
    QTest::newRow("signed overflow") << u"9223372036854775808"_s << false << sMax << true << quint64(sMax) + 1;
    // The value is -(2^63 + 1). The signed reader stops at its minimum, and the unsigned one wraps
    // to 2^64 - 2^63 - 1 = 2^63 - 1, the signed maximum.
    QTest::newRow("signed underflow") << u"-9223372036854775809"_s << false << sMin << true << quint64(sMax);
    QTest::newRow("unsigned maximum") << u"18446744073709551615"_s << false << sMax << true << uMax;
    QTest::newRow("unsigned overflow") << u"18446744073709551616"_s << false << sMax << false << uMax;
    // These are Arabic-Indic digits; only 0 to 9 are read.
    QTest::newRow("non-ASCII digits are not digits") << u"\u0661\u0662"_s << false << qint64(0) << false << quint64(0);
}

void tst_KVE_NSStringAdditions_matching::integerReaders()
{
    QFETCH(QString, receiver);
    QFETCH(bool, signedOk);
    QFETCH(qint64, signedValue);
    QFETCH(bool, unsignedOk);
    QFETCH(quint64, unsignedValue);

    for (const auto reader : { &S::parseIntoSInt64, &S::parseIntoNSInteger }) {
        // The starting value 99 shows that the output is written on failure too, with 0 or the
        // nearest limit.
        qint64 value = 99;
        QCOMPARE(reader(receiver, &value), signedOk);
        QCOMPARE(value, signedValue);
    }
    for (const auto reader : { &S::parseIntoUInt64, &S::parseIntoNSUInteger }) {
        quint64 value = 99;
        QCOMPARE(reader(receiver, &value), unsignedOk);
        QCOMPARE(value, unsignedValue);
    }
    // The output may be left out when only success matters.
    QCOMPARE(S::parseIntoSInt64(receiver, nullptr), signedOk);
}

void tst_KVE_NSStringAdditions_matching::numberOfType_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<char>("code");
    QTest::addColumn<QVariant>("expected");

    // 300 - 256 = 44: the value is cut to 8 bits, not limited to 127.
    QTest::newRow("c keeps the low byte") << u"300"_s << 'c' << QVariant::fromValue(qint8(44));
    // 200 doesn't fit a signed byte and becomes 200 - 256 = -56.
    QTest::newRow("c negative low byte") << u"200"_s << 'c' << QVariant::fromValue(qint8(-56));
    QTest::newRow("C keeps the low byte") << u"300"_s << 'C' << QVariant::fromValue(quint8(44));
    QTest::newRow("s") << u"300"_s << 's' << QVariant::fromValue(qint16(300));
    QTest::newRow("S wraps") << u"-1"_s << 'S' << QVariant::fromValue(quint16(65535));
    QTest::newRow("i") << u" -42xyz"_s << 'i' << QVariant::fromValue(qint32(-42));
    QTest::newRow("I wraps") << u"-1"_s << 'I' << QVariant::fromValue(quint32(4294967295u));
    // The number is 2^32 + 1, so the low 32 bits hold 1.
    QTest::newRow("i keeps the low 32 bits") << u"4294967297"_s << 'i' << QVariant::fromValue(qint32(1));
    QTest::newRow("l") << u"-9000000000"_s << 'l' << QVariant::fromValue(qint64(-9000000000));
    QTest::newRow("q") << u"9000000000"_s << 'q' << QVariant::fromValue(qint64(9000000000));
    QTest::newRow("L") << u"-1"_s << 'L' << QVariant::fromValue(std::numeric_limits<quint64>::max());
    QTest::newRow("Q") << u"-1"_s << 'Q' << QVariant::fromValue(std::numeric_limits<quint64>::max());
    // The value is cut to a byte before it is tested, and 256 has a low byte of 0.
    QTest::newRow("b of 256 is false") << u"256"_s << 'b' << QVariant(false);
    QTest::newRow("b of 1 is true") << u"1"_s << 'b' << QVariant(true);
    QTest::newRow("d") << u"1.5e3"_s << 'd' << QVariant(1500.0);
    QTest::newRow("d stops at junk") << u"2.25kg"_s << 'd' << QVariant(2.25);
    QTest::newRow("f narrows") << u"0.1"_s << 'f' << QVariant::fromValue(0.1f);
    // Text without digits gives a number all the same, so the caller can't tell it from "0".
    QTest::newRow("no digits give 0") << u"abc"_s << 'i' << QVariant::fromValue(qint32(0));
    QTest::newRow("integer code stops at the point") << u"3.9"_s << 'i' << QVariant::fromValue(qint32(3));
    // The invalid QVariant stands for an answer without a value, the one given for a code that
    // isn't known.
    QTest::newRow("unknown code") << u"1"_s << 'x' << QVariant();
    QTest::newRow("codes are case-sensitive") << u"1"_s << 'D' << QVariant();
}

void tst_KVE_NSStringAdditions_matching::numberOfType()
{
    QFETCH(QString, receiver);
    QFETCH(char, code);
    QFETCH(QVariant, expected);

    const std::optional<QVariant> actual = S::parseIntoNumberOfType(receiver, code);
    QCOMPARE(actual.has_value(), expected.isValid());
    if (actual) {
        // QVariant compares numbers of different types by value, so a qint8 of 44 would equal an
        // int of 44. Only this check pins down the type.
        QCOMPARE(actual->metaType(), expected.metaType());
        QCOMPARE(*actual, expected);
    }
}

void tst_KVE_NSStringAdditions_matching::missingReceiver()
{
    const QString missing;
    RangeList ranges { { 99, 99 } };
    std::optional<S::MatchingError> error = S::MatchingError {};
    // A missing receiver is neither a match nor an error: the old error is cleared, the ranges
    // stay, and the list is empty even for a pattern that matches empty text.
    QVERIFY(S::_substringsMatchingRegularExpression(missing, u".*"_s, 0, 0, &ranges, &error).isEmpty());
    QVERIFY(!error.has_value());
    QCOMPARE(ranges, (RangeList { { 99, 99 } }));
    QVERIFY(S::substringsMatchingRegularExpression(missing, u".*"_s).isEmpty());
    QVERIFY(!S::grep(missing, u".*"_s, 0));
    QVERIFY(!S::validateWithRegEx(missing, u".*"_s));
    QVERIFY(S::phoneNumbers(missing).isEmpty());
    // The result 0 reads as "equal", although the other string isn't empty.
    QCOMPARE(S::stringAsNumberSort(missing, u"a"_s), 0);
    QVERIFY(S::arrayByParsingCSVLine(missing).isEmpty());
    qint64 value = 99;
    QVERIFY(!S::parseIntoSInt64(missing, &value));
    // The readers fail on a missing receiver but still set the output to 0, so the 99 doesn't
    // survive.
    QCOMPARE(value, 0);
    quint64 uvalue = 99;
    QVERIFY(!S::parseIntoNSUInteger(missing, &uvalue));
    QCOMPARE(uvalue, 0u);
    QVERIFY(!S::parseIntoNumberOfType(missing, 'i').has_value());
}

QTEST_GUILESS_MAIN(tst_KVE_NSStringAdditions_matching)
#include "tst_KVE_NSStringAdditions_matching.moc"
