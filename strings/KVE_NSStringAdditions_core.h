// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// Core helpers of the string library: blank test, characters, delimiter
// searches, keeping allowed characters, prefix/suffix handling, trimming,
// padding, search and replace, logging and UUIDs.
//
// Common rules: the first parameter is the receiver; a null QString is a
// missing receiver, for which an operation does nothing and gives a null
// string, false or an empty list. "Unchanged" means the receiver itself is
// returned. Lengths and indices count UTF-16 code units.
//
// Searches for a string inside another (containsString and the delimiter
// searches) use the default comparison: canonically equivalent sequences
// match, case-insensitively where asked. Prefix, suffix and replacement
// tests are literal (code unit by code unit). An empty search string is never
// found. Lower- and upper-casing is Unicode's full, locale-independent case
// mapping (lengths may change; a capital sigma that ends a word lower-cases
// to final sigma).
namespace KVE_NSStringAdditions {

// True for a string of length 0; false for a missing string and for spaces.
bool isBlankString(const QString &receiver);

// Writes the receiver as one system-log entry, as it is (no format directives).
void log(const QString &receiver);

// One single-unit string per UTF-16 code unit (a surrogate pair gives two).
QStringList characters(const QString &receiver);

// Default-comparison search; case-insensitive when consideringCase is false.
// An empty receiver or an empty string to find gives false.
bool containsString(const QString &receiver, const QString &find, bool consideringCase);

// The text before the first occurrence of delim; unchanged when not found.
QString substringToDelim(const QString &receiver, const QString &delim);
// The text after the first occurrence of delim (may be empty); unchanged when not found.
QString substringFromDelim(const QString &receiver, const QString &delim);
// The text after the first fromDelim, cut before the first toDelim in that rest
// (the whole rest when toDelim does not occur); unchanged when fromDelim is not found.
QString substringFromDelim(const QString &receiver, const QString &fromDelim, const QString &toDelim);

// The receiver's maximal runs of characters from allowed, concatenated, each run
// stripped of leading whitespace and newlines. A blank receiver is unchanged.
QString clean(const QString &receiver, const QString &allowed);

// Literal prefix/suffix tests on the full lower-case forms, so "STRASSE" and
// "Straße" stay apart and "ΟΔΟΣ ΚΑΙ" begins with "οδος"; an empty argument gives false.
bool hasCaseInsensitivePrefix(const QString &receiver, const QString &prefix);
bool hasCaseInsensitiveSuffix(const QString &receiver, const QString &suffix);

// Cuts prefix, else prefix + " ", else prefix + "-" (first literal match);
// unchanged otherwise. With an empty prefix a single leading " " or "-" is cut.
QString deprefix(const QString &receiver, const QString &prefix);
// Cuts a literal suffix; unchanged when the receiver does not end with it.
QString desuffix(const QString &receiver, const QString &suffix);
// When hasCaseInsensitivePrefix holds, cuts prefix.size() units from the start
// (the argument's own length, not that of the matched text where lower-casing
// changes a length); a cut past the end gives the empty string.
QString deprefixCaseInsensitive(const QString &receiver, const QString &prefix);
// When hasCaseInsensitiveSuffix holds, cuts suffix.size() units from the end;
// a cut past the start gives the empty string.
QString desuffixCaseInsensitive(const QString &receiver, const QString &suffix);

// Remove leading/trailing characters whose one-unit string is in list
// (elements longer than one unit never match). A blank receiver is unchanged.
QString trimFromStart(const QString &receiver, const QStringList &list);
QString trimFromEnd(const QString &receiver, const QStringList &list);
QString trimFromBoth(const QString &receiver, const QStringList &list);

// Adds the whole pad string at the end (atEnd) or start until the length is at
// least length; never shortens. An empty pad string, or a length no string can
// reach (about 2^30 units), gives the receiver unchanged.
QString padToLength(const QString &receiver, quint64 length, bool atEnd, const QString &withCharacter);
// padToLength with " " at the start / at the end.
QString padStartToLength(const QString &receiver, quint64 length);
QString padEndToLength(const QString &receiver, quint64 length);

// Replaces every literal, non-overlapping occurrence of target, left to right.
// A blank receiver or an empty target: unchanged.
QString snr(const QString &receiver, const QString &target, const QString &replaceWith);
// snr for each pair in turn, each pass on the previous result. Targets without a
// replacement (replaceArray shorter than targets) are left alone.
QString snrBatch(const QString &receiver, const QStringList &targets, const QStringList &replaceArray);

// A new UUID, 36 characters: upper-case hex in groups 8-4-4-4-12.
QString uuidString();

} // namespace KVE_NSStringAdditions
