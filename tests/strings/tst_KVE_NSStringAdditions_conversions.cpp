// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <thread>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;

using OptionalUrl = std::optional<QUrl>;
// url_data keeps OptionalUrl in a table column, and QTest moves column values through Qt's
// meta-type system. An empty optional there means that no URL is expected.
Q_DECLARE_METATYPE(OptionalUrl)

class tst_KVE_NSStringAdditions_conversions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slot with _data added to a test's name first, then the test once for each
    // row. QFETCH looks columns up by name and type, so both must match within a pair.
    void checksum_data();
    void checksum();
    void reverse_data();
    void reverse();
    void equalIgnoringCase_data();
    void equalIgnoringCase();
    void color_data();
    void color();
    void url_data();
    void url();
    void fourCharCode_data();
    void fourCharCode();
    void phonemes();
    void phonemesFromManyThreads();
    void phonemesWithoutSpeechData();
    void jsonTestSuite_data();
    void jsonTestSuite();
    void jsonToObject_data();
    void jsonToObject();
    void jsonFromObject_data();
    void jsonFromObject();
    void plural_data();
    void plural();
    void ordinal_data();
    void ordinal();
    void stringForBool();
    void stringForArray_data();
    void stringForArray();
    void missingReceiver();
};

void tst_KVE_NSStringAdditions_conversions::checksum_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<quint64>("expected");
    QTest::newRow("empty") << u""_s << quint64(0);
    QTest::newRow("abc") << u"abc"_s << quint64(294);
    // 131070; taken as signed 16-bit values, the two units would give -2.
    QTest::newRow("units are unsigned") << u"\uFFFF\uFFFF"_s << quint64(2 * 0xFFFF);
    QTest::newRow("surrogate pair as two units") << QString::fromUcs4(U"\U0001F600") << quint64(0xD83D + 0xDE00);
}

void tst_KVE_NSStringAdditions_conversions::checksum()
{
    QFETCH(QString, receiver);
    QFETCH(quint64, expected);
    QCOMPARE(S::checksum(receiver), expected);
}

void tst_KVE_NSStringAdditions_conversions::reverse_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << u""_s << u""_s;
    QTest::newRow("ascii") << u"abc"_s << u"cba"_s;
    // The reversal goes by UTF-16 units, so the low surrogate comes first. The expected literal is
    // split because an a directly after \xD83D would be read as one more hex digit.
    QTest::newRow("surrogate pair comes out swapped") << u"a\U0001F600"_s
                                                      << u"\xDE00\xD83D"
                                                         u"a"_s;
}

void tst_KVE_NSStringAdditions_conversions::reverse()
{
    QFETCH(QString, receiver);
    QFETCH(QString, expected);
    const QString actual = S::reverse(receiver);
    QCOMPARE(actual, expected);
    // QCOMPARE does not tell a null string from an empty one, so an empty receiver's result is
    // checked for that separately.
    QVERIFY(!actual.isNull());
}

void tst_KVE_NSStringAdditions_conversions::equalIgnoringCase_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("expected");
    QTest::newRow("ascii") << u"Hello"_s << u"hELLO"_s << true;
    QTest::newRow("non-ASCII") << u"\u00C9T\u00C9"_s << u"\u00E9t\u00E9"_s << true;
    // Upper-casing U+00DF gives SS, which would make the two equal; the expected answer is that
    // one letter does not match two.
    QTest::newRow("full mapping changes length") << u"STRASSE"_s << u"Stra\u00DFe"_s << false;
    // U+03C2 and U+03C3 are both lower-case forms of the capital U+03A3, so the final form has to
    // match it too.
    QTest::newRow("final sigma") << u"\u039F\u0394\u039F\u03A3"_s << u"\u03BF\u03B4\u03BF\u03C2"_s << true;
    QTest::newRow("sigma final only at the end") << u"\u03A3\u0391\u03A3"_s << u"\u03C3\u03B1\u03C2"_s << true;
    QTest::newRow("different") << u"abc"_s << u"abd"_s << false;
    QTest::newRow("missing other") << u"abc"_s << QString() << false;
    QTest::newRow("both empty") << u""_s << u""_s << true;
}

void tst_KVE_NSStringAdditions_conversions::equalIgnoringCase()
{
    QFETCH(QString, receiver);
    QFETCH(QString, other);
    QFETCH(bool, expected);
    QCOMPARE(S::isEqualToStringIgnoringCase(receiver, other), expected);
}

// Each channel is read by itself: up to 1 it is a fraction, above 1 it is divided by 255, and the
// result is limited to 0 to 1. The row with 1e10 shows this, since its two channels of 1 stay 1.
// Alpha is 1 when absent and is not divided: 128 gives 1, not about 0.5.
void tst_KVE_NSStringAdditions_conversions::color_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue");
    QTest::addColumn<double>("alpha");

    QTest::newRow("0-255 channels") << u"255 128 0"_s << 1.0 << 128 / 255.0 << 0.0 << 1.0;
    QTest::newRow("fractions with alpha") << u"0.2 0.4 0.6 0.5"_s << 0.2 << 0.4 << 0.6 << 0.5;
    QTest::newRow("exactly 1 stays 1") << u"1 1 1"_s << 1.0 << 1.0 << 1.0 << 1.0;
    QTest::newRow("above 1 is divided") << u"2 2 2"_s << 2 / 255.0 << 2 / 255.0 << 2 / 255.0 << 1.0;
    // Qt 6 would make a colour with alpha 128 invalid; the colour space limits it.
    QTest::newRow("alpha above 1 is limited") << u"255 0 0 128"_s << 1.0 << 0.0 << 0.0 << 1.0;
    // With the doubled blank the fourth number, 0.4, is not taken as alpha, which keeps its
    // default of 1.
    QTest::newRow("two blanks: three numbers only") << u"0.1  0.2 0.3 0.4"_s << 0.1 << 0.2 << 0.3 << 1.0;
    // Reading ends at the x: the third channel stays 0 although 0.5 follows.
    QTest::newRow("unreadable channels stay 0") << u"0.5 x 0.5"_s << 0.5 << 0.0 << 0.0 << 1.0;
    QTest::newRow("empty") << u""_s << 0.0 << 0.0 << 0.0 << 1.0;
    QTest::newRow("negative alpha is limited") << u"0 0 0 -0.5"_s << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("NaN channel is 0") << u"nan 1 1"_s << 0.0 << 1.0 << 1.0 << 1.0;
    // The colour space limits every channel, not only alpha.
    QTest::newRow("above 255 is limited") << u"510 0 0"_s << 1.0 << 0.0 << 0.0 << 1.0;
    QTest::newRow("far above 255 is limited") << u"1e10 1 1"_s << 1.0 << 1.0 << 1.0 << 1.0;
    QTest::newRow("negative is limited") << u"-0.5 0 -3"_s << 0.0 << 0.0 << 0.0 << 1.0;
    // 1e40 is beyond the range of a float, about 3.4e38, and counts as infinite, while 1e10 above
    // is finite and limited to 1. Infinity gives 0, in alpha as well.
    QTest::newRow("infinite channels are 0") << u"1e40 -inf 1 inf"_s << 0.0 << 0.0 << 1.0 << 0.0;
}

void tst_KVE_NSStringAdditions_conversions::color()
{
    QFETCH(QString, receiver);
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);
    QFETCH(double, alpha);

    const QColor c = S::color(receiver);
    QVERIFY(c.isValid());
    // QColor keeps RGB channels in 16 bits, so a value can be off by up to one step of 1/65535;
    // the 1e-6 covers float rounding.
    constexpr double tolerance = 1.0 / 65535 + 1e-6;
    QVERIFY2(std::abs(c.redF() - red) <= tolerance, qPrintable(QString::number(c.redF())));
    QVERIFY2(std::abs(c.greenF() - green) <= tolerance, qPrintable(QString::number(c.greenF())));
    QVERIFY2(std::abs(c.blueF() - blue) <= tolerance, qPrintable(QString::number(c.blueF())));
    QVERIFY2(std::abs(c.alphaF() - alpha) <= tolerance, qPrintable(QString::number(c.alphaF())));
}

void tst_KVE_NSStringAdditions_conversions::url_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QUrl>("base");
    QTest::addColumn<OptionalUrl>("expected");

    const QUrl base(u"http://example.com/dir/page.html"_s);
    QTest::newRow("absolute") << u"https://example.org/a?b=c#d"_s << QUrl()
                              << OptionalUrl(QUrl(u"https://example.org/a?b=c#d"_s));
    QTest::newRow("relative without base") << u"a/b"_s << QUrl() << OptionalUrl(QUrl(u"a/b"_s));
    // The base's last path part, page.html, is dropped first, so the two dots climb from /dir/ to
    // the root.
    QTest::newRow("relative resolved") << u"../other.html"_s << base
                                       << OptionalUrl(QUrl(u"http://example.com/other.html"_s));
    QTest::newRow("absolute ignores base") << u"ftp://host/x"_s << base << OptionalUrl(QUrl(u"ftp://host/x"_s));
    QTest::newRow("space is not allowed") << u"http://example.com/a b"_s << QUrl() << OptionalUrl();
    QTest::newRow("bad percent escape") << u"http://example.com/%zz"_s << QUrl() << OptionalUrl();
    // RFC 2396, as isValidURL reads it: one fragment, ASCII only.
    QTest::newRow("two fragments") << u"a#b#c"_s << QUrl() << OptionalUrl();
    QTest::newRow("non-ASCII path") << u"http://ex.com/\u00E9"_s << QUrl() << OptionalUrl();
    QTest::newRow("non-ASCII, relative to a base") << u"\u00E9"_s << base << OptionalUrl();
    // By the usual rules an empty reference names the base itself; here it gives nothing.
    QTest::newRow("empty") << u""_s << base << OptionalUrl();
}

void tst_KVE_NSStringAdditions_conversions::url()
{
    QFETCH(QString, receiver);
    QFETCH(QUrl, base);
    QFETCH(OptionalUrl, expected);

    const OptionalUrl actual
        = base.isEmpty() ? S::convertToURL(receiver) : S::convertToURLRelativeToURL(receiver, base);
    QCOMPARE(actual, expected);
    if (base.isEmpty())
        QCOMPARE(S::convertToURLRelativeToURL(receiver, QUrl()), expected);
    // One parser, one answer.
    QCOMPARE(S::convertToURL(receiver).has_value(), S::isValidURL(receiver));
}

void tst_KVE_NSStringAdditions_conversions::fourCharCode_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("text");
    // The highest byte comes first: 0x54, 0x45, 0x58, 0x54 are T, E, X, T. The quotes belong to
    // the text.
    QTest::newRow("TEXT") << quint32(0x54455854) << u"'TEXT'"_s;
    QTest::newRow("with a space") << quint32(0x50444620) << u"'PDF '"_s;
    // Zero bytes are kept as NUL characters, so this text is six units long too. The _s literal
    // carries its length and does not end at the first NUL.
    QTest::newRow("zero") << quint32(0) << u"'\0\0\0\0'"_s;
    // Each byte becomes the character of the same number, as in Latin-1: 0xFF is U+00FF, 0x80 is
    // U+0080.
    QTest::newRow("high bytes") << quint32(0xFFA98000) << u"'\u00FF\u00A9\u0080\0'"_s;
}

void tst_KVE_NSStringAdditions_conversions::fourCharCode()
{
    QFETCH(quint32, code);
    QFETCH(QString, text);
    QCOMPARE(S::stringWithFourCharCode(code), text);
    // The way back has to restore each code. Zero is also the answer for text that is no code, so
    // a caller cannot tell the two apart by the result.
    QCOMPARE(S::fourCharCode(S::stringWithFourCharCode(code)), code);
    // Other forms are not codes.
    QCOMPARE(S::fourCharCode(text.mid(1, 4)), 0u);
    QCOMPARE(S::fourCharCode(u"'\u4E2DABC'"_s), 0u);
    QCOMPARE(S::fourCharCode(QString()), 0u);
}

// Needs the speech library's data. No phoneme text is spelled out here; the results of several
// calls are held against each other instead.
void tst_KVE_NSStringAdditions_conversions::phonemes()
{
    const QString hello = S::phonemes(u"hello"_s);
    const QString world = S::phonemes(u"world"_s);
    QVERIFY(!hello.isEmpty());
    QVERIFY(!world.isEmpty());
    QVERIFY(hello != world);
    // Clauses come one per call and are joined with a space.
    QCOMPARE(S::phonemes(u"hello. world"_s), hello + u' ' + world);
    QCOMPARE(S::phonemes(u"hello"_s), hello);
    QVERIFY(S::phonemes(u""_s).isEmpty());
    QVERIFY(!S::phonemes(u""_s).isNull());
}

void tst_KVE_NSStringAdditions_conversions::phonemesFromManyThreads()
{
    // Made before the threads start, so the library is already set up and the threads test
    // concurrent calls, not a concurrent set-up.
    const QString expected = S::phonemes(u"The quick brown fox, it jumps."_s);
    QVERIFY(!expected.isEmpty());
    // Sized in full beforehand: each thread writes its own element through a shared reference, so
    // no lock is needed, but the vector must not grow while they run.
    std::vector<QString> results(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] {
            for (int n = 0; n < 5; ++n)
                results[i] = S::phonemes(u"The quick brown fox, it jumps."_s);
        });
    }
    // The joins come before the first QCOMPARE, which returns from the function on failure; a
    // thread destroyed while still joinable would end the process.
    for (std::thread &t : threads)
        t.join();
    for (const QString &result : results)
        QCOMPARE(result, expected);
}

// Runs in a child process of its own, since the speech library is set up
// once per process: there it must give "" for want of its data, not exit.
void tst_KVE_NSStringAdditions_conversions::phonemesWithoutSpeechData()
{
    // Set for the child alone; it selects the checks proper and keeps the child from starting
    // another child.
    if (qEnvironmentVariableIsSet("CORVANE_PHONEMES_CHILD")) {
        const QString result = S::phonemes(u"hello"_s);
        QCOMPARE(result, u""_s);
        QVERIFY(!result.isNull());
        QCOMPARE(S::phonemes(u"hello"_s), u""_s);
        return;
    }
    // The destructor removes the directory, so it has to stay in scope until the child has
    // finished.
    const QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the library at a directory with no data, in the child's copy of the environment and
    // not in this process.
    environment.insert(u"ESPEAK_DATA_PATH"_s, empty.path());
    environment.insert(u"CORVANE_PHONEMES_CHILD"_s, u"1"_s);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The same program with a slot's name as argument runs that one slot, so a rename of the
    // function has to be made here too.
    child.start(QCoreApplication::applicationFilePath(), { u"phonemesWithoutSpeechData"_s });
    QVERIFY(child.waitForFinished(120000));
    // Checked before the exit code, which means nothing after a crash. Qt Test's exit code counts
    // failures, so 0 says that the child's checks passed.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

void tst_KVE_NSStringAdditions_conversions::jsonTestSuite_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("accepted");

    const QDir dir(TestSupport::dataFile(u"json/JSONTestSuite"_s));
    const QStringList files = dir.entryList({ u"*.json"_s }, QDir::Files, QDir::Name);
    // A missing directory would give an empty list and a table without rows; this makes it a
    // failure.
    QVERIFY(!files.isEmpty());
    // The verdict comes from the file name: the y_ prefix means accept, and a file with any other
    // prefix has to be refused.
    for (const QString &file : files) {
        // A bare null at the top level is valid JSON but neither array nor object.
        const bool accepted = file.startsWith(u"y_"_s) && file != u"y_structure_lonely_null.json"_s;
        QTest::newRow(qPrintable(file)) << file << accepted;
    }
}

void tst_KVE_NSStringAdditions_conversions::jsonTestSuite()
{
    QFETCH(QString, file);
    QFETCH(bool, accepted);

    const QString text = QString::fromUtf8(TestSupport::readDataFile(u"json/JSONTestSuite/"_s + file));
    const std::optional<QVariant> value = S::JSONStringToObject(text);
    QCOMPARE(value.has_value(), accepted);
    if (!value)
        return;
    const int type = value->metaType().id();
    QVERIFY(type == QMetaType::QVariantList || type == QMetaType::QVariantMap);
    // What was read is JSON again and reads back the same.
    const std::optional<QString> written = S::JSONStringFromJSONObject(*value);
    QVERIFY(written.has_value());
    QCOMPARE(S::JSONStringToObject(*written), value);
}

void tst_KVE_NSStringAdditions_conversions::jsonToObject_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QVariant>("expected"); // invalid: nothing

    QTest::newRow("list of two numbers") << u"[1,2]"_s << QVariant(QVariantList { 1, 2 });
    // null reads as a valid QVariant that holds nullptr, which keeps it distinct from the invalid
    // QVariant that stands for no result in this table.
    QTest::newRow("object of every kind")
        << u"{\"s\":\"\u00E9\",\"n\":-2.5,\"t\":true,\"z\":null,\"l\":[{}]}"_s
        << QVariant(QVariantMap { { u"s"_s, u"\u00E9"_s }, { u"n"_s, -2.5 }, { u"t"_s, true },
               { u"z"_s, QVariant::fromValue(nullptr) }, { u"l"_s, QVariantList { QVariantMap {} } } });
    QTest::newRow("surrogate pair escape")
        << u"[\"\\ud83d\\ude00\"]"_s << QVariant(QVariantList { QString::fromUcs4(U"\U0001F600") });
    QTest::newRow("bare number") << u"42"_s << QVariant();
    QTest::newRow("bare string") << u"\"a\""_s << QVariant();
    QTest::newRow("raw newline in a string") << u"[\"a\nb\"]"_s << QVariant();
    // The NUL is a character of the receiver, not its end, and is refused like other raw control
    // characters inside a string.
    QTest::newRow("raw NUL in a string") << u"[\"a\0b\"]"_s << QVariant();
    // The escaped quote does not close the string, so the tab is still inside it. A scan that
    // ended the string there would see the tab outside, where tabs are allowed.
    QTest::newRow("escaped quote then raw tab") << u"[\"\\\"\t\"]"_s << QVariant();
    QTest::newRow("whitespace around") << u" \r\n\t[ ]\n"_s << QVariant(QVariantList {});
    QTest::newRow("empty") << u""_s << QVariant();
    QTest::newRow("every escape") << u"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\"]"_s
                                  << QVariant(QVariantList { u"\"\\/\b\f\n\r\tA"_s });
    // QVariant compares numeric types by value, so 1e2 matches the int 100; the row does not fix
    // the type that the reader stores.
    QTest::newRow("numbers of every form") << u"[0,-0.5,1e2,1E-2,2.5e+1,-12]"_s
                                           << QVariant(QVariantList { 0, -0.5, 100, 0.01, 25, -12 });
    const QVariantList innerList { QVariantMap { { u"b"_s, QVariantList {} } } };
    QTest::newRow("nested after a member") << u"{\"a\":[{\"b\":[]}],\"c\":1}"_s
                                           << QVariant(QVariantMap { { u"a"_s, innerList }, { u"c"_s, 1 } });
    // Beyond the JSONTestSuite rows: forms RFC 8259's grammar refuses.
    QTest::newRow("fraction without integer part") << u"[.2]"_s << QVariant();
    QTest::newRow("point without digits after it") << u"[1.]"_s << QVariant();
    QTest::newRow("point before the exponent") << u"[2.e3]"_s << QVariant();
    QTest::newRow("exponent without digits") << u"[1e+]"_s << QVariant();
    QTest::newRow("plus sign") << u"[+1]"_s << QVariant();
    QTest::newRow("hex escape") << u"[\"\\x41\"]"_s << QVariant();
    QTest::newRow("unknown escape") << u"[\"\\a\"]"_s << QVariant();
    QTest::newRow("short unit escape") << u"[\"\\u41\"]"_s << QVariant();
    QTest::newRow("member without a value") << u"{\"a\":}"_s << QVariant();
    QTest::newRow("literal in capitals") << u"[True]"_s << QVariant();
    // The grammar allows these, but the string would hold half a surrogate pair.
    QTest::newRow("lone high surrogate escape") << u"[\"\\uD800\"]"_s << QVariant();
    QTest::newRow("lone low surrogate escape") << u"[\"\\uDC00x\"]"_s << QVariant();
    QTest::newRow("high surrogate escape before a letter") << u"[\"\\uD83D\\u0041\"]"_s << QVariant();
    // A QString can hold half a pair itself, so the check has to cover plain characters as well as
    // escapes.
    QTest::newRow("unpaired surrogate in the text") << u"[\""_s + QChar(0xD800) + u"\"]"_s << QVariant();
}

void tst_KVE_NSStringAdditions_conversions::jsonToObject()
{
    QFETCH(QString, receiver);
    QFETCH(QVariant, expected);
    const std::optional<QVariant> actual = S::JSONStringToObject(receiver);
    QCOMPARE(actual.has_value(), expected.isValid());
    if (actual)
        QCOMPARE(*actual, expected);
}

void tst_KVE_NSStringAdditions_conversions::jsonFromObject_data()
{
    QTest::addColumn<QVariant>("object");
    QTest::addColumn<QString>("expected"); // null: nothing

    QTest::newRow("list") << QVariant(QVariantList { 1, u"a"_s, true, QVariant::fromValue(nullptr) })
                          << u"[1,\"a\",true,null]"_s;
    QTest::newRow("map is compact") << QVariant(QVariantMap { { u"k"_s, QVariantList { 1.5 } } }) << u"{\"k\":[1.5]}"_s;
    QTest::newRow("string list") << QVariant(QStringList { u"x"_s }) << u"[\"x\"]"_s;
    // A double cannot hold this value and would round it to 9223372036854775808, so integers have
    // to be written without passing through one.
    QTest::newRow("64-bit integer exact")
        << QVariant(QVariantList { std::numeric_limits<qint64>::max() }) << u"[9223372036854775807]"_s;
    QTest::newRow("unsigned 64-bit integers exact")
        << QVariant(QVariantList { std::numeric_limits<quint64>::max(), quint64(1) << 63 })
        << u"[18446744073709551615,9223372036854775808]"_s;
    QTest::newRow("smallest 64-bit integer")
        << QVariant(QVariantList { std::numeric_limits<qint64>::min() }) << u"[-9223372036854775808]"_s;
    // The fewest digits that read back as the same double: 2.0 is written as 2. An exponent
    // carries a sign and at least two digits, so -1e-7 becomes -1e-07.
    QTest::newRow("doubles shortest")
        << QVariant(QVariantList { 0.1, 1e21, 2.0, -1e-7 }) << u"[0.1,1e+21,2,-1e-07]"_s;
    // Controls with a short escape use it and the others get four lower-case hex digits; the
    // slash, U+00E9 and the complete pair stay as they are. JSONStringToObject refuses the escape
    // of a lone half, so this text does not read back.
    QTest::newRow("controls and lone surrogate escaped")
        << QVariant(QVariantList { QString(u"\u0001\u001F\b\f\r\t/\u00E9\U0001F600"_s + QChar(0xDC00)) })
        << u"[\"\\u0001\\u001f\\b\\f\\r\\t/\u00E9\U0001F600\\udc00\"]"_s;
    // QVariantHash has no fixed order, so the keys have to be sorted for a repeatable text.
    QTest::newRow("hash keys in order")
        << QVariant(QVariantHash { { u"b"_s, 2 }, { u"a"_s, QVariantList {} }, { u"c"_s, QVariantHash {} } })
        << u"{\"a\":[],\"b\":2,\"c\":{}}"_s;
    QTest::newRow("escapes") << QVariant(QVariantList { u"q\"\\\n"_s }) << u"[\"q\\\"\\\\\\n\"]"_s;
    QTest::newRow("plain string") << QVariant(u"text"_s) << QString();
    QTest::newRow("number") << QVariant(3) << QString();
    // JSON has no form for NaN, and one such value inside the list makes the whole result nothing.
    QTest::newRow("NaN inside") << QVariant(QVariantList { std::nan("") }) << QString();
    QTest::newRow("infinity inside") << QVariant(QVariantMap { { u"x"_s, std::numeric_limits<double>::infinity() } })
                                     << QString();
    QTest::newRow("date inside") << QVariant(QVariantList { QDateTime::fromSecsSinceEpoch(0) }) << QString();
    QTest::newRow("bytes inside") << QVariant(QVariantList { QByteArray("x") }) << QString();
    QTest::newRow("nothing") << QVariant() << QString();
}

void tst_KVE_NSStringAdditions_conversions::jsonFromObject()
{
    QFETCH(QVariant, object);
    QFETCH(QString, expected);
    const std::optional<QString> actual = S::JSONStringFromJSONObject(object);
    QCOMPARE(actual.has_value(), !expected.isNull());
    if (actual)
        QCOMPARE(*actual, expected);
}

// A null text means absent and falls back to the plural; an empty text is present and used as it
// is. For count 0, a null zero text gives many and an empty one gives the empty string.
void tst_KVE_NSStringAdditions_conversions::plural_data()
{
    QTest::addColumn<quint64>("count");
    QTest::addColumn<QString>("zero");
    QTest::addColumn<QString>("singular");
    QTest::addColumn<QString>("expected");

    const QString z = u"none"_s;
    const QString s = u"one"_s;
    QTest::newRow("zero text") << quint64(0) << z << s << z;
    QTest::newRow("no zero text") << quint64(0) << QString() << s << u"many"_s;
    QTest::newRow("empty zero text is present") << quint64(0) << u""_s << s << u""_s;
    QTest::newRow("singular text") << quint64(1) << z << s << s;
    QTest::newRow("no singular text") << quint64(1) << z << QString() << u"many"_s;
    QTest::newRow("two") << quint64(2) << z << s << u"many"_s;
    QTest::newRow("largest count") << std::numeric_limits<quint64>::max() << z << s << u"many"_s;
}

void tst_KVE_NSStringAdditions_conversions::plural()
{
    QFETCH(quint64, count);
    QFETCH(QString, zero);
    QFETCH(QString, singular);
    QFETCH(QString, expected);
    QCOMPARE(S::pluralStringForCount(count, zero, singular, u"many"_s), expected);
}

// The suffix follows the last digit whatever the sign, and 0 itself has none. Among these rows 11,
// 12, 13 and -13 depart from that with th, while 111 gets st and -112 gets nd.
void tst_KVE_NSStringAdditions_conversions::ordinal_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("expected");
    // The smallest qint64 has no positive counterpart, so its last digit cannot be had by negating
    // the number first.
    const QList<std::pair<qint64, const char16_t *>> rows = {
        { 0, u"0" },
        { 1, u"1st" },
        { 2, u"2nd" },
        { 3, u"3rd" },
        { 4, u"4th" },
        { 10, u"10th" },
        { 11, u"11th" },
        { 12, u"12th" },
        { 13, u"13th" },
        { 14, u"14th" },
        { 21, u"21st" },
        { 22, u"22nd" },
        { 101, u"101st" },
        { 111, u"111st" },
        { 112, u"112nd" },
        { 113, u"113rd" },
        { -1, u"-1st" },
        { -13, u"-13th" },
        { -21, u"-21st" },
        { -112, u"-112nd" },
        { std::numeric_limits<qint64>::min(), u"-9223372036854775808th" },
        { std::numeric_limits<qint64>::max(), u"9223372036854775807th" },
    };
    for (const auto &[number, text] : rows)
        QTest::newRow(qPrintable(QString::number(number))) << number << QString::fromUtf16(text);
}

void tst_KVE_NSStringAdditions_conversions::ordinal()
{
    QFETCH(qint64, number);
    QFETCH(QString, expected);
    QCOMPARE(S::ordinalStringForInt(number), expected);
}

void tst_KVE_NSStringAdditions_conversions::stringForBool()
{
    QCOMPARE(S::stringForBool(true), u"YES"_s);
    QCOMPARE(S::stringForBool(false), u"NO"_s);
}

void tst_KVE_NSStringAdditions_conversions::stringForArray_data()
{
    QTest::addColumn<QVariantList>("list");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QVariantList {} << u""_s;
    QTest::newRow("one") << QVariantList { u"a"_s } << u"a"_s;
    // The final separator stands between the last two items, so a list of two uses no other.
    QTest::newRow("two") << QVariantList { u"a"_s, u"b"_s } << u"a and b"_s;
    QTest::newRow("three") << QVariantList { u"a"_s, u"b"_s, u"c"_s } << u"a, b and c"_s;
    QTest::newRow("four, numbers as text") << QVariantList { 1, 2, 3.5, u"d"_s } << u"1, 2, 3.5 and d"_s;
}

void tst_KVE_NSStringAdditions_conversions::stringForArray()
{
    QFETCH(QVariantList, list);
    QFETCH(QString, expected);
    const QString actual = S::stringForArray(list, u", "_s, u" and "_s);
    QCOMPARE(actual, expected);
    QVERIFY(!actual.isNull());
    QStringList texts;
    for (const QVariant &v : list)
        texts.append(v.toString());
    // A list of strings has to give the same text as the list of variants it was made from.
    QCOMPARE(S::stringForArray(texts, u", "_s, u" and "_s), expected);
}

// A null QString stands for a missing receiver, and each function answers with its own form of
// nothing: 0, a null string, false, an invalid colour or an empty optional. An empty receiver
// differs: it gives a valid black colour, and reverse and phonemes give empty strings that are not
// null.
void tst_KVE_NSStringAdditions_conversions::missingReceiver()
{
    const QString missing;
    QCOMPARE(S::checksum(missing), 0u);
    QVERIFY(S::reverse(missing).isNull());
    QVERIFY(!S::isEqualToStringIgnoringCase(missing, u""_s));
    QVERIFY(!S::color(missing).isValid());
    QVERIFY(!S::convertToURL(missing).has_value());
    QVERIFY(!S::convertToURLRelativeToURL(missing, QUrl(u"http://example.com/"_s)).has_value());
    QVERIFY(S::phonemes(missing).isNull());
    QVERIFY(!S::JSONStringToObject(missing).has_value());
}

// A QCoreApplication is enough: QColor works as a plain value without a GUI, and
// applicationFilePath, used to start the child, needs the application object.
QTEST_GUILESS_MAIN(tst_KVE_NSStringAdditions_conversions)
#include "tst_KVE_NSStringAdditions_conversions.moc"
