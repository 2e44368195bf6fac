// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Fitting a phone number into the user's address-book phone formats.
namespace PhoneNumberFormatter {

// Reads "ABPhoneFormat-PhoneFormatter" from the address book's preferences
// file anew and formats number with it; number unchanged when nothing fits.
QString formatPhoneNumber(const QString &number);
// The same with the formats given (normally an array of strings).
QString formatPhoneNumber(const QString &number, const QVariant &formats);
// number fitted into one format, or nothing when it does not fit.
std::optional<QString> formatPhoneNumberWithFormat(const QString &number, const QString &format);

} // namespace PhoneNumberFormatter
