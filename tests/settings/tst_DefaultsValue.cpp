// SPDX-License-Identifier: MIT
#include "DefaultsValue.h"

#include <QDateTime>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// Checks how DefaultsValue turns a QVariant into a bool, a qint64, a double and a float. The work
// is table-driven: a slot ending in _data fills rows, and Qt Test then runs the slot of the same
// name once for each row. The first pair compares the four conversions of one value side by side,
// the second looks only at integers at and beyond the 64-bit limits.
class tst_DefaultsValue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversions_data();
    void conversions();
    void integersSaturate_data();
    void integersSaturate();
};

static constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
static constexpr qint64 int64Min = std::numeric_limits<qint64>::min();

void tst_DefaultsValue::conversions_data()
{
    // Column names and types must match the QFETCH calls in conversions(), and each row streams
    // its values in this order.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("boolValue");
    QTest::addColumn<qint64>("integerValue");
    QTest::addColumn<double>("doubleValue");

    // Strings, read the way text is read as a number.
    QTest::newRow("empty string") << QVariant(u""_s) << false << qint64(0) << 0.0;
    // A word can be true as a bool and still be 0 as a number, since it has no digits to read.
    QTest::newRow("YES") << QVariant(u"YES"_s) << true << qint64(0) << 0.0;
    QTest::newRow("yes lower case") << QVariant(u"yes"_s) << true << qint64(0) << 0.0;
    QTest::newRow("true") << QVariant(u"true"_s) << true << qint64(0) << 0.0;
    QTest::newRow("True") << QVariant(u"True"_s) << true << qint64(0) << 0.0;
    QTest::newRow("NO") << QVariant(u"NO"_s) << false << qint64(0) << 0.0;
    QTest::newRow("false") << QVariant(u"false"_s) << false << qint64(0) << 0.0;
    // The bool reading passes over the zero and stops at x before it meets a digit from 1 to 9.
    QTest::newRow("0x1 stops at x") << QVariant(u"0x1"_s) << false << qint64(0) << 0.0;
    QTest::newRow("space then 2") << QVariant(u" 2"_s) << true << qint64(2) << 2.0;
    QTest::newRow("tab and no-break space skipped") << QVariant(u"\t\u00a07"_s) << true << qint64(7) << 7.0;
    QTest::newRow("newline is not white space here") << QVariant(u"\n5"_s) << false << qint64(0) << 0.0;
    QTest::newRow("leading zeros then 1") << QVariant(u"0001"_s) << true << qint64(1) << 1.0;
    QTest::newRow("only zeros") << QVariant(u"000"_s) << false << qint64(0) << 0.0;
    QTest::newRow("signed zeros then 5") << QVariant(u"-005"_s) << true << qint64(-5) << -5.0;
    QTest::newRow("plus sign") << QVariant(u"+12"_s) << true << qint64(12) << 12.0;
    QTest::newRow("two signs") << QVariant(u"+-1"_s) << false << qint64(0) << 0.0;
    QTest::newRow("space after sign") << QVariant(u"- 1"_s) << false << qint64(0) << 0.0;
    QTest::newRow("digits then text") << QVariant(u"42abc"_s) << true << qint64(42) << 42.0;
    QTest::newRow("decimal fraction") << QVariant(u"3.75"_s) << true << qint64(3) << 3.75;
    // The bool reading of text stops at the point, so 0.5 is false although the double is not
    // zero. The real 0.25 further down is true.
    QTest::newRow("fraction below one") << QVariant(u"0.5"_s) << false << qint64(0) << 0.5;
    QTest::newRow("no integer part") << QVariant(u".5"_s) << false << qint64(0) << 0.5;
    QTest::newRow("comma is no decimal point") << QVariant(u"1,5"_s) << true << qint64(1) << 1.0;
    // The integer reading stops at the point and gives 1, while the double reading takes the
    // exponent too: 1.5 times 1000 is 1500.
    QTest::newRow("exponent") << QVariant(u"1.5e3"_s) << true << qint64(1) << 1500.0;
    QTest::newRow("exponent without digits") << QVariant(u"2e"_s) << true << qint64(2) << 2.0;
    // The integer stops at E and gives -25; the double applies the exponent, -25 / 10 = -2.5, and
    // both ignore the x.
    QTest::newRow("negative exponent") << QVariant(u"-25E-1x"_s) << true << qint64(-25) << -2.5;
    QTest::newRow("overflow gives infinity")
        << QVariant(u"1e999"_s) << true << qint64(1) << std::numeric_limits<double>::infinity();
    QTest::newRow("hexadecimal is not read") << QVariant(u"0x10"_s) << false << qint64(0) << 0.0;
    QTest::newRow("inf is not a number") << QVariant(u"inf"_s) << false << qint64(0) << 0.0;
    QTest::newRow("nan is not a number") << QVariant(u"nan"_s) << false << qint64(0) << 0.0;
    QTest::newRow("Arabic-Indic digits are not read") << QVariant(u"\u0663"_s) << false << qint64(0) << 0.0;
    QTest::newRow("letters") << QVariant(u"abc"_s) << false << qint64(0) << 0.0;

    // Numbers.
    QTest::newRow("integer 42") << QVariant(qint64(42)) << true << qint64(42) << 42.0;
    QTest::newRow("integer 0") << QVariant(qint64(0)) << false << qint64(0) << 0.0;
    QTest::newRow("negative integer") << QVariant(qint64(-3)) << true << qint64(-3) << -3.0;
    QTest::newRow("bool true") << QVariant(true) << true << qint64(1) << 1.0;
    QTest::newRow("bool false") << QVariant(false) << false << qint64(0) << 0.0;
    QTest::newRow("real truncates toward zero") << QVariant(-2.9) << true << qint64(-2) << -2.9;
    QTest::newRow("real below one is YES") << QVariant(0.25) << true << qint64(0) << 0.25;
    // The value lies above 2^63 - 1, so the integer is held at the maximum instead of wrapping to
    // a negative number. The double keeps the magnitude, rounded.
    QTest::newRow("unsigned above int64")
        << QVariant(quint64(0xdeadbeeffacecafeULL)) << true << int64Max << double(0xdeadbeeffacecafeULL);

    // Neither number nor string.
    QTest::newRow("missing") << QVariant() << false << qint64(0) << 0.0;
    QTest::newRow("date") << QVariant(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)) << false << qint64(0) << 0.0;
    QTest::newRow("list") << QVariant(QVariantList { qint64(1) }) << false << qint64(0) << 0.0;
    // Bytes are not treated as text, so the character 1 in them does not count as a number.
    QTest::newRow("data") << QVariant(QByteArray("1")) << false << qint64(0) << 0.0;
}

void tst_DefaultsValue::conversions()
{
    QFETCH(QVariant, value);
    QFETCH(bool, boolValue);
    QFETCH(qint64, integerValue);
    QFETCH(double, doubleValue);

    QCOMPARE(DefaultsValue::boolValue(value), boolValue);
    QCOMPARE(DefaultsValue::integerValue(value), integerValue);
    QCOMPARE(DefaultsValue::doubleValue(value), doubleValue);
    // No column of its own is needed: the float must equal the expected double narrowed to single
    // precision, and infinity stays infinity.
    QCOMPARE(DefaultsValue::floatValue(value), float(doubleValue));
}

void tst_DefaultsValue::integersSaturate_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("int64 max as text") << QVariant(u"9223372036854775807"_s) << int64Max;
    // Wrapping arithmetic would turn this into the minimum; the expected result stays at the
    // maximum.
    QTest::newRow("one past max") << QVariant(u"9223372036854775808"_s) << int64Max;
    QTest::newRow("far past max") << QVariant(u"99999999999999999999999"_s) << int64Max;
    QTest::newRow("int64 min as text") << QVariant(u"-9223372036854775808"_s) << int64Min;
    QTest::newRow("one past min") << QVariant(u"-9223372036854775809"_s) << int64Min;
    // Saturation must not disturb the parsing: the digits run past the limit and the trailing x is
    // still ignored.
    QTest::newRow("far past min then text") << QVariant(u"-123456789012345678901x"_s) << int64Min;
    QTest::newRow("huge real") << QVariant(1e300) << int64Max;
    QTest::newRow("huge negative real") << QVariant(-1e300) << int64Min;
    // A double cannot hold 2^63 - 1, which rounds up to 2^63. A check for "greater than
    // double(max)" would therefore let this very value through to an overflowing cast.
    QTest::newRow("2^63 as real") << QVariant(9223372036854775808.0) << int64Max;
    // NaN is neither above nor below a limit, so it needs a case of its own and gives 0.
    QTest::newRow("NaN") << QVariant(std::nan("")) << qint64(0);
}

void tst_DefaultsValue::integersSaturate()
{
    QFETCH(QVariant, value);
    QFETCH(qint64, expected);
    QCOMPARE(DefaultsValue::integerValue(value), expected);
}

QTEST_GUILESS_MAIN(tst_DefaultsValue)
#include "tst_DefaultsValue.moc"
