// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Fitting a phone number into the user's address-book phone formats.
//
// In a format each "#" takes the number's next digit, a literal digit stays
// and uses up the next digit when the two are equal, and anything else is
// literal text. Only the number's digits 0-9 take part.
namespace PhoneNumberFormatter {

// The address book's preferences file and the key of its format list.
inline constexpr char16_t addressBookFile[] = u"com.apple.addressbook.plist";
inline constexpr char16_t phoneFormatsKey[] = u"ABPhoneFormat-PhoneFormatter";

// UserLibrary::preferencesPath()/com.apple.addressbook.plist.
QString addressBookPath();

// Reads "ABPhoneFormat-PhoneFormatter" from the address book's preferences
// file anew and formats number with it; number unchanged when nothing fits.
// The file is only read; a missing, unreadable or wrongly typed file or key
// leaves the number unchanged.
QString formatPhoneNumber(const QString &number);
// The same with the formats given (a QVariantList or QStringList). Formats
// whose digits begin the number's digits are tried first, the one matching
// the most digits first (equal matches in the list's order), then the rest
// in the list's order. Entries that are not strings are skipped; a value
// that is not a list fits nothing.
QString formatPhoneNumber(const QString &number, const QVariant &formats);
// number fitted into one format, or nothing when it does not fit. A number
// without digits comes back unchanged from any format.
std::optional<QString> formatPhoneNumberWithFormat(const QString &number, const QString &format);

} // namespace PhoneNumberFormatter
