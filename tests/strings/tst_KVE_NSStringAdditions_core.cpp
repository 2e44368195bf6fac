// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"
#include "StringSupport_p.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;
using KVE_NSStringAdditions::detail::Range;

// U+00E9 precomposed, and "e" + U+0301 combining acute.
static const QString eAcute = u"\u00E9"_s;
// The two spellings differ in units (one against two) and compare unequal with QString's ==, so a
// test that searches for one and finds the other shows matching by canonical equivalence.
static const QString eCombining = u"e\u0301"_s;

// Qt Test runs each private slot as a test, and a slot with a _data partner runs once per row of
// that table. The column names and types there must agree with the QFETCH lines of the partner.
// The slots share nothing but the two constants above, so their order does not matter. Many
// expectations turn on null against empty: a null QString stands for a missing string, while u""_s
// is a present string of length zero.
class tst_KVE_NSStringAdditions_core : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isBlankString();
    void characters();
    void containsString_data();
    void containsString();
    void defaultFind_data();
    void defaultFind();
    void defaultFindLast();
    void defaultReplaceAll();
    void delimiters_data();
    void delimiters();
    void clean_data();
    void clean();
    void caseInsensitiveAffixes_data();
    void caseInsensitiveAffixes();
    void deprefixDesuffix_data();
    void deprefixDesuffix();
    void trim_data();
    void trim();
    void pad_data();
    void pad();
    void snr_data();
    void snr();
    void missingReceiver();
    void uuidString();
    void log();
    void characterSets();
};

void tst_KVE_NSStringAdditions_core::isBlankString()
{
    // Blank here means present and of length zero: a null string is not blank, and neither is one
    // made of spaces.
    QVERIFY(S::isBlankString(u""_s));
    QVERIFY(!S::isBlankString(QString()));
    QVERIFY(!S::isBlankString(u"   "_s));
}

void tst_KVE_NSStringAdditions_core::characters()
{
    QVERIFY(S::characters(u""_s).isEmpty());
    QCOMPARE(S::characters(u"ab"_s), QStringList({u"a"_s, u"b"_s}));
    // One character outside the BMP gives its two surrogate halves.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    const QStringList halves = S::characters(clef);
    // The size is compared first because a failed QCOMPARE leaves the function, which keeps the
    // two index accesses below in range.
    QCOMPARE(halves.size(), 2);
    QCOMPARE(halves[0], QString(clef[0]));
    QCOMPARE(halves[1], QString(clef[1]));
}

void tst_KVE_NSStringAdditions_core::containsString_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("consideringCase");
    QTest::addColumn<bool>("expected");

    const QString line = u"CALL 7 STATUS RINGING"_s;
    QTest::newRow("case ignored") << line << u"status ringing"_s << false << true;
    QTest::newRow("case considered") << line << u"status ringing"_s << true << false;
    QTest::newRow("exact case") << line << u"STATUS RINGING"_s << true << true;
    // An empty needle counts as not found, unlike QString::contains, which reports true for it.
    QTest::newRow("empty find") << line << u""_s << false << false;
    QTest::newRow("empty receiver") << u""_s << u"a"_s << false << false;
    QTest::newRow("absent") << line << u"FINISHED"_s << false << false;
    // This row and the next swap the spellings, so equivalence has to hold whichever side is
    // decomposed.
    QTest::newRow("composed in decomposed") << (u"caf"_s + eCombining) << (u"caf"_s + eAcute) << true << true;
    QTest::newRow("decomposed in composed") << (u"caf"_s + eAcute + u"!"_s) << eCombining << true << true;
    // Decomposed, the receiver is "cafe" followed by U+0301, so the needle's four letters do occur
    // in it. The match is refused because it would end between the e and its accent.
    QTest::newRow("base letter not in accented") << (u"caf"_s + eAcute) << u"cafe"_s << true << false;
    QTest::newRow("uppercase accented, case ignored") << u"CAF\u00C9"_s << (u"caf"_s + eCombining) << false << true;
    // Full case folding turns U+00DF into "ss", which equals the folded "SS". Folding one unit to
    // one unit could not match strings of 7 and 6 units. With case considered, the next row
    // expects no match.
    QTest::newRow("full folding sharp s") << u"STRASSE"_s << u"stra\u00DFe"_s << false << true;
    QTest::newRow("full folding sharp s, case considered") << u"STRASSE"_s << u"stra\u00DFe"_s << true << false;
    // U+212A decomposes canonically to the plain letter K, so the two are equal even when case
    // counts.
    QTest::newRow("kelvin sign is K") << u"\u212A"_s << u"K"_s << true << true;
    QTest::newRow("non-ASCII receiver, ASCII find") << u"Ann L\u00E9e STATUS"_s << u"status"_s << false << true;
    // U+0323 has a lower combining class than U+0301, so canonical ordering puts it first in both
    // strings and makes them the same.
    QTest::newRow("marks reordered") << u"a\u0323\u0301"_s << u"a\u0301\u0323"_s << true << true;
}

void tst_KVE_NSStringAdditions_core::containsString()
{
    QFETCH(QString, receiver);
    QFETCH(QString, find);
    QFETCH(bool, consideringCase);
    QFETCH(bool, expected);
    QCOMPARE(S::containsString(receiver, find, consideringCase), expected);
}

void tst_KVE_NSStringAdditions_core::defaultFind_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("caseInsensitive");
    // Qt Test checks the type of each value streamed into a row against its column, so plain
    // integer literals are wrapped in qsizetype.
    QTest::addColumn<qsizetype>("from");
    // Start and length count UTF-16 units of the text as given, not of a normalized or folded
    // form. When length is -1 the start value is ignored.
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length"); // -1: not found

    QTest::newRow("ascii") << u"abcabc"_s << u"bc"_s << false << qsizetype(0) << qsizetype(1) << qsizetype(2);
    // The match at 1 lies before the starting point 2, so the one at 4 is reported. The result is
    // an index into the whole text, not an offset from the starting point.
    QTest::newRow("ascii from") << u"abcabc"_s << u"bc"_s << false << qsizetype(2) << qsizetype(4) << qsizetype(2);
    // The needle has two units but the text holds one precomposed unit, so the reported length is
    // 1. A caller must cut by this length and not by the needle's.
    QTest::newRow("match shorter in text") << (u"x"_s + eAcute + u"y"_s) << eCombining << false << qsizetype(0)
                                           << qsizetype(1) << qsizetype(1);
    QTest::newRow("match longer in text") << (u"x"_s + eCombining + u"y"_s) << eAcute << false << qsizetype(0)
                                          << qsizetype(1) << qsizetype(2);
    // The bare e is only part of the accented character, so matching it would split the character
    // from its mark.
    QTest::newRow("match must not end before a mark") << eCombining << u"e"_s << false << qsizetype(0)
                                                       << qsizetype(0) << qsizetype(-1);
    // The e at 0 is refused because of the mark at 1. The search has to go on from there and find
    // the free-standing e at 2.
    QTest::newRow("second occurrence after a partial one") << (eCombining + u"e"_s) << u"e"_s << false
                                                           << qsizetype(0) << qsizetype(2) << qsizetype(1);
    // The text folds to "assb" and the needle to "ssb". The match covers three folded units, which
    // map back to two units of the text, U+00DF and b, starting at 1.
    QTest::newRow("folding in the text changes length") << u"a\u00DFb"_s << u"SSB"_s << true << qsizetype(0)
                                                        << qsizetype(1) << qsizetype(2);
    // In the folded text "assb" the needle would begin at the second s, which is the middle of
    // U+00DF. No position in the original text corresponds to that, so nothing is found.
    QTest::newRow("half of a folded character") << u"a\u00DFb"_s << u"sb"_s << true << qsizetype(0)
                                                << qsizetype(0) << qsizetype(-1);
    // The emoji takes two UTF-16 units, so with the y the match is three units long.
    QTest::newRow("surrogate pair") << QString::fromUcs4(U"x\U0001F600y") << QString::fromUcs4(U"\U0001F600y")
                                    << false << qsizetype(0) << qsizetype(1) << qsizetype(3);
    // The match ends exactly at the last unit (2 + 3 = 5), which guards the upper bound of the
    // search.
    QTest::newRow("ascii, case ignored, at end") << u"xxAbC"_s << u"abc"_s << true << qsizetype(0) << qsizetype(2)
                                                 << qsizetype(3);
    QTest::newRow("needle longer than text") << u"ab"_s << u"abc"_s << true << qsizetype(0) << qsizetype(0)
                                             << qsizetype(-1);
    // A starting point beyond the end gives no match instead of an out-of-range access.
    QTest::newRow("from past end") << u"abc"_s << u"c"_s << false << qsizetype(5) << qsizetype(0) << qsizetype(-1);
}

void tst_KVE_NSStringAdditions_core::defaultFind()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(bool, caseInsensitive);
    QFETCH(qsizetype, from);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    const auto found = S::detail::defaultFind(text, needle, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive,
                                              from);
    // The result is empty when nothing was found, so this case returns before the code below
    // dereferences it.
    if (length < 0) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->start, start);
    QCOMPARE(found->length, length);
}

void tst_KVE_NSStringAdditions_core::defaultFindLast()
{
    using S::detail::defaultFindLast;
    QCOMPARE(defaultFindLast(u"abab"_s, u"ab"_s), Range({2, 2}));
    // The text is five units long: the precomposed letter at 0, a hyphen at 1, the decomposed
    // letter at 2 and 3, and a hyphen at 4. The last match is therefore {2, 2}, although the
    // needle has one unit.
    QCOMPARE(defaultFindLast(QString(eAcute + u"-"_s + eCombining + u"-"_s), eAcute), Range({2, 2}));
    QVERIFY(!defaultFindLast(u"abc"_s, u""_s));
    // The backward search keeps the same rule as the forward one: a match may not end before a
    // combining mark.
    QVERIFY(!defaultFindLast(eCombining, u"e"_s));
}

void tst_KVE_NSStringAdditions_core::defaultReplaceAll()
{
    using S::detail::defaultReplaceAll;
    // Matches are taken at 0 and 2 without overlap, each giving one a. The output is not searched
    // again, or "aa" would shrink further to "a".
    QCOMPARE(defaultReplaceAll(u"aaaa"_s, u"aa"_s, u"a"_s), u"aa"_s);
    QCOMPARE(defaultReplaceAll(QString(eAcute + u" "_s + eCombining), eAcute, u"E"_s), u"E E"_s);
    // An empty needle matches nowhere, so the text comes back unchanged.
    QCOMPARE(defaultReplaceAll(u"abc"_s, u""_s, u"x"_s), u"abc"_s);
    QCOMPARE(defaultReplaceAll(u"ABab"_s, u"ab"_s, u"-"_s, Qt::CaseInsensitive), u"--"_s);
    // A partial match (before a mark) is skipped, the whole one after it replaced.
    QCOMPARE(defaultReplaceAll(QString(eCombining + u"e"_s), u"e"_s, u"x"_s), QString(eCombining + u"x"_s));
    // Both letters are removed although they are spelled differently from the needle. QCOMPARE
    // treats null and empty as equal, so a separate check is needed to show that the empty result
    // is not null.
    const QString gone = defaultReplaceAll(QString(eAcute + eAcute), eCombining, u""_s);
    QCOMPARE(gone, u""_s);
    QVERIFY(!gone.isNull());
}

void tst_KVE_NSStringAdditions_core::delimiters_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("from"); // null: substringToDelim with "to"
    QTest::addColumn<QString>("to");   // null: substringFromDelim with "from" only
    QTest::addColumn<QString>("expected");

    const QString line = u"CALL 123 STATUS RINGING"_s;
    // The first space is at 4, and the end delimiter is looked for after it, at 8, which leaves
    // units 5 to 7.
    QTest::newRow("call id") << line << u" "_s << u" "_s << u"123"_s;
    // With no second space the result runs to the end of the receiver.
    QTest::newRow("call id at end") << u"CALL 123"_s << u" "_s << u" "_s << u"123"_s;
    // An absent start delimiter returns the whole receiver, even though the end delimiter occurs
    // in it. The result alone does not tell a caller that the delimiter was missing.
    QTest::newRow("start absent") << line << u"#"_s << u" "_s << line;
    QTest::newRow("end absent") << line << u"CALL "_s << u"#"_s << u"123 STATUS RINGING"_s;
    // An empty start delimiter is treated as absent, so the result is the full line and not the
    // part before the first space.
    QTest::newRow("empty start delimiter") << line << u""_s << u" "_s << line;
    QTest::newRow("empty end delimiter") << line << u"STATUS "_s << u""_s << u"RINGING"_s;
    QTest::newRow("from: after keyword") << line << u"STATUS "_s << QString() << u"RINGING"_s;
    QTest::newRow("from: delimiter ends receiver") << line << u"RINGING"_s << QString() << u""_s;
    QTest::newRow("from: absent") << line << u"DURATION "_s << QString() << line;
    QTest::newRow("from: empty delimiter") << line << u""_s << QString() << line;
    // The delimiter matches one unit at 1, so the rest starts at 2. Stepping over it by its own
    // length of two would start at 3 and lose the b.
    QTest::newRow("from: decomposed delimiter, composed text")
        << (u"a"_s + eAcute + u"b"_s) << eCombining << QString() << u"b"_s;
    QTest::newRow("to: before first") << line << QString() << u" "_s << u"CALL"_s;
    QTest::newRow("to: at start") << line << QString() << u"CALL"_s << u""_s;
    QTest::newRow("to: absent") << line << QString() << u"#"_s << line;
    QTest::newRow("to: empty delimiter") << line << QString() << u""_s << line;
}

void tst_KVE_NSStringAdditions_core::delimiters()
{
    QFETCH(QString, receiver);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, expected);
    QString actual;
    // The choice tests for null and not for empty, because rows with an empty delimiter must still
    // reach the function they are meant for.
    if (from.isNull())
        actual = S::substringToDelim(receiver, to);
    else if (to.isNull())
        actual = S::substringFromDelim(receiver, from);
    else
        actual = S::substringFromDelim(receiver, from, to);
    QCOMPARE(actual, expected);
    // The receivers in this table are all present strings, so even an empty result has to be
    // non-null. The comparison above cannot see that difference.
    QVERIFY(!actual.isNull());
}

void tst_KVE_NSStringAdditions_core::clean_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("phone with plus") << u"+1 (234) 567-890"_s << u"1234567890+"_s << u"+1234567890"_s;
    QTest::newRow("digits") << u"(0)12 34"_s << u"1234567890"_s << u"01234"_s;
    QTest::newRow("nothing allowed") << u"abc"_s << u"123"_s << u""_s;
    QTest::newRow("empty allowed") << u"abc"_s << u""_s << u""_s;
    // The x is dropped, and so is the space right after it, although a space is allowed. Once the
    // a has been kept, the later spaces stay, including the last one. A plain filter by character
    // would give " a b " instead.
    QTest::newRow("space inside run kept, leading dropped") << u"x a b "_s << u"ab "_s << u"a b "_s;
    QTest::newRow("tab and newline between digits") << u"1\t2\n3"_s << u"123"_s << u"123"_s;
    QTest::newRow("only whitespace") << u" \n "_s << u"1"_s << u""_s;
    // The allowed characters are matched as whole code points, and both halves of the pair reach
    // the result.
    QTest::newRow("surrogate pair allowed") << QString::fromUcs4(U"a\U0001F600b") << QString::fromUcs4(U"\U0001F600")
                                            << QString::fromUcs4(U"\U0001F600");
}

void tst_KVE_NSStringAdditions_core::clean()
{
    QFETCH(QString, receiver);
    QFETCH(QString, allowed);
    QFETCH(QString, expected);
    const QString actual = S::clean(receiver, allowed);
    QCOMPARE(actual, expected);
    QVERIFY(!actual.isNull());
}

void tst_KVE_NSStringAdditions_core::caseInsensitiveAffixes_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("affix");
    QTest::addColumn<bool>("isPrefix");
    QTest::addColumn<bool>("isSuffix");

    QTest::newRow("both") << u"AbcABC"_s << u"abc"_s << true << true;
    QTest::newRow("prefix only") << u"abcdef"_s << u"ABC"_s << true << false;
    QTest::newRow("suffix only") << u"defABC"_s << u"abc"_s << false << true;
    // An empty affix counts as neither prefix nor suffix, unlike in QString::startsWith and
    // endsWith, which accept it.
    QTest::newRow("empty argument") << u"abc"_s << u""_s << false << false;
    QTest::newRow("longer argument") << u"ab"_s << u"abc"_s << false << false;
    QTest::newRow("non-ASCII") << u"\u00C9T\u00C9"_s << u"\u00E9"_s << true << true;
    // Lower-casing with Final_Sigma: a capital sigma ending a word becomes final sigma.
    QTest::newRow("final sigma, prefix") << u"\u039F\u0394\u039F\u03A3 \u039A\u0391\u0399"_s
                                         << u"\u03BF\u03B4\u03BF\u03C2"_s << true << false;
    // In this row the word ends with the string itself, so no character follows the sigma.
    QTest::newRow("final sigma, suffix") << u"\u039A\u0391\u039B\u039F\u03A3"_s << u"\u03BB\u03BF\u03C2"_s
                                         << false << true;
}

void tst_KVE_NSStringAdditions_core::caseInsensitiveAffixes()
{
    QFETCH(QString, receiver);
    QFETCH(QString, affix);
    QFETCH(bool, isPrefix);
    QFETCH(bool, isSuffix);
    QCOMPARE(S::hasCaseInsensitivePrefix(receiver, affix), isPrefix);
    QCOMPARE(S::hasCaseInsensitiveSuffix(receiver, affix), isSuffix);
}

void tst_KVE_NSStringAdditions_core::deprefixDesuffix_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");

    // A non-empty prefix is removed exactly, so the space behind it stays.
    QTest::newRow("deprefix keeps space") << u"deprefix"_s << u"+1 555"_s << u"+1"_s << u" 555"_s;
    // An empty prefix has a special meaning: one leading space or hyphen is cut. The row with two
    // spaces shows that no more than one goes.
    QTest::newRow("deprefix empty cuts space") << u"deprefix"_s << u" x"_s << u""_s << u"x"_s;
    QTest::newRow("deprefix empty cuts hyphen") << u"deprefix"_s << u"-x"_s << u""_s << u"x"_s;
    QTest::newRow("deprefix empty, one space only") << u"deprefix"_s << u"  x"_s << u""_s << u" x"_s;
    QTest::newRow("deprefix absent") << u"deprefix"_s << u"555"_s << u"+1"_s << u"555"_s;
    QTest::newRow("deprefix whole") << u"deprefix"_s << u"abc"_s << u"abc"_s << u""_s;
    // Without the CI suffix in the operation name the comparison is literal, so a difference in
    // case leaves the receiver as it is.
    QTest::newRow("deprefix is literal") << u"deprefix"_s << u"ABC"_s << u"abc"_s << u"ABC"_s;
    QTest::newRow("desuffix") << u"desuffix"_s << u"file.txt"_s << u".txt"_s << u"file"_s;
    QTest::newRow("desuffix whole") << u"desuffix"_s << u"abc"_s << u"abc"_s << u""_s;
    QTest::newRow("desuffix empty") << u"desuffix"_s << u"abc"_s << u""_s << u"abc"_s;
    // Removing a suffix leaves the space and hyphen before it, and the empty suffix in the row
    // above cuts nothing. The special case for an empty prefix has no counterpart at the end.
    QTest::newRow("desuffix no connector") << u"desuffix"_s << u"a -b"_s << u"b"_s << u"a -"_s;
    QTest::newRow("deprefixCI") << u"deprefixCI"_s << u"abcdef"_s << u"ABC"_s << u"def"_s;
    QTest::newRow("deprefixCI absent") << u"deprefixCI"_s << u"abcdef"_s << u"x"_s << u"abcdef"_s;
    QTest::newRow("deprefixCI whole") << u"deprefixCI"_s << u"ABC"_s << u"abc"_s << u""_s;
    // U+0130 lower-cases to two units: the cut is at the argument's length, not
    // at the end of the matched text, and a cut past the end leaves nothing.
    QTest::newRow("deprefixCI length-changing") << u"deprefixCI"_s << u"\u0130xy"_s << u"i\u0307"_s << u"y"_s;
    // The receiver has one unit and the argument two. The cut of two is limited to what is there,
    // and the result is empty but not null.
    QTest::newRow("deprefixCI cut past the end") << u"deprefixCI"_s << u"\u0130"_s << u"i\u0307"_s << u""_s;
    // The argument matches the first half of the lower-cased form "i" + U+0307. The cut of one
    // unit is made in the original receiver, so the entire character goes.
    QTest::newRow("deprefixCI cut inside a character") << u"deprefixCI"_s << u"\u0130"_s << u"i"_s << u""_s;
    QTest::newRow("desuffixCI") << u"desuffixCI"_s << u"File.TXT"_s << u".txt"_s << u"File"_s;
    // The receiver has three units and the argument two, so 3 - 2 = 1 unit is kept. The y is lost
    // although it was not part of the matched text.
    QTest::newRow("desuffixCI length-changing") << u"desuffixCI"_s << u"xy\u0130"_s << u"i\u0307"_s << u"x"_s;
    // Here 1 - 2 would be negative, and the result is empty instead.
    QTest::newRow("desuffixCI cut past the start") << u"desuffixCI"_s << u"\u0130"_s << u"i\u0307"_s << u""_s;
}

void tst_KVE_NSStringAdditions_core::deprefixDesuffix()
{
    QFETCH(QString, operation);
    QFETCH(QString, receiver);
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    QString actual;
    // The operation column picks the function. A new operation needs its own branch, because any
    // name not listed ends up in the last one.
    if (operation == u"deprefix")
        actual = S::deprefix(receiver, argument);
    else if (operation == u"desuffix")
        actual = S::desuffix(receiver, argument);
    else if (operation == u"deprefixCI")
        actual = S::deprefixCaseInsensitive(receiver, argument);
    else
        actual = S::desuffixCaseInsensitive(receiver, argument);
    QCOMPARE(actual, expected);
    QVERIFY(!actual.isNull());
}

void tst_KVE_NSStringAdditions_core::trim_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("both");

    const QStringList space{u" "_s};
    QTest::newRow("all spaces") << u"   "_s << space << u""_s << u""_s << u""_s;
    QTest::newRow("trailing") << u"a  "_s << space << u"a  "_s << u"a"_s << u"a"_s;
    QTest::newRow("both ends") << u" a b "_s << space << u"a b "_s << u" a b"_s << u"a b"_s;
    // Trimming compares one character at a time with the list, so an element of two characters
    // matches nothing and the receiver is unchanged.
    QTest::newRow("two-character element") << u"  a  "_s << QStringList{u"  "_s} << u"  a  "_s << u"  a  "_s
                                           << u"  a  "_s;
    // The list acts as a set: at either end, characters go as long as they equal any element,
    // whatever the order. From the start, the hyphen and then the plus are removed, and the a
    // stops it.
    QTest::newRow("several characters") << u"-+a+-"_s << QStringList{u"-"_s, u"+"_s} << u"a+-"_s << u"-+a"_s
                                         << u"a"_s;
    QTest::newRow("empty list") << u" a "_s << QStringList() << u" a "_s << u" a "_s << u" a "_s;
}

void tst_KVE_NSStringAdditions_core::trim()
{
    QFETCH(QString, receiver);
    QFETCH(QStringList, list);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, both);
    QCOMPARE(S::trimFromStart(receiver, list), start);
    QCOMPARE(S::trimFromEnd(receiver, list), end);
    QCOMPARE(S::trimFromBoth(receiver, list), both);
    QVERIFY(!S::trimFromBoth(receiver, list).isNull());
}

void tst_KVE_NSStringAdditions_core::pad_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<quint64>("length");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<QString>("pad");
    QTest::addColumn<QString>("expected");

    // The pad is added 5 - 2 = 3 times in front.
    QTest::newRow("start") << u"42"_s << quint64(5) << false << u" "_s << u"   42"_s;
    QTest::newRow("never shortens") << u"abc"_s << quint64(2) << true << u" "_s << u"abc"_s;
    QTest::newRow("empty receiver padded") << u""_s << quint64(3) << true << u" "_s << u"   "_s;
    // Pads are added whole until the target is reached: the length goes 1, 3, 5, passing the
    // target of 4. The target is thus a minimum and not an exact length.
    QTest::newRow("whole pad passes target") << u"7"_s << quint64(4) << false << u"ab"_s << u"abab7"_s;
    QTest::newRow("end") << u"7"_s << quint64(3) << true << u"0"_s << u"700"_s;
    // An empty pad could not bring the string any closer to the target, so the receiver comes back
    // as it is.
    QTest::newRow("empty pad") << u"7"_s << quint64(3) << true << u""_s << u"7"_s;
    // A length no string can reach returns the receiver unchanged, with no attempt to build the
    // result.
    QTest::newRow("unreachable length") << u"7"_s << std::numeric_limits<quint64>::max() << true << u" "_s
                                        << u"7"_s;
}

void tst_KVE_NSStringAdditions_core::pad()
{
    QFETCH(QString, receiver);
    QFETCH(quint64, length);
    QFETCH(bool, atEnd);
    QFETCH(QString, pad);
    QFETCH(QString, expected);
    QCOMPARE(S::padToLength(receiver, length, atEnd, pad), expected);
    // The two short forms take no pad argument and are expected to pad with a space, so they are
    // compared just for rows that use one.
    if (pad == u" ")
        QCOMPARE(atEnd ? S::padEndToLength(receiver, length) : S::padStartToLength(receiver, length), expected);
}

void tst_KVE_NSStringAdditions_core::snr_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QStringList>("replacements");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no overlap") << u"aaaa"_s << QStringList{u"aa"_s} << QStringList{u"a"_s} << u"aa"_s;
    // Each a of the receiver is replaced once, giving 2 + 2 units. Searching the inserted text
    // again would find an a every time and not end.
    QTest::newRow("no re-scan") << u"aa"_s << QStringList{u"a"_s} << QStringList{u"aa"_s} << u"aaaa"_s;
    QTest::newRow("empty target") << u"ab"_s << QStringList{u""_s} << QStringList{u"x"_s} << u"ab"_s;
    QTest::newRow("to empty") << u"abab"_s << QStringList{u"ab"_s} << QStringList{u""_s} << u""_s;
    // Unlike defaultReplaceAll, this replacement compares units literally, so the decomposed
    // target does not match the precomposed letter.
    QTest::newRow("literal") << (u"x"_s + eAcute) << QStringList{eCombining} << QStringList{u"e"_s}
                             << (u"x"_s + eAcute);
    // The pairs are applied one after another, each to the result of the one before: "ab" becomes
    // "bb", then "cc". The order of the lists therefore changes the outcome.
    QTest::newRow("batch chains") << u"ab"_s << QStringList{u"a"_s, u"b"_s} << QStringList{u"b"_s, u"c"_s}
                                  << u"cc"_s;
    QTest::newRow("batch empty") << u"ab"_s << QStringList() << QStringList() << u"ab"_s;
    // A target with no replacement at its index is skipped, so the b stays and is not deleted.
    QTest::newRow("batch short replacements") << u"ab"_s << QStringList{u"a"_s, u"b"_s} << QStringList{u"x"_s}
                                              << u"xb"_s;
}

void tst_KVE_NSStringAdditions_core::snr()
{
    QFETCH(QString, receiver);
    QFETCH(QStringList, targets);
    QFETCH(QStringList, replacements);
    QFETCH(QString, expected);
    const QString batch = S::snrBatch(receiver, targets, replacements);
    QCOMPARE(batch, expected);
    QVERIFY(!batch.isNull());
    // With one pair the batch form and the single form must agree, so such rows check both. The
    // condition also keeps the index 0 valid for both lists.
    if (targets.size() == 1 && replacements.size() == 1) {
        const QString single = S::snr(receiver, targets[0], replacements[0]);
        QCOMPARE(single, expected);
        QVERIFY(!single.isNull());
    }
}

void tst_KVE_NSStringAdditions_core::missingReceiver()
{
    // A default-constructed QString is null and plays the receiver that does not exist. Functions
    // that return a list or a bool answer with empty or false, and those returning a string pass
    // the null on.
    const QString missing;
    const QStringList space{u" "_s};
    QVERIFY(S::characters(missing).isEmpty());
    QVERIFY(!S::containsString(missing, u"a"_s, true));
    QVERIFY(!S::hasCaseInsensitivePrefix(missing, u"a"_s));
    QVERIFY(!S::hasCaseInsensitiveSuffix(missing, u"a"_s));
    // Some of these calls would change a present but empty receiver. For example, padding "" to 3
    // gives three spaces, while padding the missing string gives null.
    for (const QString &result : {S::substringToDelim(missing, u" "_s), S::substringFromDelim(missing, u" "_s),
                                  S::substringFromDelim(missing, u" "_s, u" "_s), S::clean(missing, u"1"_s),
                                  S::deprefix(missing, u""_s), S::desuffix(missing, u"a"_s),
                                  S::deprefixCaseInsensitive(missing, u"a"_s),
                                  S::desuffixCaseInsensitive(missing, u"a"_s), S::trimFromBoth(missing, space),
                                  S::padStartToLength(missing, 3), S::snr(missing, u"a"_s, u"b"_s),
                                  S::snrBatch(missing, {u"a"_s}, {u"b"_s})}) {
        // The test is isNull and not isEmpty, because an empty string here would turn a missing
        // value into a present one.
        QVERIFY(result.isNull());
    }
}

void tst_KVE_NSStringAdditions_core::uuidString()
{
    // The anchors refuse extra text such as surrounding braces, and the character classes refuse
    // lower-case hex digits.
    static const QRegularExpression form(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString uuid = S::uuidString();
        QVERIFY2(form.match(uuid).hasMatch(), qPrintable(uuid));
        seen.insert(uuid);
    }
    // The set drops duplicates, so a single repeated value would bring the size below 100.
    QCOMPARE(seen.size(), 100);
}

void tst_KVE_NSStringAdditions_core::log()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    // Text still buffered for the real stderr is flushed first, or it would end up in the file and
    // upset the newline count.
    std::fflush(stderr);
    // The copy of descriptor 2 is what allows stderr to be restored. No QVERIFY stands between the
    // redirection and the restoring, because a failure there would return with stderr still
    // pointing at the file.
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    // The message holds format specifiers and a line break, so using it as a format string instead
    // of as data would alter the output.
    S::log(u"100% %@ %d\nnext"_s);
    S::log(QString());
    // This flush must come before descriptor 2 is switched back, so that buffered output still
    // goes to the file.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The duplicated descriptor shares its file offset with the file object, so the writes left it
    // at the end and reading has to start over.
    file.seek(0);
    const QByteArray written = file.readAll();
    // Percent signs are written as they are; a missing string writes nothing.
    QVERIFY2(written.endsWith("] 100% %@ %d\nnext\n"), written.constData());
    // One newline is inside the message and one is added after it. A line written for the null
    // string would make it three.
    QCOMPARE(written.count('\n'), 2);
}

void tst_KVE_NSStringAdditions_core::characterSets()
{
    using S::detail::CharacterSet;
    const CharacterSet &white = CharacterSet::whitespaceAndNewline();
    // On failure the code point is printed in hex, since most of these characters would be
    // invisible in the message.
    for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u2028', U'\u2029', U'\u3000'})
        QVERIFY2(white.contains(c), qPrintable(QString::number(c, 16)));
    // U+200B is a format character despite being called a zero width space, and the control U+001C
    // is not a space here either.
    for (char32_t c : {U'a', U'\0', U'\u200B', U'\u001C'})
        QVERIFY2(!white.contains(c), qPrintable(QString::number(c, 16)));
    // Tab belongs to the whitespace set and line breaks to the newline set, with neither in the
    // other. The combined set tested above holds both kinds.
    QVERIFY(CharacterSet::whitespace().contains(U'\t'));
    QVERIFY(!CharacterSet::whitespace().contains(U'\n'));
    QVERIFY(CharacterSet::newline().contains(U'\u2029'));
    QVERIFY(!CharacterSet::newline().contains(U'\t'));
    // Combining marks count as alphanumeric, so a decomposed accented letter belongs to the set
    // with both of its parts. Digits outside ASCII, such as U+0663, count too.
    QVERIFY(CharacterSet::alphanumeric().contains(U'\u0301'));
    QVERIFY(CharacterSet::alphanumeric().contains(U'\u0663'));
    QVERIFY(!CharacterSet::alphanumeric().contains(U'-'));
    // U+20DD is an enclosing mark, so the set reaches beyond the nonspacing accents.
    QVERIFY(CharacterSet::nonBase().contains(U'\u20DD'));
    QVERIFY(!CharacterSet::nonBase().contains(U'e'));
    const CharacterSet notDigits = CharacterSet::decimalDigits().inverted();
    QVERIFY(notDigits.contains(U'a'));
    QVERIFY(!notDigits.contains(U'7'));
    // The union has to accept members of either side: the hyphen comes from the second set and
    // U+00E9 from the first.
    const CharacterSet wordish = CharacterSet::alphanumeric().united(CharacterSet::fromCharacters(u"-"));
    QVERIFY(wordish.contains(U'-'));
    QVERIFY(wordish.contains(U'\u00E9'));
    QVERIFY(!wordish.contains(U' '));
}

QTEST_GUILESS_MAIN(tst_KVE_NSStringAdditions_core)
#include "tst_KVE_NSStringAdditions_core.moc"
