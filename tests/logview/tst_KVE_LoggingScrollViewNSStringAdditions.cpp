// SPDX-License-Identifier: MIT
#include "KVE_LoggingScrollViewNSStringAdditions.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace KVE_LoggingScrollViewNSStringAdditions;

// Runs tables of literal strings through three string helpers: a blank test, a batch search and
// replace, and a substring search. Each _data() function fills the rows that QtTest feeds one by
// one to the slot of the same name, so the column names and types there must match its QFETCH
// lines. The replace is literal, while the search treats canonically equivalent text as equal and
// can ignore case.
class tst_KVE_LoggingScrollViewNSStringAdditions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isBlankString_data();
    void isBlankString();
    void snrBatch_data();
    void snrBatch();
    void snrBatchKeepsBlankAndMissing();
    void containsString_data();
    void containsString();
};

void tst_KVE_LoggingScrollViewNSStringAdditions::isBlankString_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<bool>("blank");
    QTest::newRow("empty") << u""_s << true;
    // A null QString is told apart from an empty one here, though QString's == treats the two as
    // equal.
    QTest::newRow("missing string is not blank") << QString() << false;
    QTest::newRow("spaces are not blank") << u"  "_s << false;
    QTest::newRow("line feed") << u"\n"_s << false;
}

void tst_KVE_LoggingScrollViewNSStringAdditions::isBlankString()
{
    QFETCH(QString, receiver);
    QFETCH(bool, blank);
    QCOMPARE(KVE_LSV_isBlankString(receiver), blank);
}

void tst_KVE_LoggingScrollViewNSStringAdditions::snrBatch_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QStringList>("searches");
    QTest::addColumn<QStringList>("replacements");
    QTest::addColumn<QString>("expected");

    // Pairs work in turn on the running result: a to x turns abc into xbc, then xb to y gives yc.
    // Matching both against the original text would miss xb.
    QTest::newRow("later pairs see earlier results")
        << u"abc"_s << QStringList{u"a"_s, u"xb"_s} << QStringList{u"x"_s, u"y"_s} << u"yc"_s;
    QTest::newRow("every occurrence") << u"a-a-a"_s << QStringList{u"a"_s} << QStringList{u"bb"_s} << u"bb-bb-bb"_s;
    QTest::newRow("literal: case counts") << u"Error error"_s << QStringList{u"error"_s} << QStringList{u"E"_s}
                                          << u"Error E"_s;
    QTest::newRow("literal: no canonical equivalence")
        << u"e\u0301 \u00e9"_s << QStringList{u"\u00e9"_s} << QStringList{u"E"_s} << u"e\u0301 E"_s;
    QTest::newRow("empty search list gives an equal string") << u"abc"_s << QStringList{} << QStringList{} << u"abc"_s;
    // Skipping the empty entry must not shift the pairing: b is at index 1 and still takes c, not
    // the dash at index 0.
    QTest::newRow("an empty search string is skipped")
        << u"ab"_s << QStringList{u""_s, u"b"_s} << QStringList{u"-"_s, u"c"_s} << u"ac"_s;
    QTest::newRow("search without replacement is not applied")
        << u"ab"_s << QStringList{u"a"_s, u"b"_s} << QStringList{u"x"_s} << u"xb"_s;
    // The receiver holds four characters, with a backslash and an r between a and b, not a
    // carriage return.
    QTest::newRow("replacement may be empty") << u"a\\rb"_s << QStringList{u"\\r"_s} << QStringList{u""_s} << u"ab"_s;
}

void tst_KVE_LoggingScrollViewNSStringAdditions::snrBatch()
{
    QFETCH(QString, receiver);
    QFETCH(QStringList, searches);
    QFETCH(QStringList, replacements);
    QFETCH(QString, expected);
    const QString result = KVE_LSV_snrBatch(receiver, searches, replacements);
    QCOMPARE(result, expected);
    // QCOMPARE takes null and empty strings as equal, so only this line notices a null result.
    QVERIFY(!result.isNull());
}

void tst_KVE_LoggingScrollViewNSStringAdditions::snrBatchKeepsBlankAndMissing()
{
    const QString empty = u""_s;
    QVERIFY(KVE_LSV_snrBatch(empty, {u""_s}, {u"x"_s}).isEmpty());
    QVERIFY(!KVE_LSV_snrBatch(empty, {u""_s}, {u"x"_s}).isNull());
    QVERIFY(KVE_LSV_snrBatch(QString(), {u"a"_s}, {u"b"_s}).isNull());
}

void tst_KVE_LoggingScrollViewNSStringAdditions::containsString_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("considerCase");
    QTest::addColumn<bool>("contained");

    QTest::newRow("ignoring case, capitals") << u"Attach ERROR 68"_s << u"error"_s << false << true;
    QTest::newRow("ignoring case, mixed") << u"FaIlUrE!"_s << u"failure"_s << false << true;
    QTest::newRow("considering case") << u"Attach ERROR 68"_s << u"error"_s << true << false;
    QTest::newRow("failed is no failure") << u"call failed"_s << u"failure"_s << false << false;
    // QString::contains() finds an empty string in any text; this search has to report false.
    QTest::newRow("empty key never matches") << u"abc"_s << u""_s << false << false;
    QTest::newRow("missing key never matches") << u"abc"_s << QString() << false << false;
    QTest::newRow("missing receiver") << QString() << u"a"_s << false << false;
    QTest::newRow("precomposed key, decomposed text") << u"Caf\u0065\u0301 noir"_s << u"caf\u00e9"_s << false << true;
    QTest::newRow("decomposed key, precomposed text") << u"CAF\u00c9"_s << u"cafe\u0301"_s << false << true;
    QTest::newRow("equivalence when case counts") << u"caf\u00e9"_s << u"cafe\u0301"_s << true << true;
    // The text decomposes to cafe plus U+0301, so the key would end between the e and its accent.
    QTest::newRow("no match inside a combining sequence") << u"caf\u00e9"_s << u"cafe"_s << false << false;
    // Sharp s folds to ss, so a six-letter key has to match seven letters of text.
    QTest::newRow("full case folding") << u"STRASSE"_s << u"stra\u00dfe"_s << false << true;
    QTest::newRow("non-ASCII case folding") << u"\u00c4RGER"_s << u"\u00e4rger"_s << false << true;
    QTest::newRow("key longer than text") << u"err"_s << u"error"_s << false << false;
    // Marks of different classes in either order are the same text.
    QTest::newRow("marks in the other order") << u"xa\u0316\u0301y"_s << u"A\u0301\u0316"_s << false << true;
    QTest::newRow("marks in the other order, case counts")
        << u"xa\u0301\u0316y"_s << u"a\u0316\u0301"_s << true << true;
    // Both marks have combining class 230, and normalization keeps the order within a class, so
    // these stay different texts.
    QTest::newRow("same class keeps its order") << u"a\u0301\u0300"_s << u"a\u0300\u0301"_s << true << false;
    // A long run of alternating marks (ordered by counting, not by insertion).
    const QString alternating = u"\u0301\u0316"_s.repeated(40);
    // Canonical order puts U+0316, class 220, before U+0301, class 230, so the 80 alternating
    // marks sort into two runs of 40.
    const QString ordered = QString(40, u'\u0316') + QString(40, u'\u0301');
    QTest::newRow("long alternating run") << u"e"_s + alternating << u"E"_s + ordered << false << true;
    // The key lacks the last U+0301, so a match would stop after 79 of 80 marks, inside the
    // combining sequence.
    QTest::newRow("long alternating run, one mark short")
        << u"e"_s + alternating << u"e"_s + ordered.chopped(1) << true << false;
    QTest::newRow("Hangul syllable and its jamo") << u"\uD55C\uAD6D"_s << u"\u1112\u1161\u11AB"_s << true << true;
    QTest::newRow("two-step decomposition") << u"\u1E69"_s << u"s\u0323\u0307"_s << true << true;
    // U+212A, the Kelvin sign, folds to a plain k, so a non-ASCII key can't be ruled out merely
    // because the text is ASCII.
    QTest::newRow("ASCII text, key folding to ASCII") << u"Kelvin"_s << u"\u212Aelvin"_s << false << true;
}

void tst_KVE_LoggingScrollViewNSStringAdditions::containsString()
{
    QFETCH(QString, receiver);
    QFETCH(QString, key);
    QFETCH(bool, considerCase);
    QFETCH(bool, contained);
    QCOMPARE(KVE_LSV_containsString(receiver, key, considerCase), contained);
}

QTEST_GUILESS_MAIN(tst_KVE_LoggingScrollViewNSStringAdditions)
#include "tst_KVE_LoggingScrollViewNSStringAdditions.moc"
