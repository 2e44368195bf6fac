// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Text pieces and case conversion.
//
// Common rules as in the core helpers: a null QString is a missing receiver
// (nothing runs: a null string, 0, an empty list or std::nullopt comes back);
// "unchanged" means the receiver itself; characters are UTF-16 code units.
namespace KVE_NSStringAdditions {

// An index argument with all bits set picks the last element.
inline constexpr quint64 lastIndex = ~quint64(0);

// The receiver's length in UTF-16 units.
quint64 characterCount(const QString &receiver);
// The one-unit string at index (lastIndex: the last one); nullopt past the end.
std::optional<QString> charAtIndex(const QString &receiver, quint64 index);
// A receiver of length 0 or 1 unchanged, else its first unit.
QString firstCharacter(const QString &receiver);

// Segments between word separators: every code point that is not a letter, a
// mark or a number (L, M, N) and not "-". Empty segments are kept, so
// "Hello, world" gives "Hello", "", "world" and "" gives one empty segment.
QStringList words(const QString &receiver);
quint64 wordCount(const QString &receiver);
std::optional<QString> wordAtIndex(const QString &receiver, quint64 index);

// Segments between line separators (U+000A to U+000D, U+0085, U+2028,
// U+2029), each one separator on its own: CR LF leaves an empty segment.
QStringList paragraphs(const QString &receiver);
quint64 paragraphCount(const QString &receiver);
std::optional<QString> paragraphAtIndex(const QString &receiver, quint64 index);

// Lower-cases the receiver, then upper-cases its first unit and every unit
// after ".", " ", "'" or "-" or after a point where the result ends with "Mc"
// or "Mac": "mcdonald" gives "McDonald", "o'neil" "O'Neil". Full case mapping
// on the whole receiver, so "ΝΙΚΟΣ" gives "Νικος" with final sigma. Blank: unchanged.
QString nameCaseString(const QString &receiver);

// Upper-cases the first unit of every whitespace-separated word (the rest of
// the word stays as it is), keeps one whitespace character after each word and
// drops the others, then lowers (full case mapping) the small words found
// between two spaces. The small words come from the key "titleCaseSmallWords"
// of the "ui" table (the "Localizable" table when there is no "ui" table),
// "|"-separated with a space on each side of every word; without an entry, a
// built-in English list.
// "the lord of the rings" gives "The Lord of the Rings". Blank: unchanged.
QString titleCaseString(const QString &receiver);

// Canonical decomposition without its marks (general category M); the result
// is not recomposed. "Crème brûlée" gives "Creme brulee". Blank: unchanged.
QString stripDiacritical(const QString &receiver);

} // namespace KVE_NSStringAdditions
