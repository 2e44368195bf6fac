// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;

namespace {

// Every unit, the ellipsis included, 10 units wide.
qreal tenPerUnit(const QString &s, const S::TextAttributes &)
{
    // size() counts UTF-16 units, so a surrogate pair is 20 wide here. "Hello" plus the ellipsis
    // is 6 units and so 60, which lets the expected results in the tables be worked out by hand.
    return 10.0 * s.size();
}

// U+2026 is a single unit, so chopped(1) on a result cut at its tail takes off exactly the
// ellipsis.
const QString ellipsis = QString(QChar(0x2026));
const QString grin = u"\U0001F600"_s; // one character, two units

const QString dejaVuSans = u"DejaVu Sans"_s;

S::TextAttributes dejaVu(int pixelSize)
{
    S::TextAttributes attributes;
    attributes.font = QFont(dejaVuSans);
    // A size in pixels, unlike one in points, doesn't depend on the screen's resolution, so widths
    // stay the same from one machine to the next.
    attributes.font.setPixelSize(pixelSize);
    // Hinting may round glyph advances to whole pixels. Without it they scale with the font size,
    // and drawnWidth() can be compared with the font's own figures.
    attributes.font.setHintingPreference(QFont::PreferNoHinting);
    return attributes;
}

// At 2048 pixels without hinting a glyph advances by its width in the font's
// own units (2048 per em), as DejaVu Sans's hmtx table gives them.
S::TextAttributes dejaVuInFontUnits()
{
    return dejaVu(2048);
}
// The sum is 5263. It adds separate advances, so it holds only while no kerning applies between
// these letters.
constexpr qreal advanceOfShort = 1067 + 1298 + 1253 + 842 + 803; // s h o r t

// The truncation as its steps describe it: one character (a pair whole) off
// the cut end, then the whitespace left there, until the rest fits.
QString truncatedStepByStep(const QString &receiver, qreal width, const S::TextAttributes &attributes, bool head)
{
    // A receiver of one or two units comes back even when it is too wide, so the loop below starts
    // with at least three.
    if (receiver.isEmpty() || S::drawnWidth(receiver, attributes) <= width || receiver.size() < 3)
        return receiver;
    // This is negative when the width is smaller than the ellipsis. No text fits then, the loop
    // empties s, and the result is the ellipsis alone.
    const qreal room = width - S::drawnWidth(ellipsis, attributes);
    // The size is tested before the units are looked at, because a string of one unit has no s[1]
    // or s[size - 2]. Half a pair standing alone goes as one unit.
    const auto removeOne = [head](QString &s) {
        if (head)
            s.remove(0, s.size() >= 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate() ? 2 : 1);
        else
            s.chop(s.size() >= 2 && s.back().isLowSurrogate() && s[s.size() - 2].isHighSurrogate() ? 2 : 1);
    };
    QString s = receiver;
    // For example, at 10 per unit and a room of 50, "Hello world" loses d, l, r, o and w at its
    // tail. That leaves "Hello ", the inner loop drops the space, and "Hello" is 50 and fits.
    while (!s.isEmpty() && S::drawnWidth(s, attributes) > room) {
        removeOne(s);
        // Whitespace goes only after a character was cut, and without measuring again. The empty
        // test must come first, as front() and back() need at least one unit.
        while (!s.isEmpty() && (head ? s.front() : s.back()).isSpace())
            removeOne(s);
    }
    return head ? ellipsis + s : s + ellipsis;
}

} // namespace

// Qt Test runs each slot whose name ends in _data before the slot it is named after, then calls
// that slot once per row. The truncation tables measure with tenPerUnit() so that results are
// exact. The tests that need real glyphs use DejaVu Sans, and sizeWithWidth() also uses the system
// font.
class tst_KVE_NSStringAdditions_display : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void wrapToLength_data();
    void wrapToLength();
    void truncateStringToMaxCharacters_data();
    void truncateStringToMaxCharacters();
    void truncateString_data();
    void truncateString();
    void truncatePathString_data();
    void truncatePathString();
    void truncateWithRealFont();
    void truncationFollowsTheSteps();
    void drawnWidth_data();
    void drawnWidth();
    void sizeWithWidth();
    void hoverAttributedStringOfSize();
    void missingReceiver();
};

// Qt Test calls this once before the test functions and runs none of them if it fails, so a
// missing font gives one clear message and not a row of wrong widths.
void tst_KVE_NSStringAdditions_display::initTestCase()
{
    // QFont::family() would only repeat the name asked for. QFontInfo tells which family the font
    // matching really picked, and that is another one when DejaVu Sans isn't installed.
    QVERIFY2(QFontInfo(QFont(dejaVuSans)).family() == dejaVuSans,
             "the measurements need DejaVu Sans (fonts-dejavu-core, scripts/install-deps.sh)");
}

void tst_KVE_NSStringAdditions_display::wrapToLength_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<quint64>("length");
    QTest::addColumn<QString>("expected");

    // The first 10 units are "The quick ". The cut falls on the space at index 9, which the line
    // break replaces, and the 9 units left fit.
    QTest::newRow("cut at a space") << u"The quick brown fox"_s << quint64(10) << u"The quick\nbrown fox"_s;
    // With nothing to break at, a line takes length - 1 units, here 3. The last line has 4 because
    // a rest no longer than the length isn't cut.
    QTest::newRow("no break character") << u"abcdefghij"_s << quint64(4) << u"abc\ndef\nghij"_s;
    // A hyphen is a place to break but, unlike a space, stays in the text. The cut goes before
    // index 3, then "-def ghi" (8 units) is cut at its space.
    QTest::newRow("hyphen begins the next line") << u"abc-def ghi"_s << quint64(5) << u"abc\n-def\nghi"_s;
    // The last space within the first 5 units is at index 4. Only that one is dropped, so the
    // spaces at 3 and 5 stay at the line's end and at the next line's start.
    QTest::newRow("one space dropped in a run") << u"abc   def"_s << quint64(5) << u"abc \n def"_s;
    QTest::newRow("short text keeps its line breaks") << u"ab\r\ncd"_s << quint64(6) << u"ab\r\ncd"_s;
    // The 10 units exceed 6, so the text is taken paragraph by paragraph. The CRLF comes out as
    // two LFs, and "cdefgh" is exactly 6 and stays whole.
    QTest::newRow("paragraphs joined by LF") << u"ab\r\ncdefgh"_s << quint64(6) << u"ab\n\ncdefgh"_s;
    QTest::newRow("each paragraph wrapped") << u"aaa bbb\u2029ccc ddd"_s << quint64(4)
                                            << u"aaa\nbbb\nccc\nddd"_s;
    // Breaking at the leading space would give an empty line. The cut goes to index 2 instead,
    // leaving "bcdef", which becomes "bc" and "def".
    QTest::newRow("break at index 0 is not taken") << u" abcdef"_s << quint64(3) << u" a\nbc\ndef"_s;
    QTest::newRow("exactly the length") << u"abcd"_s << quint64(4) << u"abcd"_s;
    // Below 2 no cut can make progress: the receiver comes back.
    QTest::newRow("length 1") << u"abc def"_s << quint64(1) << u"abc def"_s;
    QTest::newRow("length 0") << u"abc def"_s << quint64(0) << u"abc def"_s;
    // A cut never splits a surrogate pair: it moves before the pair, or after
    // it when the line would be left empty.
    QTest::newRow("cuts before pairs") << u"a"_s + grin + grin + grin << quint64(3)
                                       << u"a\n"_s + grin + u"\n"_s + grin + u"\n"_s + grin;
    // A cut at length - 1 = 1 would fall inside the first pair, and moving it back to 0 would make
    // no progress, so the line becomes 2 units long.
    QTest::newRow("cut after a pair that starts the line") << grin + grin << quint64(2) << grin + u"\n"_s + grin;
    // The first cut at 1 falls before the pair. What remains has 3 units, and its cut at 1 would
    // split the pair, so it moves to 2 and "b" is left.
    QTest::newRow("pairs and letters at length 2") << u"a"_s + grin + u"b"_s << quint64(2)
                                                   << u"a\n"_s + grin + u"\nb"_s;
}

void tst_KVE_NSStringAdditions_display::wrapToLength()
{
    QFETCH(QString, receiver);
    QFETCH(quint64, length);
    QFETCH(QString, expected);
    QCOMPARE(S::wrapToLength(receiver, length), expected);
}

void tst_KVE_NSStringAdditions_display::truncateStringToMaxCharacters_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<quint64>("max");
    QTest::addColumn<QString>("expected");

    // The first 6 units are "Hello ", and the space before the ellipsis goes.
    QTest::newRow("trailing space dropped") << u"Hello world"_s << quint64(6) << u"Hello"_s + ellipsis;
    QTest::newRow("zero") << u"Hello world"_s << quint64(0) << ellipsis;
    QTest::newRow("equal to the length") << u"Hello"_s << quint64(5) << u"Hello"_s;
    // The maximum counts the kept text without the ellipsis, so this result has 5 units, as many
    // as the receiver.
    QTest::newRow("one less") << u"Hello"_s << quint64(4) << u"Hell"_s + ellipsis;
    // The 4 units kept are "ab", a tab and a space. The space goes and the trimming stops at the
    // tab.
    QTest::newRow("only spaces are trimmed") << u"ab\t cd"_s << quint64(4) << u"ab\t"_s + ellipsis;
    QTest::newRow("all spaces") << u"     x"_s << quint64(3) << ellipsis;
    QTest::newRow("blank") << u""_s << quint64(0) << u""_s;
    // The pair takes units 2 and 3, so a cut at 3 would split it and moves back to 2. In the next
    // row the cut at 4 falls just behind the pair.
    QTest::newRow("cut before a pair") << u"ab"_s + grin + u"cd"_s << quint64(3) << u"ab"_s + ellipsis;
    QTest::newRow("cut after a pair") << u"ab"_s + grin + u"cd"_s << quint64(4) << u"ab"_s + grin + ellipsis;
    QTest::newRow("nothing before the pair") << grin + u"x"_s << quint64(1) << ellipsis;
}

void tst_KVE_NSStringAdditions_display::truncateStringToMaxCharacters()
{
    QFETCH(QString, receiver);
    QFETCH(quint64, max);
    QFETCH(QString, expected);
    const QString result = S::truncateStringToMaxCharacters(receiver, max);
    QCOMPARE(result, expected);
    // QCOMPARE treats a null and an empty QString as equal, so only this check shows that a blank
    // receiver gives an empty string and not a missing one.
    QVERIFY(!result.isNull());
}

void tst_KVE_NSStringAdditions_display::truncateString_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<bool>("head");
    QTest::addColumn<QString>("expected");

    // Of the 60, the ellipsis takes 10, which leaves room for 5 units.
    QTest::newRow("tail") << u"Hello world"_s << 60.0 << false << u"Hello"_s + ellipsis;
    QTest::newRow("head skips the space at the cut") << u"Hello world"_s << 60.0 << true << ellipsis + u"world"_s;
    // The first 5 units, "ab", a space, LF and a tab, would fit the room of 50, but the whole run
    // of whitespace at the cut goes, so only "ab" is left.
    QTest::newRow("tail skips whitespace at the cut") << u"ab \n\tcdef"_s << 60.0 << false << u"ab"_s + ellipsis;
    // The limit is inclusive: 5 units are exactly 50.
    QTest::newRow("fits") << u"Hello"_s << 50.0 << false << u"Hello"_s;
    QTest::newRow("two units never shortened") << u"ab"_s << 5.0 << false << u"ab"_s;
    // The ellipsis itself is 10 wide, so this result is wider than the 5 asked for.
    QTest::newRow("narrower than the ellipsis") << u"abc"_s << 5.0 << false << ellipsis;
    QTest::newRow("room for one") << u"abc"_s << 20.0 << true << ellipsis + u"c"_s;
    // A surrogate pair goes as a whole, so no half pair is left to draw.
    QTest::newRow("tail keeps pairs whole") << u"ab\U0001F600cd"_s << 40.0 << false << u"ab"_s + ellipsis;
    // The room of 30 would take 3 units, but the third from either end is half of the pair, so 2
    // units are kept.
    QTest::newRow("head keeps pairs whole") << u"ab\U0001F600cd"_s << 40.0 << true << ellipsis + u"cd"_s;
    QTest::newRow("blank") << u""_s << 0.0 << false << u""_s;
}

void tst_KVE_NSStringAdditions_display::truncateString()
{
    QFETCH(QString, receiver);
    QFETCH(qreal, width);
    QFETCH(bool, head);
    QFETCH(QString, expected);
    const S::TextAttributes attributes;
    // tenPerUnit() ignores the attributes, so default ones do.
    QCOMPARE(S::truncateString(receiver, width, attributes, head, tenPerUnit), expected);
}

void tst_KVE_NSStringAdditions_display::truncatePathString_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<QString>("expected");

    // This path has 40 units, so it is 400 wide with tenPerUnit().
    const QString report = u"/Users/ann/Documents/Projects/Report.txt"_s;
    // The result is 190 wide. Keeping "ann" too would give 230, which is within 250, yet the
    // expected form has one folder only: it isn't the longest one that fits.
    QTest::newRow("one folder kept") << report << 250.0 << u"/Users/"_s + ellipsis + u"/Report.txt"_s;
    // The expected form is 130 wide, although the one with "/Users/" would be 190.
    QTest::newRow("root kept") << report << 200.0 << u"/"_s + ellipsis + u"/Report.txt"_s;
    QTest::newRow("last component at 150") << report << 150.0 << u"Report.txt"_s;
    QTest::newRow("last component at 100") << report << 100.0 << u"Report.txt"_s;
    // "Report.txt" alone is 100, more than 60, so it is cut at its tail like any other string: 5
    // units and the ellipsis.
    QTest::newRow("last component cut") << report << 60.0 << u"Repor"_s + ellipsis;
    QTest::newRow("fits") << report << 400.0 << report;
    QTest::newRow("relative, too wide") << u"a/bbbbbb/c"_s << 20.0 << u"c"_s;
    QTest::newRow("relative, last component cut") << u"a/b/cccccc"_s << 40.0 << u"ccc"_s + ellipsis;
    // The collapsed form has 7 units and fills the 70 exactly.
    QTest::newRow("relative, middle collapsed") << u"aa/bbbbbb/cc"_s << 70.0 << u"aa/"_s + ellipsis + u"/cc"_s;
    // Nothing lies between the root and the last component that could be collapsed.
    QTest::newRow("two components: end cut only") << u"/abcdef"_s << 40.0 << u"/ab"_s + ellipsis;
    // A folder path keeps its last named component and its trailing "/".
    const QString folder = u"/Users/ann/Documents/Projects/"_s;
    // The folder path is 300 wide and its collapsed form 180. The trailing "/" counts in the
    // measuring.
    QTest::newRow("folder, middle collapsed") << folder << 200.0 << u"/Users/"_s + ellipsis + u"/Projects/"_s;
    QTest::newRow("folder, last component") << folder << 100.0 << u"Projects/"_s;
    // "Projects/" is 90 wide. Once the component itself has to be cut, its trailing "/" is lost
    // with the tail.
    QTest::newRow("folder, last component cut") << folder << 60.0 << u"Proje"_s + ellipsis;
    QTest::newRow("relative folder") << u"aa/bbbbbb/cc/"_s << 80.0 << u"aa/"_s + ellipsis + u"/cc/"_s;
    QTest::newRow("blank") << u""_s << 0.0 << u""_s;
}

void tst_KVE_NSStringAdditions_display::truncatePathString()
{
    QFETCH(QString, receiver);
    QFETCH(qreal, width);
    QFETCH(QString, expected);
    QCOMPARE(S::truncatePathString(receiver, width, S::TextAttributes(), tenPerUnit), expected);
}

void tst_KVE_NSStringAdditions_display::truncateWithRealFont()
{
    const S::TextAttributes attributes = dejaVu(13);
    const QString text = u"The quick brown fox jumps over the lazy dog"_s;
    const qreal full = S::drawnWidth(text, attributes);
    QVERIFY(full > 0);

    const qreal limit = full / 2;
    const QString tail = S::truncateString(text, limit, attributes);
    QVERIFY(tail.endsWith(ellipsis));
    // Without the ellipsis the result must be an unchanged start of the text.
    QVERIFY(text.startsWith(tail.chopped(1)));
    QVERIFY(S::drawnWidth(tail, attributes) <= limit);
    // At exactly its own width the text must come back whole, without an ellipsis.
    QCOMPARE(S::truncateString(text, full, attributes), text);

    // Lines are drawn one below the other: two short lines fit where one does.
    const QString twoLines = u"short\nshort"_s;
    QCOMPARE(S::truncateString(twoLines, S::drawnWidth(u"short"_s, attributes) + 1, attributes), twoLines);

    const QString path = u"/usr/share/doc/corvane-skype-monitor/examples/README"_s;
    // At 60% of its width the path must be shortened. The checks accept any shortened form with an
    // ellipsis, because real glyph widths decide which one fits.
    const qreal pathLimit = S::drawnWidth(path, attributes) * 0.6;
    const QString shortened = S::truncatePathString(path, pathLimit, attributes);
    QVERIFY(shortened.contains(ellipsis));
    QVERIFY(S::drawnWidth(shortened, attributes) <= pathLimit);
}

// The cut is found by bisection, yet it is the one the steps reach, with a
// real font, whitespace runs and pairs at the cut; and a long text costs
// about log2(length) measurements, not one per character. Where shaping makes
// a shorter piece wider (Arabic joins letters), the cut still fits.
void tst_KVE_NSStringAdditions_display::truncationFollowsTheSteps()
{
    const S::TextAttributes attributes = dejaVu(13);
    const QStringList texts{
        u"The quick brown fox jumps over the lazy dog"_s,
        u"ab  \t\ncd \u00A0 ef\u2003gh   ij"_s,
        grin + u" x "_s + grin + grin + u"y"_s + grin + u"  z"_s + grin,
        u"WWW iii ... e\u0301e\u0301 \u00C5\u030A"_s,
        u"one\ntwo lines\nthree"_s,
    };
    for (const QString &text : texts) {
        const qreal full = S::drawnWidth(text, attributes);
        // The widths start below that of the ellipsis. Since the step of 7 is smaller than the 10
        // added, the last one is past the full width, so the uncut case is covered too.
        for (qreal width = 0; width <= full + 10; width += 7) {
            for (const bool head : {false, true}) {
                QCOMPARE(S::truncateString(text, width, attributes, head),
                         truncatedStepByStep(text, width, attributes, head));
            }
        }
    }
    const QString arabic = u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643 \u0641\u064A \u0627\u0644\u0628\u064A\u062A"_s;
    // This is the ellipsis's width negated, so width + room below is what the ellipsis leaves for
    // the text.
    const qreal room = -S::drawnWidth(ellipsis, attributes);
    for (qreal width = 0; width <= S::drawnWidth(arabic, attributes); width += 3) {
        // The Arabic text isn't compared with the step-by-step result: widths don't grow evenly
        // with length there, so the two searches may stop at different cuts that both fit.
        const QString kept = S::truncateString(arabic, width, attributes).chopped(1);
        QVERIFY(arabic.startsWith(kept));
        QVERIFY(kept.isEmpty() || S::drawnWidth(kept, attributes) <= width + room);
    }

    QString prose;
    // The fixed seed gives the same text, and so the same number of measurements, on each run.
    QRandomGenerator random(7);
    // Each round adds one letter repeated 1 to 8 times and a space, so the text ends with 8000 to
    // 8008 units.
    while (prose.size() < 8000)
        prose += QString(1 + int(random.bounded(8)), QChar(u'a' + random.bounded(26))) + u' ';
    int measurements = 0;
    const S::WidthMeasurer counting = [&measurements](const QString &s, const S::TextAttributes &a) {
        ++measurements;
        return S::drawnWidth(s, a);
    };
    const QString fitted = S::truncateString(prose, 200, attributes, false, counting);
    // The reference walks from 20 characters past the cut: below that point
    // its steps are those from the whole text, and it needs far fewer.
    QCOMPARE(fitted, truncatedStepByStep(prose.left(fitted.size() + 20), 200, attributes, false));
    // The base-2 logarithm of about 8000 is just under 13, so the bound is 2 + 2 * 13 = 28
    // measurements.
    const int bound = 2 + 2 * int(std::ceil(std::log2(prose.size())));
    QVERIFY2(measurements <= bound, qPrintable(QString::number(measurements)));
}

void tst_KVE_NSStringAdditions_display::drawnWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("width"); // in DejaVu Sans's units

    QTest::newRow("one line") << u"short"_s << advanceOfShort;
    // The space has an advance of its own, 651, which makes 2521.
    QTest::newRow("with a space") << u"s t"_s << qreal(1067 + 651 + 803);
    QTest::newRow("ellipsis") << ellipsis << qreal(2048);
    QTest::newRow("widest of several lines") << u"sh\nshort\no"_s << advanceOfShort;
    QTest::newRow("every line break") << u"s\r\nshort\u2029h\u0085o\u2028r\u000Bt\u000C"_s << advanceOfShort;
    QTest::newRow("empty lines") << u"\n\nshort\n"_s << advanceOfShort;
    QTest::newRow("empty") << u""_s << qreal(0);
}

// Against the advances in the font file, not against Qt's own figure.
void tst_KVE_NSStringAdditions_display::drawnWidth()
{
    QFETCH(QString, text);
    QFETCH(qreal, width);
    // QCOMPARE compares qreal values with a small tolerance, so rounding in the layout doesn't
    // fail a row.
    QCOMPARE(S::drawnWidth(text, dejaVuInFontUnits()), width);
}

void tst_KVE_NSStringAdditions_display::sizeWithWidth()
{
    // The system font differs between machines, so heights are compared with each other and not
    // with fixed numbers.
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFontMetricsF metrics(font);
    const QString oneLine = u"word"_s;
    const QSizeF single = S::sizeWithWidth(oneLine, 1000, font);
    // The width asked for, not the used width.
    QCOMPARE(single.width(), 1000.0);
    QVERIFY(single.height() > 0);

    const QString text = u"several words that will not fit on one narrow line"_s;
    // The text has 50 characters and a line has room for about 13, so at least three lines are
    // needed.
    const qreal narrow = metrics.horizontalAdvance(u"several words"_s) + 1;
    const QSizeF wrapped = S::sizeWithWidth(text, narrow, font);
    QCOMPARE(wrapped.width(), narrow);
    QVERIFY(wrapped.height() >= 3 * single.height());
    QCOMPARE(S::sizeWithWidth(text, 100000, font).height(), single.height());

    // A word wider than the width breaks inside, as the platform breaks it:
    // twenty "m" (about 250 units at 13 pixels) on lines of 60 take five lines
    // of four.
    const QFont dejaVuFont = dejaVu(13).font;
    const QString m4 = u"mmmm"_s;
    // These two checks establish what the example rests on: four "m" fit in 60 and a fifth
    // doesn't.
    QVERIFY(QFontMetricsF(dejaVuFont).horizontalAdvance(m4) <= 60);
    QVERIFY(QFontMetricsF(dejaVuFont).horizontalAdvance(m4 + u'm') > 60);
    // Five lines separated by LF, at a width that forces no wrapping, give the height that the
    // wrapped text must reach.
    const qreal fiveLines = S::sizeWithWidth(QStringList(5, m4).join(u'\n'), 1000, dejaVuFont).height();
    QCOMPARE(S::sizeWithWidth(m4.repeated(5), 60, dejaVuFont).height(), fiveLines);
}

void tst_KVE_NSStringAdditions_display::hoverAttributedStringOfSize()
{
    const S::AttributedString hover = S::hoverAttributedStringOfSize(u"Label"_s, 13);
    QCOMPARE(hover.string, u"Label"_s);
    QVERIFY(hover.attributes.font.bold());
    // The size is taken in points here, while dejaVu() sets pixels.
    QCOMPARE(hover.attributes.font.pointSizeF(), 13.0);
    QCOMPARE(hover.attributes.font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    QCOMPARE(hover.attributes.foregroundColor, QColor(Qt::white));
    QCOMPARE(hover.attributes.alignment, Qt::AlignHCenter);
    // The platform's word wrapping breaks inside words wider than the line.
    QCOMPARE(hover.attributes.wrapMode, QTextOption::WrapAtWordBoundaryOrAnywhere);
    QVERIFY(hover.attributes.shadow.has_value());
    // Below the text: Qt's y axis points down, the platform's (offset -1) up.
    QCOMPARE(hover.attributes.shadow->offset, QPointF(0, 1.0));
    QCOMPARE(hover.attributes.shadow->blurRadius, 3.0);
    QCOMPARE(hover.attributes.shadow->color, QColor(Qt::black));

    // Not positive: the system size, as the platform's bold system font does.
    const S::AttributedString systemSize = S::hoverAttributedStringOfSize(u"Label"_s, 0);
    QCOMPARE(systemSize.attributes.font.pointSizeF(),
             QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF());
}

void tst_KVE_NSStringAdditions_display::missingReceiver()
{
    // A default-constructed QString is null and stands for a missing receiver. It must come back
    // as null, which QCOMPARE can't tell from empty, hence isNull().
    const QString missing;
    QVERIFY(S::wrapToLength(missing, 5).isNull());
    QVERIFY(S::truncateStringToMaxCharacters(missing, 0).isNull());
    QVERIFY(S::truncateString(missing, 0, S::TextAttributes(), true, tenPerUnit).isNull());
    QVERIFY(S::truncatePathString(missing, 0, S::TextAttributes(), tenPerUnit).isNull());
    // The width asked for is not echoed here, unlike for a receiver that exists: both sides are 0.
    QCOMPARE(S::sizeWithWidth(missing, 50, QFont()), QSizeF(0, 0));
    QVERIFY(S::hoverAttributedStringOfSize(missing, 12).string.isNull());
}

// Fonts and their metrics need a QGuiApplication, which the guiless variant of this macro wouldn't
// create.
QTEST_MAIN(tst_KVE_NSStringAdditions_display)
#include "tst_KVE_NSStringAdditions_display.moc"
