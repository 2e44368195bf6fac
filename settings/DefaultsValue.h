// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>

// The typed views of a stored value that the settings store's typed reads use.
// Numbers (integers, reals, Booleans) convert as numbers; strings are read the
// way the platform reads a number out of text; anything else (dates, data,
// lists, dictionaries, a missing value) reads as NO or 0.
namespace DefaultsValue {

// Strings: leading white space, then an optional sign and leading zeros are
// skipped; YES exactly when the next character is Y, y, T, t or a digit 1-9
// (so "0x1" is NO and " 2" is YES). Numbers: YES when not zero.
bool boolValue(const QVariant &value);

// Strings: leading white space, an optional sign and decimal digits, up to the
// first other character; saturates at the 64-bit limits. Reals are truncated
// toward zero and saturate (NaN gives 0); unsigned integers above the signed
// range saturate.
qint64 integerValue(const QVariant &value);

// Strings: the decimal number at the start (after white space) under the C
// locale whatever the user's locale, 0 when there is none; an overflow gives
// an infinity. Hexadecimal, "inf" and "nan" are no decimal numbers.
double doubleValue(const QVariant &value);

// doubleValue narrowed to single precision.
float floatValue(const QVariant &value);

// True for the kinds that convert as numbers: integers, reals, Booleans.
bool isNumber(const QVariant &value);

} // namespace DefaultsValue
