// SPDX-License-Identifier: MIT
#include "PhoneNumberFormatter.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::TemporaryHome;

namespace {

// Checks how a phone number is fitted to formats in which # takes one digit, at three levels: a
// single format, a list of formats, and the list stored in the address book property list. A
// number that nothing fits comes back as it was given. The file tests first create a
// TemporaryHome, which moves the looked-up path into a folder of their own, and then put a file
// there before they call the formatter. localeFormats() reuses the body of formatList(), so their
// tables share column names and types.
const QStringList exampleFormats = {u"(###) ###-####"_s, u"1 (###) ###-####"_s, u"+44 #### ######"_s};

// The body is inserted as raw XML without escaping, so callers pass complete elements.
QByteArray xmlPlist(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           + body + "\n</plist>\n";
}

// The value is any plist element, not just an array, which lets unusableFile_data() put the wrong
// type under the key.
QByteArray formatsDictionary(const QByteArray &value)
{
    return xmlPlist("<dict>\n<key>ABPhoneFormat-Enabled</key><true/>\n"
                    "<key>ABPhoneFormat-PhoneFormatter</key>\n" + value + "\n</dict>");
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    // A failed check leaves this helper, not the test that called it; the test is still marked as
    // failed.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    // The file is flushed and closed when it goes out of scope at the end, so callers can read the
    // path straight away.
    QCOMPARE(file.write(contents), contents.size());
}

} // namespace

class tst_PhoneNumberFormatter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withFormat_data();
    void withFormat();
    void formatList_data();
    void formatList();
    void localeFormats_data();
    void localeFormats();
    void addressBookFile_data();
    void addressBookFile();
    void unusableFile_data();
    void unusableFile();
    void fileIsReadAnewAndNeverWritten();
};

// In the result column nullopt means that the format does not fit, which differs from an empty
// text.
void tst_PhoneNumberFormatter::withFormat_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("format");
    QTest::addColumn<std::optional<QString>>("result");
    const std::optional<QString> none;
    // The literal 1 equals the first digit and uses it up, leaving ten digits for the ten places.
    QTest::newRow("literal digit uses the equal digit")
        << u"15555550100"_s << u"1 (###) ###-####"_s << std::optional(u"1 (555) 555-0100"_s);
    // The first digit is 5, so the literal 1 is written without using a digit and all ten digits
    // go to the places.
    QTest::newRow("literal digit kept as text when unequal")
        << u"5555550100"_s << u"1 (###) ###-####"_s << std::optional(u"1 (555) 555-0100"_s);
    QTest::newRow("eleven digits, ten places")
        << u"+1 (555) 555.0100"_s << u"(###) ###-####"_s << none;
    // The plus sign, brackets, space and dot of the input are dropped; the punctuation of the
    // result comes from the format.
    QTest::newRow("only digits take part")
        << u"+(555) 555.0100"_s << u"(###) ###-####"_s << std::optional(u"(555) 555-0100"_s);
    // Twelve digits: the literal takes the 1, the places take ten, and the one left over makes the
    // format fail.
    QTest::newRow("digit left over") << u"155555501001"_s << u"1 (###) ###-####"_s << none;
    QTest::newRow("fewer places than digits") << u"5555550100"_s << u"###-####"_s << none;
    QTest::newRow("more places than digits") << u"5550100"_s << u"(###) ###-####"_s << none;
    // The seven digits fill the seven places, yet the format is refused because text follows the
    // last place.
    QTest::newRow("text after the last place") << u"5550100"_s << u"###-#### x"_s << none;
    QTest::newRow("exact fit") << u"5550100"_s << u"###-####"_s << std::optional(u"555-0100"_s);
    QTest::newRow("format without places or digits") << u"5"_s << u"abc"_s << none;
    QTest::newRow("empty format") << u"5"_s << QString() << none;
    // A number without digits is returned before fitting matters: three empty places do not make
    // it fail.
    QTest::newRow("no digits: unchanged by any format") << u"Unknown"_s << u"###"_s << std::optional(u"Unknown"_s);
    QTest::newRow("empty number") << u""_s << u"###"_s << std::optional(u""_s);
    // A null string must come back null, not merely empty; withFormat() checks this separately.
    QTest::newRow("missing number") << QString() << u"###"_s << std::optional(QString());
    // One slot per UTF-16 unit: the two units of U+1F4DE stay as they are.
    QTest::newRow("non-BMP literal") << u"12"_s << u"\U0001F4DE ##"_s << std::optional(u"\U0001F4DE 12"_s);
    // Arabic-Indic digits are not counted, so two digits fill two places and the other characters
    // disappear with the rest of the input's text.
    QTest::newRow("non-ASCII digits are text")
        << u"\u0661\u0662 12"_s << u"##"_s << std::optional(u"12"_s);
}

void tst_PhoneNumberFormatter::withFormat()
{
    QFETCH(QString, number);
    QFETCH(QString, format);
    QFETCH(std::optional<QString>, result);
    const std::optional<QString> fitted = PhoneNumberFormatter::formatPhoneNumberWithFormat(number, format);
    QCOMPARE(fitted, result);
    // QString compares null and empty as equal, so the comparison above would not notice one
    // turning into the other.
    if (result)
        QCOMPARE(fitted->isNull(), result->isNull());
}

// The rows pin the order of attempts: formats whose leading literal digits begin the number come
// first, longer prefixes before shorter ones, then the formats in list order.
void tst_PhoneNumberFormatter::formatList_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QVariant>("formats");
    QTest::addColumn<QString>("result");
    const QVariant examples = exampleFormats;
    QTest::newRow("prefix format first") << u"15555550100"_s << examples << u"1 (555) 555-0100"_s;
    QTest::newRow("plus sign ignored") << u"+15555550100"_s << examples << u"1 (555) 555-0100"_s;
    QTest::newRow("no prefix: file order") << u"(555) 555-0100"_s << examples << u"(555) 555-0100"_s;
    // Seven digits suit none of the three formats, so the number keeps its own punctuation.
    QTest::newRow("nothing fits") << u"555-0100"_s << examples << u"555-0100"_s;
    QTest::newRow("only format, literal 1 as text")
        << u"5555550100"_s << QVariant(QStringList{u"1 (###) ###-####"_s}) << u"1 (555) 555-0100"_s;
    // The ten digits would fill the first format, but 44 begins the number, so the second is tried
    // first. Its literals use 44 and its eight places take 55501002.
    QTest::newRow("prefix tried before earlier formats")
        << u"4455501002"_s << QVariant(QStringList{u"(###) ###-####"_s, u"+44 ### #####"_s}) << u"+44 555 01002"_s;
    // Both 1 and 1800 begin the number. The four-digit prefix wins although its format stands
    // second in the list.
    QTest::newRow("longest prefix first")
        << u"18005550100"_s << QVariant(QStringList{u"1 ### ### ####"_s, u"1 800 ### ####"_s, u"(###) ###-####"_s})
        << u"1 800 555 0100"_s;
    QTest::newRow("equal prefixes keep the list's order")
        << u"15555550100"_s << QVariant(QStringList{u"+1-###-###-####"_s, u"1-###-###-####"_s}) << u"+1-555-555-0100"_s;
    // "1 ###" is tried first for its prefix but holds just four digits. Going through the list,
    // "##-##" is also too short, and the third format has eleven places for eleven digits.
    QTest::newRow("prefix format that fails falls through")
        << u"15555550100"_s << QVariant(QStringList{u"##-##"_s, u"1 ###"_s, u"# ### ### ####"_s})
        << u"1 555 555 0100"_s;
    QTest::newRow("no digits") << u"Unknown"_s << examples << u"Unknown"_s;
    QTest::newRow("empty list") << u"5555550100"_s << QVariant(QVariantList()) << u"5555550100"_s;
    QTest::newRow("empty number") << u""_s << examples << u""_s;
    QTest::newRow("missing number") << QString() << examples << QString();
    // Elements that are not strings are passed over without spoiling the rest of the list.
    QTest::newRow("numbers in the list are skipped")
        << u"5550100"_s << QVariant(QVariantList{1, 2.5, u"###-####"_s}) << u"555-0100"_s;
    QTest::newRow("only numbers in the list") << u"5550100"_s << QVariant(QVariantList{1, 2}) << u"5550100"_s;
    // A value that is not a list is treated as having no formats, even when it contains a usable
    // one.
    QTest::newRow("a dictionary, not a list")
        << u"5550100"_s << QVariant(QVariantMap{{u"a"_s, u"###-####"_s}}) << u"5550100"_s;
    QTest::newRow("a string, not a list") << u"5550100"_s << QVariant(u"###-####"_s) << u"5550100"_s;
}

void tst_PhoneNumberFormatter::formatList()
{
    QFETCH(QString, number);
    QFETCH(QVariant, formats);
    QFETCH(QString, result);
    // This overload takes the formats from its caller, so the test needs no TemporaryHome.
    const QString formatted = PhoneNumberFormatter::formatPhoneNumber(number, formats);
    QCOMPARE(formatted, result);
    QCOMPARE(formatted.isNull(), result.isNull());
}

void tst_PhoneNumberFormatter::localeFormats_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QVariant>("formats");
    QTest::addColumn<QString>("result");
    // The file is read once for all rows.
    const QJsonObject all = QJsonDocument::fromJson(TestSupport::readDataFile(u"addressbook/faker-phone-formats.json"_s)).object();
    // A locale missing from the JSON object gives an empty list here, which localeFormats()
    // reports before it tries to format anything.
    const auto row = [&all](const char *name, const QString &locale, const QString &number, const QString &result) {
        QTest::newRow(name) << number << QVariant(all.value(locale).toArray().toVariantList()) << result;
    };
    row("GB mobile", u"en_GB"_s, u"07700900123"_s, u"07700 900 123"_s);
    row("GB Leeds", u"en_GB"_s, u"0113 496 0456"_s, u"(0113) 496 0456"_s);
    // The input's spaces are not kept: the result has none after +44 because the format has none
    // there.
    row("GB international", u"en_GB"_s, u"+44 113 496 0123"_s, u"+44113 496 0123"_s);
    // The trunk "(0)" is literal text when the number has no 0 there.
    row("DE trunk zero as text", u"de_DE"_s, u"+49 30 12345678"_s, u"+49(0)3012345678"_s);
    row("RU with 8", u"ru_RU"_s, u"89161234567"_s, u"8 (916) 123-45-67"_s);
    row("RU with +7", u"ru_RU"_s, u"+79161234567"_s, u"+7 (916) 123-45-67"_s);
    // "08-### ## ##" matches the prefix but is a digit short; the other
    // format keeps its unequal digits 4 and 6 as text.
    row("SE falls back", u"sv_SE"_s, u"0812345678"_s, u"+46 (0)8 123 456 78"_s);
    // The digits of the extension count like the others, fifteen in all, and the x in the result
    // is the format's own text.
    row("TR extension", u"tr_TR"_s, u"+90 532 123 4567 x123"_s, u"+90(532)123-4567x123"_s);
    row("TR without the extension", u"tr_TR"_s, u"+90 532 123 4567"_s, u"+90 532 123 4567"_s);
}

void tst_PhoneNumberFormatter::localeFormats()
{
    QFETCH(QVariant, formats);
    // With an empty list every number would come back unchanged, and the failure would look like a
    // formatting error instead of missing data.
    QVERIFY(!formats.toList().isEmpty());
    // QFETCH looks columns up by name in the current row, so the call sees this test's number,
    // formats and result.
    formatList();
}

void tst_PhoneNumberFormatter::addressBookFile_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("result");
    // The file's formats: "+1-###-###-####", "1-###-###-####", "###-###-####", "###-####".
    for (const char *fixture : {"kfs-com.apple.addressbook.plist", "kfs-com.apple.addressbook-binary.plist"}) {
        // The fixture name is part of each row's tag, which keeps the tags distinct when both
        // fixtures run the same cases.
        const auto row = [fixture](const char *what, const QString &number, const QString &result) {
            QTest::addRow("%s: %s", fixture, what) << QString::fromLatin1(fixture) << number << result;
        };
        // No digit string begins 555...: the file's order, the literal 1 as text.
        row("ten digits", u"5555550100"_s, u"+1-555-555-0100"_s);
        // The digits are 15555550100. The first two formats share the prefix 1, and the earlier
        // one wins, which adds the plus sign.
        row("with country code", u"1 555 555 0100"_s, u"+1-555-555-0100"_s);
        row("seven digits", u"555 0100"_s, u"555-0100"_s);
        // Twelve digits are more than any of the four formats can take, so the input returns with
        // its spacing intact.
        row("no format fits", u"+44 20 7946 0958"_s, u"+44 20 7946 0958"_s);
        row("no digits", u"Unknown"_s, u"Unknown"_s);
    }
}

void tst_PhoneNumberFormatter::addressBookFile()
{
    QFETCH(QString, fixture);
    QFETCH(QString, number);
    QFETCH(QString, result);
    TemporaryHome home;
    QVERIFY(home.isValid());
    // The copy gets the fixed file name that the formatter looks for, whichever fixture it came
    // from.
    QVERIFY(QFile::copy(TestSupport::dataFile(u"addressbook/"_s + fixture), home.preferencesPath() + u"/com.apple.addressbook.plist"_s));
    // Confirms that the formatter looks inside the temporary home before its result is trusted.
    QCOMPARE(PhoneNumberFormatter::addressBookPath(), home.preferencesPath() + u"/com.apple.addressbook.plist"_s);
    QCOMPARE(PhoneNumberFormatter::formatPhoneNumber(number), result);
}

void tst_PhoneNumberFormatter::unusableFile_data()
{
    // nullopt means that no file is made at all, while an empty byte array makes an empty file.
    QTest::addColumn<std::optional<QByteArray>>("contents");
    const QByteArray good = formatsDictionary("<array><string>###-####</string></array>");
    QTest::newRow("no file") << std::optional<QByteArray>();
    QTest::newRow("empty file") << std::optional(QByteArray());
    QTest::newRow("truncated XML") << std::optional(good.left(good.size() / 2));
    // A binary property list ends in a 32-byte trailer that locates its contents; cutting 40 bytes
    // removes it and a little more.
    QTest::newRow("truncated binary")
        << std::optional(TestSupport::readDataFile(u"addressbook/kfs-com.apple.addressbook-binary.plist"_s).chopped(40));
    QTest::newRow("not a property list") << std::optional(QByteArray("###-####\n"));
    // The format is present and valid but sits at the top level, not under the expected key.
    QTest::newRow("top level is an array") << std::optional(xmlPlist("<array><string>###-####</string></array>"));
    QTest::newRow("key missing") << std::optional(xmlPlist("<dict><key>ABPhoneFormat-Enabled</key><true/></dict>"));
    QTest::newRow("key holds a dictionary")
        << std::optional(formatsDictionary("<dict><key>a</key><string>###-####</string></dict>"));
    QTest::newRow("key holds a string") << std::optional(formatsDictionary("<string>###-####</string>"));
    QTest::newRow("array of numbers") << std::optional(formatsDictionary("<array><integer>7</integer><real>1.5</real></array>"));
    QTest::newRow("array of arrays")
        << std::optional(formatsDictionary("<array><array><string>###-####</string></array></array>"));
}

void tst_PhoneNumberFormatter::unusableFile()
{
    QFETCH(std::optional<QByteArray>, contents);
    TemporaryHome home;
    QVERIFY(home.isValid());
    const QString path = home.preferencesPath() + u"/com.apple.addressbook.plist"_s;
    if (contents)
        writeFile(path, *contents);
    // The input has a space where the format has a hyphen, so a format read by mistake would show
    // as "555-0100".
    QCOMPARE(PhoneNumberFormatter::formatPhoneNumber(u"555 0100"_s), u"555 0100"_s);
    // Reading must leave the disk as it was: a damaged file keeps its bytes, and a missing one is
    // not created.
    if (contents) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), *contents);
    } else {
        QVERIFY(!QFileInfo::exists(path));
    }
}

void tst_PhoneNumberFormatter::fileIsReadAnewAndNeverWritten()
{
    TemporaryHome home;
    QVERIFY(home.isValid());
    const QString path = home.preferencesPath() + u"/com.apple.addressbook.plist"_s;
    const QByteArray first = formatsDictionary("<array><string>###-####</string></array>");
    writeFile(path, first);
    // The time is taken before the first call, so a rewrite with identical bytes could still show
    // up as a changed time.
    const QDateTime modified = QFileInfo(path).lastModified();
    QCOMPARE(PhoneNumberFormatter::formatPhoneNumber(u"5550100"_s), u"555-0100"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), first);
    file.close();
    QCOMPARE(QFileInfo(path).lastModified(), modified);

    // The path stays the same and just the contents change. A result with a space proves that the
    // formats of the first call were not kept.
    writeFile(path, formatsDictionary("<array><string>### ####</string></array>"));
    QCOMPARE(PhoneNumberFormatter::formatPhoneNumber(u"5550100"_s), u"555 0100"_s);
}

QTEST_GUILESS_MAIN(tst_PhoneNumberFormatter)
#include "tst_PhoneNumberFormatter.moc"
