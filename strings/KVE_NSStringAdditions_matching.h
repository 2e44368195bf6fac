// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Pattern matching and parsing: POSIX regular expressions, whole-string ICU
// validation, phone-number detection, numeric-aware comparison, delimited
// lines and number readers. A missing (null) receiver does nothing and gives
// an empty list, false, 0 or nothing.
namespace KVE_NSStringAdditions {

// A range of UTF-16 indices of the receiver.
struct StringRange
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
    friend bool operator==(const StringRange &, const StringRange &) = default;
};

inline constexpr char16_t matchingErrorDomain[] = u"KVE_NSStringAdditions";

// Why a regular-expression call gave nothing: code is the <regex.h> result
// (REG_NOMATCH when the text did not match, a compile error code otherwise)
// and localizedDescription the library's message for it.
struct MatchingError
{
    QString domain;
    qint64 code = 0;
    QString localizedDescription;
};

// Runs the POSIX extended pattern (REG_EXTENDED | options) once over the
// receiver and reports its first match: with count >= 0 the whole match, then
// subexpressions 1..count, stopping at the first one that took no part; with
// count -1 a list holding the receiver itself (and ranges untouched). Indices
// are the receiver's UTF-16 indices, however the text is encoded for the
// matcher. When ranges is given and the pattern matched with count >= 0 it
// receives one range per returned string. When error is given it is reset,
// then set on a compile failure or a non-match; the result is then empty and
// ranges untouched. Counts below -1 behave as -1. Matching runs under the
// C.UTF-8 locale whatever the process locale is.
QStringList _substringsMatchingRegularExpression(const QString &receiver, const QString &pattern, qint64 count,
    quint64 options, QList<StringRange> *ranges = nullptr, std::optional<MatchingError> *error = nullptr);

// Every match of pattern, left to right. Each search starts at the start of
// what is left, so "^" anchors there; when nothing matches, the first line of
// what is left is dropped and the search goes on with the next. An empty match
// moves on by one character, so the loop always ends.
QStringList substringsMatchingRegularExpression(const QString &receiver, const QString &pattern);

// True when pattern (REG_EXTENDED | options) matches somewhere in the receiver.
bool grep(const QString &receiver, const QString &pattern, quint64 options);

// True when the whole receiver matches pattern in ICU's regular-expression
// syntax. A pattern that ICU refuses gives false.
bool validateWithRegEx(const QString &receiver, const QString &pattern);

// The telephone numbers in the receiver, as they are written there, in text
// order. The region for numbers without a country code is CountryCode::current().
QStringList phoneNumbers(const QString &receiver);

// Collation order as a file list sorts: runs of digits compare by value, case,
// width and composition do not count, punctuation and accents do. Negative when
// the receiver sorts first, 0 when equal, positive when other does. A missing
// other counts as the empty string.
qint64 stringAsNumberSort(const QString &receiver, const QString &other);

// One line of delimited text split into fields. A field may be quoted with
// '"' (a doubled quote inside it stands for one quote) and then holds the
// delimiter; fields lose their surrounding quotes, whitespace and newlines. A
// quoted field still open at the end of the line is dropped with everything
// after its opening quote. An empty delimiter does not split.
QStringList arrayByParsingLineDelimitedWithDelimiter(const QString &receiver, const QString &delimiter);
QStringList arrayByParsingTSVLine(const QString &receiver);
QStringList arrayByParsingCSVLine(const QString &receiver);

// Decimal integer readers (strtoll, strtoull, strtol, strtoul in the C
// locale): leading whitespace and one sign accepted, text after the digits
// ignored. The value read is stored in *value (when value is given); false on
// overflow (*value then holds the type's limit), when no digit could be read
// (*value 0) and for a missing receiver (*value 0). The unsigned readers give
// a negated value modulo 2^64 for a minus sign.
bool parseIntoSInt64(const QString &receiver, qint64 *value);
bool parseIntoUInt64(const QString &receiver, quint64 *value);
bool parseIntoNSInteger(const QString &receiver, qint64 *value);
bool parseIntoNSUInteger(const QString &receiver, quint64 *value);

// Reads the receiver with atoi, atol or atof (C locale) and narrows it to the
// type named by code by keeping its low bits:
//   c qint8, C quint8, s qint16, S quint16, i qint32, I quint32,
//   l q qint64, L Q quint64, b bool (low 8 bits not 0), d double, f float.
// Text without digits gives 0. Nothing for another code or a missing receiver.
std::optional<QVariant> parseIntoNumberOfType(const QString &receiver, char code);

} // namespace KVE_NSStringAdditions
