// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTest>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;

namespace {

// Every unit, the ellipsis included, 10 units wide.
qreal tenPerUnit(const QString &s, const S::TextAttributes &)
{
    return 10.0 * s.size();
}

const QString ellipsis = QString(QChar(0x2026));

} // namespace

class tst_KVE_NSStringAdditions_display : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wrapToLength_data();
    void wrapToLength();
    void truncateStringToMaxCharacters_data();
    void truncateStringToMaxCharacters();
    void truncateString_data();
    void truncateString();
    void truncatePathString_data();
    void truncatePathString();
    void truncateWithRealFont();
    void sizeWithWidth();
    void hoverAttributedStringOfSize();
    void missingReceiver();
};

void tst_KVE_NSStringAdditions_display::wrapToLength_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<quint64>("length");
    QTest::addColumn<QString>("expected");

    QTest::newRow("cut at a space") << u"The quick brown fox"_s << quint64(10) << u"The quick\nbrown fox"_s;
    QTest::newRow("no break character") << u"abcdefghij"_s << quint64(4) << u"abc\ndef\nghij"_s;
    QTest::newRow("hyphen begins the next line") << u"abc-def ghi"_s << quint64(5) << u"abc\n-def\nghi"_s;
    QTest::newRow("one space dropped in a run") << u"abc   def"_s << quint64(5) << u"abc \n def"_s;
    QTest::newRow("short text keeps its line breaks") << u"ab\r\ncd"_s << quint64(6) << u"ab\r\ncd"_s;
    QTest::newRow("paragraphs joined by LF") << u"ab\r\ncdefgh"_s << quint64(6) << u"ab\n\ncdefgh"_s;
    QTest::newRow("each paragraph wrapped") << u"aaa bbb\u2029ccc ddd"_s << quint64(4)
                                            << u"aaa\nbbb\nccc\nddd"_s;
    QTest::newRow("break at index 0 is not taken") << u" abcdef"_s << quint64(3) << u" a\nbc\ndef"_s;
    QTest::newRow("exactly the length") << u"abcd"_s << quint64(4) << u"abcd"_s;
    // Below 2 no cut can make progress: the receiver comes back.
    QTest::newRow("length 1") << u"abc def"_s << quint64(1) << u"abc def"_s;
    QTest::newRow("length 0") << u"abc def"_s << quint64(0) << u"abc def"_s;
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

    QTest::newRow("trailing space dropped") << u"Hello world"_s << quint64(6) << u"Hello"_s + ellipsis;
    QTest::newRow("zero") << u"Hello world"_s << quint64(0) << ellipsis;
    QTest::newRow("equal to the length") << u"Hello"_s << quint64(5) << u"Hello"_s;
    QTest::newRow("one less") << u"Hello"_s << quint64(4) << u"Hell"_s + ellipsis;
    QTest::newRow("only spaces are trimmed") << u"ab\t cd"_s << quint64(4) << u"ab\t"_s + ellipsis;
    QTest::newRow("all spaces") << u"     x"_s << quint64(3) << ellipsis;
    QTest::newRow("blank") << u""_s << quint64(0) << u""_s;
}

void tst_KVE_NSStringAdditions_display::truncateStringToMaxCharacters()
{
    QFETCH(QString, receiver);
    QFETCH(quint64, max);
    QFETCH(QString, expected);
    const QString result = S::truncateStringToMaxCharacters(receiver, max);
    QCOMPARE(result, expected);
    QVERIFY(!result.isNull());
}

void tst_KVE_NSStringAdditions_display::truncateString_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<bool>("head");
    QTest::addColumn<QString>("expected");

    QTest::newRow("tail") << u"Hello world"_s << 60.0 << false << u"Hello"_s + ellipsis;
    QTest::newRow("head skips the space at the cut") << u"Hello world"_s << 60.0 << true << ellipsis + u"world"_s;
    QTest::newRow("tail skips whitespace at the cut") << u"ab \n\tcdef"_s << 60.0 << false << u"ab"_s + ellipsis;
    QTest::newRow("fits") << u"Hello"_s << 50.0 << false << u"Hello"_s;
    QTest::newRow("two units never shortened") << u"ab"_s << 5.0 << false << u"ab"_s;
    QTest::newRow("narrower than the ellipsis") << u"abc"_s << 5.0 << false << ellipsis;
    QTest::newRow("room for one") << u"abc"_s << 20.0 << true << ellipsis + u"c"_s;
    // A surrogate pair goes as a whole, so no half pair is left to draw.
    QTest::newRow("tail keeps pairs whole") << u"ab\U0001F600cd"_s << 40.0 << false << u"ab"_s + ellipsis;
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
    QCOMPARE(S::truncateString(receiver, width, attributes, head, tenPerUnit), expected);
}

void tst_KVE_NSStringAdditions_display::truncatePathString_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<QString>("expected");

    const QString report = u"/Users/ann/Documents/Projects/Report.txt"_s;
    QTest::newRow("one folder kept") << report << 250.0 << u"/Users/"_s + ellipsis + u"/Report.txt"_s;
    QTest::newRow("root kept") << report << 200.0 << u"/"_s + ellipsis + u"/Report.txt"_s;
    QTest::newRow("last component at 150") << report << 150.0 << u"Report.txt"_s;
    QTest::newRow("last component at 100") << report << 100.0 << u"Report.txt"_s;
    QTest::newRow("last component cut") << report << 60.0 << u"Repor"_s + ellipsis;
    QTest::newRow("fits") << report << 400.0 << report;
    QTest::newRow("relative, too wide") << u"a/bbbbbb/c"_s << 20.0 << u"c"_s;
    QTest::newRow("relative, last component cut") << u"a/b/cccccc"_s << 40.0 << u"ccc"_s + ellipsis;
    QTest::newRow("relative, middle collapsed") << u"aa/bbbbbb/cc"_s << 70.0 << u"aa/"_s + ellipsis + u"/cc"_s;
    QTest::newRow("two components: end cut only") << u"/abcdef"_s << 40.0 << u"/ab"_s + ellipsis;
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
    S::TextAttributes attributes;
    attributes.font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QString text = u"The quick brown fox jumps over the lazy dog"_s;
    const qreal full = S::drawnWidth(text, attributes);
    QVERIFY(full > 0);
    QCOMPARE(S::drawnWidth(text, attributes), QFontMetricsF(attributes.font).horizontalAdvance(text));

    const qreal limit = full / 2;
    const QString tail = S::truncateString(text, limit, attributes);
    QVERIFY(tail.endsWith(ellipsis));
    QVERIFY(text.startsWith(tail.chopped(1)));
    QVERIFY(S::drawnWidth(tail, attributes) <= limit);
    QCOMPARE(S::truncateString(text, full, attributes), text);

    const QString path = u"/usr/share/doc/corvane-skype-monitor/examples/README"_s;
    const qreal pathLimit = S::drawnWidth(path, attributes) * 0.6;
    const QString shortened = S::truncatePathString(path, pathLimit, attributes);
    QVERIFY(shortened.contains(ellipsis));
    QVERIFY(S::drawnWidth(shortened, attributes) <= pathLimit);
}

void tst_KVE_NSStringAdditions_display::sizeWithWidth()
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFontMetricsF metrics(font);
    const QString oneLine = u"word"_s;
    const QSizeF single = S::sizeWithWidth(oneLine, 1000, font);
    // The width asked for, not the used width.
    QCOMPARE(single.width(), 1000.0);
    QVERIFY(single.height() > 0);

    const QString text = u"several words that will not fit on one narrow line"_s;
    const qreal narrow = metrics.horizontalAdvance(u"several words"_s) + 1;
    const QSizeF wrapped = S::sizeWithWidth(text, narrow, font);
    QCOMPARE(wrapped.width(), narrow);
    QVERIFY(wrapped.height() >= 3 * single.height());
    QCOMPARE(S::sizeWithWidth(text, 100000, font).height(), single.height());
}

void tst_KVE_NSStringAdditions_display::hoverAttributedStringOfSize()
{
    const S::AttributedString hover = S::hoverAttributedStringOfSize(u"Label"_s, 13);
    QCOMPARE(hover.string, u"Label"_s);
    QVERIFY(hover.attributes.font.bold());
    QCOMPARE(hover.attributes.font.pointSizeF(), 13.0);
    QCOMPARE(hover.attributes.font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    QCOMPARE(hover.attributes.foregroundColor, QColor(Qt::white));
    QCOMPARE(hover.attributes.alignment, Qt::AlignHCenter);
    QCOMPARE(hover.attributes.wrapMode, QTextOption::WordWrap);
    QVERIFY(hover.attributes.shadow.has_value());
    QCOMPARE(hover.attributes.shadow->offset, QPointF(0, -1.0));
    QCOMPARE(hover.attributes.shadow->blurRadius, 3.0);
    QCOMPARE(hover.attributes.shadow->color, QColor(Qt::black));

    // Not positive: the system size, as the platform's bold system font does.
    const S::AttributedString systemSize = S::hoverAttributedStringOfSize(u"Label"_s, 0);
    QCOMPARE(systemSize.attributes.font.pointSizeF(),
             QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF());
}

void tst_KVE_NSStringAdditions_display::missingReceiver()
{
    const QString missing;
    QVERIFY(S::wrapToLength(missing, 5).isNull());
    QVERIFY(S::truncateStringToMaxCharacters(missing, 0).isNull());
    QVERIFY(S::truncateString(missing, 0, S::TextAttributes(), true, tenPerUnit).isNull());
    QVERIFY(S::truncatePathString(missing, 0, S::TextAttributes(), tenPerUnit).isNull());
    QCOMPARE(S::sizeWithWidth(missing, 50, QFont()), QSizeF(0, 0));
    QVERIFY(S::hoverAttributedStringOfSize(missing, 12).string.isNull());
}

QTEST_MAIN(tst_KVE_NSStringAdditions_display)
#include "tst_KVE_NSStringAdditions_display.moc"
