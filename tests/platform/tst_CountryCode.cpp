// SPDX-License-Identifier: MIT
#include "CountryCode.h"
#include "PropertyList.h"
#include "TestSupport.h"
#include "UserLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <ctime>
#include <optional>

using namespace Qt::StringLiterals;

// Checks how a two-letter country code is found: from a stored city list, from the TZ time zone,
// and by the fallback that joins the two. Each test takes its rows from the _data function of the
// same name, and QFETCH reads them by column name. Tests that depend on the zone set TZ through a
// guard and call tzset() before they ask for a result. The test of the whole chain also works in a
// temporary home, where putGlobalDomain() writes the preferences file. Declaring the optional as a
// metatype lets it serve as a test column.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The element at index 4, "gb", is the one the expected results come from. Cutting with mid(0, 5)
// still leaves it in the list, while mid(0, 4) ends one short of it.
const QVariantList london { u"51.50"_s, u"-0.12"_s, u"0"_s, u"Europe/London"_s, u"gb"_s, u"London"_s, u"U.K."_s };

void putGlobalDomain(const QByteArray &data)
{
    // The folder has to be made first, because opening a QFile for writing creates the file but
    // not its missing parents.
    const QString path = UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::globalDomain));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

} // namespace

class tst_CountryCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromLastSelectedCity_data();
    void fromLastSelectedCity();
    void systemTimeZoneRegion_data();
    void systemTimeZoneRegion();
    void current_data();
    void current();
};

void tst_CountryCode::fromLastSelectedCity_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("small letters") << QVariant(london) << std::optional<QString>(u"GB"_s);
    QTest::newRow("exactly five") << QVariant(london.mid(0, 5)) << std::optional<QString>(u"GB"_s);
    QTest::newRow("four elements") << QVariant(london.mid(0, 4)) << std::optional<QString>();
    QTest::newRow("empty fifth") << QVariant(QVariantList { u"a"_s, u"b"_s, u"c"_s, u"d"_s, u""_s })
                                 << std::optional<QString>();
    // A number in the country position gives no code; it is not turned into the text "49".
    QTest::newRow("fifth is a number") << QVariant(QVariantList { u"a"_s, u"b"_s, u"c"_s, u"d"_s, qint64(49) })
                                       << std::optional<QString>();
    // Upper-casing can lengthen the text: one "ß" becomes the two letters "SS", so the code must
    // be mapped as a string and not letter by letter.
    QTest::newRow("full case mapping") << QVariant(QVariantList { u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"ß"_s })
                                       << std::optional<QString>(u"SS"_s);
    QTest::newRow("a string") << QVariant(u"gb"_s) << std::optional<QString>();
    QTest::newRow("missing") << QVariant() << std::optional<QString>();
}

void tst_CountryCode::fromLastSelectedCity()
{
    QFETCH(QVariant, value);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(CountryCode::fromLastSelectedCity(value), expected);
}

void tst_CountryCode::systemTimeZoneRegion_data()
{
    QTest::addColumn<QByteArray>("timeZone");
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("Europe/Berlin") << QByteArray("Europe/Berlin") << std::optional<QString>(u"DE"_s);
    QTest::newRow("America/New_York") << QByteArray("America/New_York") << std::optional<QString>(u"US"_s);
    QTest::newRow("old alias Asia/Calcutta") << QByteArray("Asia/Calcutta") << std::optional<QString>(u"IN"_s);
    QTest::newRow("link US/Pacific") << QByteArray("US/Pacific") << std::optional<QString>(u"US"_s);
    // UTC and the Etc zones belong to no country, so the result is empty and not a guess.
    QTest::newRow("UTC") << QByteArray("UTC") << std::optional<QString>();
    QTest::newRow("Etc/GMT+5") << QByteArray("Etc/GMT+5") << std::optional<QString>();
    QTest::newRow("unknown zone") << QByteArray("Nowhere/Special") << std::optional<QString>();
}

void tst_CountryCode::systemTimeZoneRegion()
{
    QFETCH(QByteArray, timeZone);
    QFETCH(std::optional<QString>, expected);
    TestSupport::EnvGuard tz("TZ", timeZone);
    // Makes the C library read TZ again after the guard has changed it.
    tzset();
    QCOMPARE(CountryCode::systemTimeZoneRegion(), expected);
}

void tst_CountryCode::current_data()
{
    QTest::addColumn<QByteArray>("globalDomain"); // null: no file
    QTest::addColumn<QByteArray>("timeZone");
    QTest::addColumn<QString>("expected");

    const QByteArray withCity
        = PropertyList::writeXml(QVariantMap { { QString::fromUtf16(CountryCode::lastSelectedCityKey), london } });
    const QByteArray withoutCity = PropertyList::writeXml(QVariantMap { { u"AppleLocale"_s, u"en_GB"_s } });

    // The zone alone would give JP, so GB shows that the city comes first.
    QTest::newRow("city in the global domain") << withCity << QByteArray("Asia/Tokyo") << u"GB"_s;
    QTest::newRow("no city, zone region") << withoutCity << QByteArray("Asia/Tokyo") << u"JP"_s;
    QTest::newRow("unreadable file, zone region") << QByteArray("(((") << QByteArray("Europe/Berlin") << u"DE"_s;
    // With neither a file nor a zone region, the last resort is US.
    QTest::newRow("no file, UTC") << QByteArray() << QByteArray("UTC") << u"US"_s;
}

void tst_CountryCode::current()
{
    QFETCH(QByteArray, globalDomain);
    QFETCH(QByteArray, timeZone);
    QFETCH(QString, expected);

    TestSupport::TemporaryHome home;
    TestSupport::EnvGuard tz("TZ", timeZone);
    tzset();
    // Tests for null and not for empty: an empty but non-null array would still create a file.
    if (!globalDomain.isNull())
        putGlobalDomain(globalDomain);
    QCOMPARE(CountryCode::current(), expected);
}

QTEST_GUILESS_MAIN(tst_CountryCode)
#include "tst_CountryCode.moc"
