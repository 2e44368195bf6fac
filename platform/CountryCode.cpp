// SPDX-License-Identifier: MIT
#include "CountryCode.h"

#include "PropertyList.h"
#include "UserLibrary.h"

#include <QFileInfo>
#include <QVariantList>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace CountryCode {

namespace {

    // Finds a two-letter country code by trying sources in turn. The city stored in the global
    // preferences file comes first; a file or value that is missing or malformed falls through to
    // the region ICU gives for the host's time zone, and "US" is the last resort. Failures travel
    // as an empty optional, so no step reports an error.
    bool isRegionCode(const QString &code)
    {
        if (code.size() != 2)
            return false;
        for (QChar c : code) {
            if (c < u'A' || c > u'Z')
                return false;
        }
        return true;
    }

} // namespace

std::optional<QString> fromLastSelectedCity(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList city = value.toList();
    // The fifth element is the city's country code.
    if (city.size() < 5 || city.at(4).typeId() != QMetaType::QString)
        return std::nullopt;
    const QString code = city.at(4).toString();
    if (code.isEmpty())
        return std::nullopt;
    return code.toUpper();
}

std::optional<QString> systemTimeZoneRegion()
{
    // detectHostTimeZone() looks at TZ and /etc/localtime anew on every call,
    // where createDefault() keeps the first answer for the whole process.
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    if (!zone)
        return std::nullopt;
    icu::UnicodeString id;
    zone->getID(id);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    // An alias such as US/Pacific becomes America/Los_Angeles here, and the region is looked up
    // for that ID.
    icu::TimeZone::getCanonicalID(id, canonical, status);
    if (U_FAILURE(status))
        return std::nullopt;
    char region[8] = {};
    // ICU calls do nothing when handed a failed status, so this one starts from a fresh value.
    status = U_ZERO_ERROR;
    const int32_t length = icu::TimeZone::getRegion(canonical, region, sizeof region, status);
    if (U_FAILURE(status) || length <= 0)
        return std::nullopt;
    // "001" (the world) is what UTC and the Etc zones belong to.
    const QString code = QString::fromLatin1(region, length);
    if (!isRegionCode(code))
        return std::nullopt;
    return code;
}

QString current()
{
    const QString path = UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::globalDomain));
    if (QFileInfo::exists(path)) {
        const PropertyList::ReadResult result = PropertyList::readFile(path);
        // A dictionary without the key yields an invalid QVariant, which fromLastSelectedCity()
        // turns down, so that case too ends at the time zone.
        if (result.ok() && result.value.typeId() == QMetaType::QVariantMap) {
            const QVariant city = result.value.toMap().value(QString::fromUtf16(lastSelectedCityKey));
            if (std::optional<QString> code = fromLastSelectedCity(city))
                return *code;
        }
    }
    return systemTimeZoneRegion().value_or(u"US"_s);
}

} // namespace CountryCode
