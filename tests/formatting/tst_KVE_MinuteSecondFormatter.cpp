// SPDX-License-Identifier: MIT
#include "KVE_MinuteSecondFormatter.h"

#include <QDateTime>
#include <QFont>
#include <QTest>

#include <limits>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Checks how seconds held in many value types become minute:second text, with hours added once
// there are any. Functions ending in _data fill a table, and Qt Test runs the function of the same
// base name once per row. LoudFormatter appends an exclamation mark to the base text, so a result
// shows which class made it. The shared instance lasts for the whole process and is a
// LoudFormatter from the first test on, so tests that expect plain text build their own formatter.
class LoudFormatter : public KVE_MinuteSecondFormatter
{
public:
    static KVE_MinuteSecondFormatter *sharedMinuteSecondFormatter()
    {
        // The return type is spelled out because the body alone would give LoudFormatter *, not
        // the base pointer.
        return sharedInstance([]() -> KVE_MinuteSecondFormatter * { return new LoudFormatter; });
    }
    std::optional<QString> stringForObjectValue(const QVariant &value) const override
    {
        // A value the base class refuses stays nullopt and gains no mark: 75 gives "1:15!", a date
        // gives nullopt.
        const std::optional<QString> text = KVE_MinuteSecondFormatter::stringForObjectValue(value);
        return text ? std::optional<QString>(*text + u'!') : std::nullopt;
    }
};

} // namespace

class tst_KVE_MinuteSecondFormatter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Must stay first: it makes the shared instance.
    void sharedInstanceMadeOnceByTheFirstCaller();
    void newInstances();
    void seconds_data();
    void seconds();
    void values_data();
    void values();
    void objectValueIsTheTextItself();
    void attributedString();
};

void tst_KVE_MinuteSecondFormatter::sharedInstanceMadeOnceByTheFirstCaller()
{
    // Many threads race for the very first call: exactly one instance, of
    // the class that asked, and the base class then shares it too.
    std::vector<KVE_MinuteSecondFormatter *> seen(16, nullptr);
    // The vector of results has its full size before any thread starts, so each thread writes its
    // own element and nothing is reallocated under it.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = LoudFormatter::sharedMinuteSecondFormatter(); });
    // Joining comes before the comparisons because it makes the threads' writes visible here.
    for (std::thread &t : threads)
        t.join();
    for (KVE_MinuteSecondFormatter *f : seen)
        QCOMPARE(f, seen.front());
    QVERIFY(dynamic_cast<LoudFormatter *>(seen.front()));
    QCOMPARE(KVE_MinuteSecondFormatter::sharedMinuteSecondFormatter(), seen.front());
    // The mark proves that the call through the base pointer reaches the override: 75 is 1 * 60 +
    // 15, then "!".
    QCOMPARE(KVE_MinuteSecondFormatter::sharedMinuteSecondFormatter()->stringForObjectValue(75), u"1:15!"_s);
}

void tst_KVE_MinuteSecondFormatter::newInstances()
{
    // Both objects stay alive through the comparisons, so different addresses do mean different
    // instances.
    const auto a = KVE_MinuteSecondFormatter::minuteSecondFormatter();
    const auto b = KVE_MinuteSecondFormatter::minuteSecondFormatter();
    QVERIFY(a && b);
    QVERIFY(a.get() != b.get());
    QVERIFY(a.get() != KVE_MinuteSecondFormatter::sharedMinuteSecondFormatter());
}

void tst_KVE_MinuteSecondFormatter::seconds_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << u"0:00"_s;
    QTest::newRow("9") << qint64(9) << u"0:09"_s;
    QTest::newRow("59") << qint64(59) << u"0:59"_s;
    QTest::newRow("60") << qint64(60) << u"1:00"_s;
    QTest::newRow("75") << qint64(75) << u"1:15"_s;
    QTest::newRow("3599") << qint64(3599) << u"59:59"_s;
    QTest::newRow("one hour") << qint64(3600) << u"1:00:00"_s;
    // 3675 is 3600 + 60 + 15. With an hour in front, the minutes are padded to two digits as well.
    QTest::newRow("3675") << qint64(3675) << u"1:01:15"_s;
    QTest::newRow("36000") << qint64(36000) << u"10:00:00"_s;
    QTest::newRow("a day") << qint64(86400) << u"24:00:00"_s;
    // 2147483647 is 596523 * 3600 + 847, and 847 is 14 * 60 + 7.
    QTest::newRow("int32 max") << qint64(std::numeric_limits<qint32>::max()) << u"596523:14:07"_s;
    // Truncation toward zero gives negative fields, and negative hours are
    // not "greater than 0", so the short form is used.
    QTest::newRow("-5") << qint64(-5) << u"0:-5"_s;
    QTest::newRow("-65") << qint64(-65) << u"-1:-5"_s;
    QTest::newRow("-3600") << qint64(-3600) << u"0:00"_s;
    // The hours are -1 and are left out; the remaining -61 splits into -1 minute and -1 second.
    QTest::newRow("-3661") << qint64(-3661) << u"-1:-1"_s;
    // Hours are written as a 32-bit value: beyond that they wrap.
    QTest::newRow("2^32 hours") << (qint64(1) << 32) * 3600 + 59 << u"0:00:59"_s;
    // The full hour count is 2562047788015215, whose low 32 bits are 1011703407. The 1807 seconds
    // left over are 30:07.
    QTest::newRow("int64 max") << std::numeric_limits<qint64>::max() << u"1011703407:30:07"_s;
    QTest::newRow("int64 min") << std::numeric_limits<qint64>::min() << u"-30:-8"_s;
}

void tst_KVE_MinuteSecondFormatter::seconds()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    KVE_MinuteSecondFormatter formatter;
    QCOMPARE(formatter.stringForObjectValue(QVariant::fromValue(seconds)), text);
}

void tst_KVE_MinuteSecondFormatter::values_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<std::optional<QString>>("text");
    const std::optional<QString> none;
    QTest::newRow("int") << QVariant(75) << std::optional(u"1:15"_s);
    QTest::newRow("unsigned") << QVariant(3675u) << std::optional(u"1:01:15"_s);
    QTest::newRow("bool") << QVariant(true) << std::optional(u"0:01"_s);
    // The fraction is dropped, not rounded: 75.9 counts as 75, and -65.9 in the next row as -65.
    QTest::newRow("double truncated") << QVariant(75.9) << std::optional(u"1:15"_s);
    QTest::newRow("negative double") << QVariant(-65.9) << std::optional(u"-1:-5"_s);
    // The value is held at the int64 maximum, hence the same text as that row in seconds_data().
    QTest::newRow("huge double clamps") << QVariant(1e300) << std::optional(u"1011703407:30:07"_s);
    QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN()) << std::optional(u"0:00"_s);
    QTest::newRow("text") << QVariant(u"75"_s) << std::optional(u"1:15"_s);
    // Leading spaces are skipped and reading stops at the first character that is not part of the
    // number, so this is -65.
    QTest::newRow("text with space and sign") << QVariant(u"  -65 s"_s) << std::optional(u"-1:-5"_s);
    QTest::newRow("text without digits") << QVariant(u"abc"_s) << std::optional(u"0:00"_s);
    QTest::newRow("empty text") << QVariant(u""_s) << std::optional(u"0:00"_s);
    QTest::newRow("date") << QVariant(QDateTime::fromSecsSinceEpoch(75, Qt::UTC)) << none;
    // A byte array is refused even when its bytes spell a number; a QString with the same
    // characters is accepted.
    QTest::newRow("data") << QVariant(QByteArray("75")) << none;
    QTest::newRow("list") << QVariant(QVariantList{75}) << none;
    QTest::newRow("invalid") << QVariant() << none;
}

void tst_KVE_MinuteSecondFormatter::values()
{
    QFETCH(QVariant, value);
    QFETCH(std::optional<QString>, text);
    QCOMPARE(KVE_MinuteSecondFormatter().stringForObjectValue(value), text);
}

void tst_KVE_MinuteSecondFormatter::objectValueIsTheTextItself()
{
    KVE_MinuteSecondFormatter formatter;
    QVariant object;
    QString error = u"untouched"_s;
    // The text comes back as a string, not parsed into 75 seconds, and on success the error string
    // is left alone.
    QVERIFY(formatter.getObjectValue(&object, u"1:15"_s, &error));
    QCOMPARE(object.typeId(), QMetaType::QString);
    QCOMPARE(object.toString(), u"1:15"_s);
    QCOMPARE(error, u"untouched"_s);
    // Both output pointers may be null; the call still succeeds.
    QVERIFY(formatter.getObjectValue(nullptr, u"x"_s, nullptr));
}

void tst_KVE_MinuteSecondFormatter::attributedString()
{
    KVE_MinuteSecondFormatter formatter;
    QTextCharFormat attributes;
    attributes.setFontWeight(QFont::Bold);
    attributes.setForeground(Qt::red);
    const std::optional<KVE_AttributedString> text = formatter.attributedStringForObjectValue(3675, attributes);
    // A failed check returns from the test, so the dereferences below it run with a value present.
    QVERIFY(text);
    QCOMPARE(text->string, u"1:01:15"_s);
    QCOMPARE(text->attributes, attributes);
    QCOMPARE(formatter.attributedStringForObjectValue(QDateTime::currentDateTimeUtc(), attributes), std::nullopt);
    // A subclass's text is what the attributed string carries.
    QCOMPARE(LoudFormatter().attributedStringForObjectValue(75, {})->string, u"1:15!"_s);
}

QTEST_GUILESS_MAIN(tst_KVE_MinuteSecondFormatter)
#include "tst_KVE_MinuteSecondFormatter.moc"
