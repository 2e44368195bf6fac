// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"

#include <QRandomGenerator>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;

using OptionalString = std::optional<QString>;
// Test data is stored through Qt's meta-type system, so the type must be declared before
// addColumn() and QFETCH can carry it.
Q_DECLARE_METATYPE(OptionalString)

class tst_KVE_NSStringAdditions_hex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convertToHex_data();
    void convertToHex();
    void convertFromHex_data();
    void convertFromHex();
    void convertToBase64_data();
    void convertToBase64();
    void convertFromBase64_data();
    void convertFromBase64();
    void roundTrips();
    void missingReceiver();
};

void tst_KVE_NSStringAdditions_hex::convertToHex_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ascii") << u"Hi"_s << u"4869"_s;
    QTest::newRow("latin-1") << u"\u00E9"_s << u"E9"_s;
    // Each unit takes at least two digits and as many more as it needs. The text can't be split
    // back into units once one is above U+00FF, as convertFromHex() reads pairs.
    QTest::newRow("three digits") << u"\u0101"_s << u"101"_s;
    QTest::newRow("four digits") << u"\u20AC"_s << u"20AC"_s;
    QTest::newRow("surrogate pair as two units") << QString::fromUcs4(U"\U0001F600") << u"D83DDE00"_s;
    // The value 0 is padded to two digits like any other small one.
    QTest::newRow("NUL") << QString(QChar(0)) << u"00"_s;
    QTest::newRow("empty") << u""_s << u""_s;
}

void tst_KVE_NSStringAdditions_hex::convertToHex()
{
    QFETCH(QString, receiver);
    QFETCH(QString, expected);
    const QString actual = S::convertToHex(receiver);
    QCOMPARE(actual, expected);
    // An empty receiver must give an empty string, not a null one, and the comparison above
    // accepts both.
    QVERIFY(!actual.isNull());
}

void tst_KVE_NSStringAdditions_hex::convertFromHex_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("expected");

    QTest::newRow("mixed case") << u"6a6B"_s << u"jk"_s;
    // "48" gives H and the 6 has no partner.
    QTest::newRow("odd last ignored") << u"486"_s << u"H"_s;
    QTest::newRow("one character") << u"4"_s << u""_s;
    QTest::newRow("empty") << u""_s << u""_s;
    // The space is skipped and the 9 read alone, which gives U+0009.
    QTest::newRow("leading whitespace in pair") << u" 9"_s << u"\t"_s;
    // The pair "0x" reads as 0 and adds a NUL, so the prefix isn't skipped. "41" then gives A.
    QTest::newRow("0x prefix alone") << u"0x41"_s << (QString(QChar(0)) + u"A"_s);
    // Reading stops at the g, and the digit before it counts as 4, not as 0x40.
    QTest::newRow("second character not hex") << u"4g"_s << u"\u0004"_s;
    QTest::newRow("pair without a number adds nothing") << u"41zz42"_s << u"AB"_s;
    QTest::newRow("first pair without a number") << u"zz41"_s << u"A"_s;
    QTest::newRow("high byte as latin-1") << u"E9FF"_s << u"\u00E9\u00FF"_s;
}

void tst_KVE_NSStringAdditions_hex::convertFromHex()
{
    QFETCH(QString, receiver);
    QFETCH(QString, expected);
    const QString actual = S::convertFromHex(receiver);
    QCOMPARE(actual, expected);
    QVERIFY(!actual.isNull());
}

void tst_KVE_NSStringAdditions_hex::convertToBase64_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << u""_s << u""_s;
    QTest::newRow("f") << u"f"_s << u"Zg=="_s;
    QTest::newRow("fo") << u"fo"_s << u"Zm8="_s;
    QTest::newRow("foo") << u"foo"_s << u"Zm9v"_s;
    QTest::newRow("foobar") << u"foobar"_s << u"Zm9vYmFy"_s;
    // The character is encoded first as the UTF-8 bytes C3 A9, and two bytes need one pad.
    QTest::newRow("UTF-8") << u"\u00E9"_s << u"w6k="_s;
    // 60 bytes make 80 characters, more than the 76 at which MIME encoders break a line.
    QTest::newRow("no line breaks") << QString(60, u'a') << QString(u"YWFh"_s.repeated(20));
    // A lone surrogate has no UTF-8 form. The whole result is then empty, without even the bytes
    // of the "a" before it.
    QTest::newRow("lone surrogate gives no bytes") << (u"a"_s + QChar(0xD800)) << u""_s;
}

void tst_KVE_NSStringAdditions_hex::convertToBase64()
{
    QFETCH(QString, receiver);
    QFETCH(QString, expected);
    const QString actual = S::convertToBase64(receiver);
    QCOMPARE(actual, expected);
    QVERIFY(!actual.isNull());
}

void tst_KVE_NSStringAdditions_hex::convertFromBase64_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<OptionalString>("expected");

    QTest::newRow("foobar") << u"Zm9vYmFy"_s << OptionalString(u"foobar"_s);
    QTest::newRow("f") << u"Zg=="_s << OptionalString(u"f"_s);
    QTest::newRow("UTF-8") << u"w6k="_s << OptionalString(u"\u00E9"_s);
    // A length that isn't a multiple of 4 returns the receiver as it is, although "Zg" could be
    // decoded to "f".
    QTest::newRow("length 2 unchanged") << u"Zg"_s << OptionalString(u"Zg"_s);
    QTest::newRow("length 3 unchanged") << u"Zg="_s << OptionalString(u"Zg="_s);
    QTest::newRow("many pads") << u"Zg======"_s << OptionalString(u"f"_s);
    // This decodes to the single byte FF, which never occurs in UTF-8, so there is no value at
    // all.
    QTest::newRow("not UTF-8") << u"/w=="_s << OptionalString();
    QTest::newRow("empty") << u""_s << OptionalString(u""_s);
    // The R carries 6 bits, too few for a byte, and is dropped.
    QTest::newRow("last group of one") << u"QUJDR==="_s << OptionalString(u"ABC"_s);
    // The line break counts and decodes as zero bits; skipping it would give "foo" alone.
    QTest::newRow("line break decodes as zero") << u"Zm9v\nA=="_s << OptionalString(u"foo\u0000"_s);
    // The line break makes 9 characters, not a multiple of 4, so nothing is decoded.
    QTest::newRow("line break makes length odd") << u"Zm9v\nYmFy"_s << OptionalString(u"Zm9v\nYmFy"_s);
    QTest::newRow("all pads") << u"===="_s << OptionalString(u""_s);
    // Two UTF-8 bytes: the length counts bytes, not characters.
    QTest::newRow("non-ASCII counts as bytes") << u"\u00E9AA"_s << OptionalString(u"\u0000\u0000\u0000"_s);
    QTest::newRow("lone surrogate unchanged") << (u"Zm9"_s + QChar(0xD800)) << OptionalString(u"Zm9"_s + QChar(0xD800));
}

void tst_KVE_NSStringAdditions_hex::convertFromBase64()
{
    QFETCH(QString, receiver);
    QFETCH(OptionalString, expected);
    const OptionalString actual = S::convertFromBase64(receiver);
    // This is compared first because reading an empty optional below would be undefined.
    QCOMPARE(actual.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(*actual, *expected);
        QVERIFY(!actual->isNull());
    }
}

void tst_KVE_NSStringAdditions_hex::roundTrips()
{
    QRandomGenerator random(4711);
    for (int round = 0; round < 2000; ++round) {
        const int length = random.bounded(20);
        // The strings start empty and not null: at length 0 a null one would count as a missing
        // receiver, and convertFromBase64() would give no value.
        QString latin1 = u""_s;
        QString unicode = u""_s;
        for (int i = 0; i < length; ++i) {
            // The hex round trip holds up to U+00FF only, where each unit takes exactly two
            // digits.
            latin1 += QChar(char16_t(random.bounded(0x100)));
            // Any scalar value but surrogates, BMP and beyond.
            char32_t c = char32_t(random.bounded(0x110000));
            // One lone surrogate would make the whole Base64 result empty.
            if (c >= 0xD800 && c <= 0xDFFF)
                c = U'x';
            unicode += QString::fromUcs4(&c, 1);
        }
        QCOMPARE(S::convertFromHex(S::convertToHex(latin1)), latin1);
        const QString base64 = S::convertToBase64(unicode);
        // Qt's own encoder serves as an independent reference, so two errors that cancel out in
        // the round trip still show up.
        QCOMPARE(base64, QString::fromLatin1(unicode.toUtf8().toBase64()));
        QCOMPARE(S::convertFromBase64(base64).value_or(u"<none>"_s), unicode);
    }
}

void tst_KVE_NSStringAdditions_hex::missingReceiver()
{
    QVERIFY(S::convertToHex(QString()).isNull());
    QVERIFY(S::convertFromHex(QString()).isNull());
    QVERIFY(S::convertToBase64(QString()).isNull());
    // A missing receiver has no value, while the "empty" row above expects an empty string.
    QVERIFY(!S::convertFromBase64(QString()));
}

QTEST_GUILESS_MAIN(tst_KVE_NSStringAdditions_hex)
#include "tst_KVE_NSStringAdditions_hex.moc"
