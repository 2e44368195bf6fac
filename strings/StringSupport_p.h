// SPDX-License-Identifier: MIT
#pragma once

// Private helpers shared by the topic files of the string library: character
// sets defined from Unicode general categories, a small scanner, and the
// default comparison (canonical equivalence, optional full case folding).
// Not part of the public interface; include only from strings/*.cpp and their tests.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace KVE_NSStringAdditions::detail {

// A set of Unicode code points. Membership below U+0080 is a bitmap lookup, so
// sets are cheap to test on ASCII text. Copyable; the named sets are made once
// and live until the process ends.
class CharacterSet
{
public:
    using Predicate = std::function<bool(char32_t)>;

    CharacterSet(); // the empty set
    explicit CharacterSet(Predicate predicate);

    // The code points of chars (a valid surrogate pair counts as one code point,
    // a lone surrogate as its own unit value).
    static CharacterSet fromCharacters(QStringView chars);

    // Zs and U+0009.
    static const CharacterSet &whitespace();
    // Z* (Zs, Zl, Zp), U+0009 to U+000D and U+0085.
    static const CharacterSet &whitespaceAndNewline();
    // U+000A to U+000D, U+0085, U+2028 and U+2029.
    static const CharacterSet &newline();
    // L*, M* and N*.
    static const CharacterSet &alphanumeric();
    // L* and M*.
    static const CharacterSet &letters();
    // Nd.
    static const CharacterSet &decimalDigits();
    // M* (Mn, Mc, Me).
    static const CharacterSet &nonBase();
    // P*.
    static const CharacterSet &punctuation();
    // S*.
    static const CharacterSet &symbols();
    // Lu and Lt.
    static const CharacterSet &uppercaseLetters();
    // Ll.
    static const CharacterSet &lowercaseLetters();
    // Cc and Cf.
    static const CharacterSet &controlCharacters();

    bool contains(char32_t c) const
    {
        if (c < 0x80)
            return (m_ascii[c >> 6] >> (c & 63)) & 1;
        return m_predicate && m_predicate(c);
    }
    // The code point starting at index i of text (see fromCharacters).
    bool containsAt(QStringView text, qsizetype i) const { return contains(codePointAt(text, i)); }

    CharacterSet inverted() const;
    CharacterSet united(const CharacterSet &other) const;

    // The code point at index i: a valid surrogate pair gives its scalar value,
    // anything else the unit itself. codePointLength gives 2 or 1 accordingly.
    static char32_t codePointAt(QStringView text, qsizetype i);
    static qsizetype codePointLength(QStringView text, qsizetype i);

private:
    void fillAscii();

    Predicate m_predicate;
    std::array<quint64, 2> m_ascii{};
};

// A forward scanner over a string, after the platform's: before each scan it
// skips the characters to be skipped (by default whitespace and newlines). A
// scan that reads nothing leaves the location where it was. Locations are
// UTF-16 indices; character sets are tested per code point.
class Scanner
{
public:
    explicit Scanner(QStringView text);

    qsizetype location() const { return m_location; }
    void setLocation(qsizetype location) { m_location = std::clamp<qsizetype>(location, 0, m_text.size()); }
    // std::nullopt skips nothing.
    void setCharactersToBeSkipped(std::optional<CharacterSet> set) { m_skip = std::move(set); }
    // Case sensitivity of scanString/scanUpToString (default: insensitive, ASCII and simple folding).
    void setCaseSensitive(bool caseSensitive) { m_caseSensitive = caseSensitive; }

    // True when only characters to be skipped remain.
    bool isAtEnd() const;
    // Moves the location past characters to be skipped.
    void skip();

    // Reads the longest non-empty run of characters in set.
    bool scanCharactersFromSet(const CharacterSet &set, QString *into = nullptr);
    // Reads up to (not including) the first character in set or the end; fails on an empty read.
    bool scanUpToCharactersFromSet(const CharacterSet &set, QString *into = nullptr);
    // Reads exactly s (literal, case as set above).
    bool scanString(QStringView s, QString *into = nullptr);
    // Reads up to the first occurrence of s or the end; fails on an empty read.
    bool scanUpToString(QStringView s, QString *into = nullptr);

private:
    qsizetype skipFrom(qsizetype i) const;

    QStringView m_text;
    qsizetype m_location = 0;
    std::optional<CharacterSet> m_skip;
    bool m_caseSensitive = false;
};

struct Range
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
    friend bool operator==(const Range &, const Range &) = default;
};

// The default comparison's search: the first occurrence of needle in text at
// or after index from. Canonically equivalent sequences match (both sides are
// compared in NFD); with Qt::CaseInsensitive both are also fully case folded.
// A match begins and ends on boundaries of combining sequences, so "e" is not
// found in "é". The range is in text's own indices and may differ in length
// from needle. An empty needle is never found. ASCII text takes a fast path.
std::optional<Range> defaultFind(QStringView text, QStringView needle,
                                 Qt::CaseSensitivity cs = Qt::CaseSensitive, qsizetype from = 0);
// The last occurrence (a backwards search over the whole text).
std::optional<Range> defaultFindLast(QStringView text, QStringView needle,
                                     Qt::CaseSensitivity cs = Qt::CaseSensitive);

// Replaces every non-overlapping occurrence found by defaultFind, from the
// start; inserted text is not searched again. An empty target replaces nothing.
QString defaultReplaceAll(QStringView text, QStringView target, QStringView replacement,
                          Qt::CaseSensitivity cs = Qt::CaseSensitive);

// UTF-8 that refuses what the platform's converter refuses: decoding fails on
// any invalid sequence (overlong forms, encoded surrogates, truncation) and
// keeps an initial byte-order mark as U+FEFF; encoding fails on a lone
// surrogate. std::nullopt on failure.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);
// The same decoding written at out, which must have room for size units (a
// UTF-8 byte never gives more than one UTF-16 unit). Advances out; false on an
// invalid sequence (out is then left somewhere inside the written part).
bool decodeUtf8StrictInto(const uchar *bytes, qsizetype size, char16_t *&out);
std::optional<QByteArray> encodeUtf8Strict(QStringView text);
// True when text holds an unpaired surrogate.
bool hasLoneSurrogate(QStringView text);

// True when every unit is below U+0080.
bool isAscii(QStringView text);

// The value of one hexadecimal digit (either case), or -1.
constexpr int hexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// A present (non-null) copy of s: Qt gives null strings for some empty results.
inline QString present(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace KVE_NSStringAdditions::detail
