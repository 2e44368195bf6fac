// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The user's country code, as the time-zone preference gives it.
namespace CountryCode {

inline constexpr char16_t lastSelectedCityKey[] = u"com.apple.TimeZonePref.Last_Selected_City";

// The fifth element of a Last_Selected_City value, upper-cased; nothing when
// the value is no list of at least five elements whose fifth is a non-empty
// string.
std::optional<QString> fromLastSelectedCity(const QVariant &value);
// The region of the system time zone (ICU), e.g. "DE" for Europe/Berlin;
// nothing for UTC, an unknown zone or "001".
std::optional<QString> systemTimeZoneRegion();
// The key in the global domain file when usable, else the system time zone's
// region, else "US".
QString current();

} // namespace CountryCode
