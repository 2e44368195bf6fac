// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

// Small conversions: checksum, reversal, case-blind equality, colours, URLs,
// four-character codes, phonemes, JSON, plurals, ordinals and list sentences.
// A missing (null) receiver gives a null string, 0, false, an invalid colour
// or nothing.
namespace KVE_NSStringAdditions {

// The sum of the receiver's UTF-16 units as unsigned 16-bit values.
quint64 checksum(const QString &receiver);

// The receiver's UTF-16 units in reverse order (a surrogate pair comes out swapped).
QString reverse(const QString &receiver);

// Equality of the full lower-case forms (with final sigma): "ΟΔΟΣ" equals
// "οδος", "STRASSE" does not equal "Straße". False when other is missing.
bool isEqualToStringIgnoringCase(const QString &receiver, const QString &other);

// "r g b" or "r g b a" (exactly four blank-separated parts) read with "%f" in
// the C locale; channels that cannot be read are 0, a missing alpha 1. A NaN
// or infinite channel counts as 0. Red, green and blue above 1 are divided by
// 255; then every channel is limited to 0..1, as the colour space does
// ("510 0 0" is red 1).
QColor color(const QString &receiver);

// The receiver parsed as a URL when isValidURL accepts it (RFC 2396's URL
// references: "a#b#c" and non-ASCII text are refused); nothing otherwise.
std::optional<QUrl> convertToURL(const QString &receiver);
// The same, resolved against base when base is a valid URL.
std::optional<QUrl> convertToURLRelativeToURL(const QString &receiver, const QUrl &base);

// A type code written as "'ABCD'": the four bytes, most significant first, one
// Latin-1 character each, between single quotes. fourCharCode reads that form
// back and gives 0 for anything else.
QString stringWithFourCharCode(quint32 code);
quint32 fourCharCode(const QString &receiver);

// The receiver's phonemes in espeak-ng's ASCII phoneme mnemonics (voice "en"),
// one clause after another, joined by spaces. The empty string when the speech
// library or its voice cannot be set up. Safe from any thread.
QString phonemes(const QString &receiver);

// The receiver read as JSON (RFC 8259's grammar, nothing more) whose top level
// is an array or an object: a QVariantList or QVariantMap of strings, numbers
// (qlonglong where the integer fits, else double), booleans, nulls (a
// std::nullptr_t QVariant), lists and maps. Nothing for anything else, and
// nothing for a text whose strings would hold an unpaired surrogate ("\uD800").
std::optional<QVariant> JSONStringToObject(const QString &receiver);
// object written as compact JSON when it is a list or map holding only strings,
// numbers (finite), booleans, nulls, lists and maps; nothing otherwise. Integers
// of every 64-bit type are written exactly (18446744073709551615 included).
std::optional<QString> JSONStringFromJSONObject(const QVariant &object);

// zero when count is 0 and zero is present, else singluar when count is 1 and
// singluar is present, else plural.
QString pluralStringForCount(quint64 count, const QString &zero, const QString &singluar, const QString &plural);

// number with its English ordinal suffix ("1st", "22nd", "-13th"); 0 gives "0".
QString ordinalStringForInt(qint64 number);

// "YES" or "NO".
QString stringForBool(bool value);

// The elements as a sentence: none or one joined with "", two joined with
// lastSeparator, more with separator between all but the last and
// lastSeparator before it. Elements are written by their text form.
QString stringForArray(const QVariantList &list, const QString &separator, const QString &lastSeparator);
QString stringForArray(const QStringList &list, const QString &separator, const QString &lastSeparator);

} // namespace KVE_NSStringAdditions
