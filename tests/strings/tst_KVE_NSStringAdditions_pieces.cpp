// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"

#include "UiText.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;

namespace {

// Answers one key of the string tables, as a shipped table would.
class SmallWordsTable : public QTranslator
{
public:
    // The text is returned as it stands, so a caller passes the raw list, separators and padding
    // included, as in " Und | Der ".
    explicit SmallWordsTable(QString text) : m_text(std::move(text)) {}
    // A plain QTranslator with nothing loaded reports itself empty, and
    // QCoreApplication::installTranslator then returns false. Without this override the QVERIFY
    // around the installation would fail.
    bool isEmpty() const override { return false; }
    // A null QString tells Qt that this translator has no answer, so the lookup goes on to other
    // translators and in the end to the source text. The disambiguation and the plural count play
    // no part here.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // qstrcmp returns 0 on equality and accepts null pointers. The key is answered in both
        // table contexts, so the test does not depend on which one the lookup uses.
        const bool table = qstrcmp(context, UiText::ui) == 0 || qstrcmp(context, UiText::localizable) == 0;
        return table && qstrcmp(source, "titleCaseSmallWords") == 0 ? m_text : QString();
    }

private:
    QString m_text;
};

using Segments = QStringList;

} // namespace

// QtTest runs each private slot as a test, except those ending in _data: such a slot runs first
// and fills the rows, and its namesake is then called once per row. The object has no fields, so
// no row or test hands state to the next.
class tst_KVE_NSStringAdditions_pieces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void characterPositions_data();
    void characterPositions();
    void firstCharacter_data();
    void firstCharacter();
    void words_data();
    void words();
    void paragraphs_data();
    void paragraphs();
    void segmentAtIndex();
    void nameCaseString_data();
    void nameCaseString();
    void titleCaseString_data();
    void titleCaseString();
    void titleCaseSmallWordsFromTable_data();
    void titleCaseSmallWordsFromTable();
    void stripDiacritical_data();
    void stripDiacritical();
    void blankAndMissing();
};

void tst_KVE_NSStringAdditions_pieces::characterPositions_data()
{
    QTest::addColumn<QString>("receiver");
    // A value streamed into a row must have exactly the type of its column, which is why the rows
    // write quint64(0) and not a plain 0.
    QTest::addColumn<quint64>("index");
    // The optional keeps "no such position" apart from a character that was found.
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("last of abc") << u"abc"_s << S::lastIndex << std::optional(u"c"_s);
    QTest::newRow("first of abc") << u"abc"_s << quint64(0) << std::optional(u"a"_s);
    QTest::newRow("past the end") << u"abc"_s << quint64(3) << std::optional<QString>();
    QTest::newRow("0 of empty") << u""_s << quint64(0) << std::optional<QString>();
    QTest::newRow("last of empty") << u""_s << S::lastIndex << std::optional<QString>();
    // The value just below lastIndex has no special meaning: it is an ordinary index far past the
    // three units of "abc", so nothing is returned.
    QTest::newRow("huge index") << u"abc"_s << (S::lastIndex - 1) << std::optional<QString>();
    // One unit: the low half of a surrogate pair.
    QTest::newRow("last of non-BMP") << u"a\U0001F600"_s << S::lastIndex << std::optional(QString(QChar(0xDE00)));
}

void tst_KVE_NSStringAdditions_pieces::characterPositions()
{
    QFETCH(QString, receiver);
    QFETCH(quint64, index);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(S::charAtIndex(receiver, index), expected);
    // Characters are UTF-16 units here, as in QString::size(): "a" followed by an emoji counts as
    // 3.
    QCOMPARE(S::characterCount(receiver), quint64(receiver.size()));
}

void tst_KVE_NSStringAdditions_pieces::firstCharacter_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one") << u"x"_s << u"x"_s;
    QTest::newRow("two") << u"xy"_s << u"x"_s;
    QTest::newRow("empty") << u""_s << u""_s;
}

void tst_KVE_NSStringAdditions_pieces::firstCharacter()
{
    QFETCH(QString, receiver);
    QFETCH(QString, expected);
    const QString result = S::firstCharacter(receiver);
    QCOMPARE(result, expected);
    // QString's comparison treats null and empty as equal, so QCOMPARE alone would accept a null
    // result for the empty receiver.
    QVERIFY(!result.isNull());
}

void tst_KVE_NSStringAdditions_pieces::words_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<Segments>("expected");

    // The comma and the space are two separators, and the empty stretch between them is kept as a
    // segment of its own.
    QTest::newRow("comma and space") << u"Hello, world"_s << Segments{u"Hello"_s, u""_s, u"world"_s};
    QTest::newRow("apostrophe") << u"don't"_s << Segments{u"don"_s, u"t"_s};
    QTest::newRow("hyphen joins") << u"well-known"_s << Segments{u"well-known"_s};
    QTest::newRow("underscore") << u"snake_case"_s << Segments{u"snake"_s, u"case"_s};
    // A string without separators is one segment, even when it has no characters. The word count
    // is therefore 1 here, while a null receiver gives 0.
    QTest::newRow("empty") << u""_s << Segments{u""_s};
    QTest::newRow("separators at both ends") << u" a "_s << Segments{u""_s, u"a"_s, u""_s};
    QTest::newRow("marks and digits are word characters") << u"e\u0301t\u00E9 42"_s << Segments{u"e\u0301t\u00E9"_s, u"42"_s};
    // An emoji is one separator, not two: no empty segment between its halves.
    QTest::newRow("non-BMP separator counts once") << u"a\U0001F600b"_s << Segments{u"a"_s, u"b"_s};
    // Both halves of the surrogate pair must be classified together as one letter. Looked at
    // singly, neither half is a letter and the word would break apart.
    QTest::newRow("non-BMP letter stays in the word") << u"x\U0001D400y"_s << Segments{u"x\U0001D400y"_s};
}

void tst_KVE_NSStringAdditions_pieces::words()
{
    QFETCH(QString, receiver);
    QFETCH(Segments, expected);
    const QStringList result = S::words(receiver);
    QCOMPARE(result, expected);
    // The list comparison would let a null segment pass as an empty one, for example the middle
    // one of "Hello, world".
    for (const QString &segment : result)
        QVERIFY(!segment.isNull());
    // Empty segments count too: "Hello, world" gives 3.
    QCOMPARE(S::wordCount(receiver), quint64(expected.size()));
}

void tst_KVE_NSStringAdditions_pieces::paragraphs_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<Segments>("expected");

    QTest::newRow("CR LF leaves an empty segment") << u"a\r\nb"_s << Segments{u"a"_s, u""_s, u"b"_s};
    QTest::newRow("empty") << u""_s << Segments{u""_s};
    QTest::newRow("no separator") << u"a b"_s << Segments{u"a b"_s};
    QTest::newRow("trailing LF") << u"a\n"_s << Segments{u"a"_s, u""_s};
    QTest::newRow("other separators") << u"a\u0085b\u2028c\u2029d\u000Be\u000Cf"_s
                                      << Segments{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s};
    QTest::newRow("tab is no separator") << u"a\tb"_s << Segments{u"a\tb"_s};
}

void tst_KVE_NSStringAdditions_pieces::paragraphs()
{
    QFETCH(QString, receiver);
    QFETCH(Segments, expected);
    QCOMPARE(S::paragraphs(receiver), expected);
    QCOMPARE(S::paragraphCount(receiver), quint64(expected.size()));
}

void tst_KVE_NSStringAdditions_pieces::segmentAtIndex()
{
    // Index 1 is the empty segment between comma and space. It exists, so the result holds an
    // empty string and is not nullopt.
    QCOMPARE(S::wordAtIndex(u"Hello, world"_s, 1), std::optional(u""_s));
    QCOMPARE(S::wordAtIndex(u"Hello, world"_s, S::lastIndex), std::optional(u"world"_s));
    // The three segments have indexes 0 to 2, so 3 is the first one out of range.
    QCOMPARE(S::wordAtIndex(u"Hello, world"_s, 3), std::nullopt);
    // The empty string has one (empty) word and paragraph.
    QCOMPARE(S::wordAtIndex(u""_s, 0), std::optional(u""_s));
    QCOMPARE(S::paragraphAtIndex(u"a\nb"_s, S::lastIndex), std::optional(u"b"_s));
    QCOMPARE(S::paragraphAtIndex(u"a\nb"_s, 2), std::nullopt);
}

void tst_KVE_NSStringAdditions_pieces::nameCaseString_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("expected");

    QTest::newRow("all capitals") << u"JOHN SMITH"_s << u"John Smith"_s;
    QTest::newRow("Mc") << u"mcdonald"_s << u"McDonald"_s;
    QTest::newRow("Mac") << u"MACDONALD"_s << u"MacDonald"_s;
    QTest::newRow("Mc twice") << u"mcmillan"_s << u"McMillan"_s;
    // The rule looks at the letters alone, not at whether the word is a surname: "mack" begins
    // with "mac", so the k after it is raised.
    QTest::newRow("Mac wherever it forms") << u"mack"_s << u"MacK"_s;
    QTest::newRow("apostrophe") << u"o'neil"_s << u"O'Neil"_s;
    QTest::newRow("hyphen") << u"jean-luc"_s << u"Jean-Luc"_s;
    // A full stop starts a new part just as a space does, so each initial gets its capital.
    QTest::newRow("initials") << u"j.r.r. tolkien"_s << u"J.R.R. Tolkien"_s;
    QTest::newRow("tab starts no part") << u"anne\tmarie"_s << u"Anne\tmarie"_s;
    // Full case mapping: the upper form may be longer than one unit.
    QTest::newRow("upper form of two units") << u"\u00DFa"_s << u"SSa"_s;
    // Lowering depends on the position in the word: the capital sigma U+03A3 ends both words and
    // must become the final form U+03C2. Mapping each unit by itself would give U+03C3.
    QTest::newRow("Greek final sigma") << u"\u039D\u0399\u039A\u039F\u03A3 \u03A0\u0391\u03A0\u0391\u03A3"_s
                                       << u"\u039D\u03B9\u03BA\u03BF\u03C2 \u03A0\u03B1\u03C0\u03B1\u03C2"_s;
}

void tst_KVE_NSStringAdditions_pieces::nameCaseString()
{
    QFETCH(QString, receiver);
    QFETCH(QString, expected);
    QCOMPARE(S::nameCaseString(receiver), expected);
}

void tst_KVE_NSStringAdditions_pieces::titleCaseString_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("expected");

    // A small word is lowered when it has a space on both sides. The first "the" has none before
    // it and stays "The", while "of" and the second "the" are lowered.
    QTest::newRow("articles and of") << u"the lord of the rings"_s << u"The Lord of the Rings"_s;
    QTest::newRow("and") << u"war and peace"_s << u"War and Peace"_s;
    QTest::newRow("last word keeps its capital") << u"going to"_s << u"Going To"_s;
    QTest::newRow("rest of a word unchanged") << u"the USA"_s << u"The USA"_s;
    QTest::newRow("iPhone") << u"iPhone"_s << u"IPhone"_s;
    // Matching respects case: "and" is lowered in "war and peace", but "AND" differs from the
    // listed form and is left alone.
    QTest::newRow("capitals are no small word") << u"salt AND pepper"_s << u"Salt AND Pepper"_s;
    // Two small words in a row share the space between them, and just the first is lowered.
    QTest::newRow("second of a pair stays") << u"x a a y"_s << u"X a A Y"_s;
    // Leading spaces vanish, inner runs shrink to one space, and a trailing run leaves a single
    // space.
    QTest::newRow("runs of spaces") << u"  hello   world  "_s << u"Hello World "_s;
    QTest::newRow("spaces only") << u"   "_s << u""_s;
    // The tab does start a new word, hence the capital A, but it does not count as the space a
    // small word needs before it.
    QTest::newRow("next to a tab keeps its capital") << u"war\tand peace"_s << u"War\tAnd Peace"_s;
    QTest::newRow("Vs. with its full stop") << u"kramer vs. kramer"_s << u"Kramer vs. Kramer"_s;
}

void tst_KVE_NSStringAdditions_pieces::titleCaseString()
{
    QFETCH(QString, receiver);
    QFETCH(QString, expected);
    const QString result = S::titleCaseString(receiver);
    QCOMPARE(result, expected);
    QVERIFY(!result.isNull());
}

void tst_KVE_NSStringAdditions_pieces::titleCaseSmallWordsFromTable_data()
{
    // This column holds raw table text: entries parted by "|", each with a space on either side.
    // The entry " Und " makes the title's "und" come out in lower case.
    QTest::addColumn<QString>("smallWords");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("expected");

    // The table's list replaces the built-in one: "of" keeps its capital.
    QTest::newRow("replaces the built-in list") << u" Und | Der "_s << u"krieg und frieden of der welt"_s
                                                << u"Krieg und Frieden Of der Welt"_s;
    // An entry in capitals, "ΤΟΥΣ", is lowered to "τους" with final sigma.
    QTest::newRow("lowered with final sigma") << u" \u03A4\u039F\u03A5\u03A3 "_s
                                              << u"\u03C6\u03AF\u03BB\u03BF\u03B9 \u03A4\u039F\u03A5\u03A3 x"_s
                                              << u"\u03A6\u03AF\u03BB\u03BF\u03B9 \u03C4\u03BF\u03C5\u03C2 X"_s;
}

void tst_KVE_NSStringAdditions_pieces::titleCaseSmallWordsFromTable()
{
    QFETCH(QString, smallWords);
    QFETCH(QString, receiver);
    QFETCH(QString, expected);
    SmallWordsTable table(smallWords);
    QVERIFY(QCoreApplication::installTranslator(&table));
    const QString result = S::titleCaseString(receiver);
    // The table is removed before the comparison because a failing QCOMPARE returns from the
    // function at once. It is thus installed for the one call under test.
    QCoreApplication::removeTranslator(&table);
    QCOMPARE(result, expected);
}

void tst_KVE_NSStringAdditions_pieces::stripDiacritical_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("expected");

    // Accented letters are split into base letter and combining mark, and the marks are dropped:
    // U+00E8 becomes e plus U+0300, then e.
    QTest::newRow("French") << u"Cr\u00E8me br\u00FBl\u00E9e"_s << u"Creme brulee"_s;
    QTest::newRow("diaeresis") << u"na\u00EFve"_s << u"naive"_s;
    QTest::newRow("o with stroke has no decomposition") << u"\u00F8"_s << u"\u00F8"_s;
    // The ligature has just a compatibility decomposition, so this row pins the split to the
    // canonical one, which leaves it whole.
    QTest::newRow("ligature fi unchanged") << u"\uFB01"_s << u"\uFB01"_s;
    QTest::newRow("combining marks already apart") << u"a\u0301\u0323b"_s << u"ab"_s;
    // The result is not composed again: one Hangul syllable goes in and its three jamo come out,
    // so a string can grow.
    QTest::newRow("Hangul stays decomposed") << u"\uD55C"_s << u"\u1112\u1161\u11AB"_s;
    // The mark takes two UTF-16 units, and both must go or a lone surrogate would be left between
    // x and y.
    QTest::newRow("non-BMP mark removed whole") << u"x\U0001D167y"_s << u"xy"_s;
    QTest::newRow("only marks") << u"\u0301"_s << u""_s;
}

void tst_KVE_NSStringAdditions_pieces::stripDiacritical()
{
    QFETCH(QString, receiver);
    QFETCH(QString, expected);
    const QString result = S::stripDiacritical(receiver);
    QCOMPARE(result, expected);
    QVERIFY(!result.isNull());
}

void tst_KVE_NSStringAdditions_pieces::blankAndMissing()
{
    // A default-constructed QString is null and stands for an absent receiver. The functions that
    // return a string pass the null on instead of turning it into an empty one.
    const QString missing;
    QCOMPARE(S::characterCount(missing), quint64(0));
    QCOMPARE(S::charAtIndex(missing, 0), std::nullopt);
    QVERIFY(S::firstCharacter(missing).isNull());
    // Null has no words at all, unlike the empty string with its one empty word.
    QVERIFY(S::words(missing).isEmpty());
    QCOMPARE(S::wordCount(missing), quint64(0));
    QCOMPARE(S::paragraphAtIndex(missing, S::lastIndex), std::nullopt);
    QVERIFY(S::nameCaseString(missing).isNull());
    QVERIFY(S::titleCaseString(missing).isNull());
    QVERIFY(S::stripDiacritical(missing).isNull());

    const QString blank = u""_s;
    for (const QString &result : {S::nameCaseString(blank), S::titleCaseString(blank), S::stripDiacritical(blank)}) {
        // isEmpty() is also true for a null string, so this check is what tells blank from
        // missing.
        QVERIFY(!result.isNull());
        QVERIFY(result.isEmpty());
    }
}

// The macro creates a QCoreApplication without any GUI, which installTranslator needs. The class
// is declared in a .cpp file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(tst_KVE_NSStringAdditions_pieces)
#include "tst_KVE_NSStringAdditions_pieces.moc"
