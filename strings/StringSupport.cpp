// SPDX-License-Identifier: MIT
#include "StringSupport_p.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <vector>

namespace KVE_NSStringAdditions::detail {

namespace {

bool inCategories(char32_t c, std::initializer_list<QChar::Category> categories)
{
    const QChar::Category category = QChar::category(c);
    for (QChar::Category candidate : categories) {
        if (candidate == category)
            return true;
    }
    return false;
}

bool isLetterCategory(char32_t c)
{
    return inCategories(c, {QChar::Letter_Uppercase, QChar::Letter_Lowercase, QChar::Letter_Titlecase,
                            QChar::Letter_Modifier, QChar::Letter_Other});
}

bool isMarkCategory(char32_t c)
{
    return inCategories(c, {QChar::Mark_NonSpacing, QChar::Mark_SpacingCombining, QChar::Mark_Enclosing});
}

bool isNumberCategory(char32_t c)
{
    return inCategories(c, {QChar::Number_DecimalDigit, QChar::Number_Letter, QChar::Number_Other});
}

bool isSeparatorCategory(char32_t c)
{
    return inCategories(c, {QChar::Separator_Space, QChar::Separator_Line, QChar::Separator_Paragraph});
}

} // namespace

CharacterSet::CharacterSet() = default;

CharacterSet::CharacterSet(Predicate predicate)
    : m_predicate(std::move(predicate))
{
    fillAscii();
}

void CharacterSet::fillAscii()
{
    m_ascii = {};
    if (!m_predicate)
        return;
    for (char32_t c = 0; c < 0x80; ++c) {
        if (m_predicate(c))
            m_ascii[c >> 6] |= quint64(1) << (c & 63);
    }
}

CharacterSet CharacterSet::fromCharacters(QStringView chars)
{
    std::vector<char32_t> points;
    for (qsizetype i = 0; i < chars.size(); i += codePointLength(chars, i))
        points.push_back(codePointAt(chars, i));
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return CharacterSet([points = std::move(points)](char32_t c) {
        return std::binary_search(points.begin(), points.end(), c);
    });
}

const CharacterSet &CharacterSet::whitespace()
{
    static const CharacterSet set([](char32_t c) {
        return c == 0x09 || QChar::category(c) == QChar::Separator_Space;
    });
    return set;
}

const CharacterSet &CharacterSet::whitespaceAndNewline()
{
    static const CharacterSet set([](char32_t c) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x85 || isSeparatorCategory(c);
    });
    return set;
}

const CharacterSet &CharacterSet::newline()
{
    static const CharacterSet set([](char32_t c) {
        return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
    });
    return set;
}

const CharacterSet &CharacterSet::alphanumeric()
{
    static const CharacterSet set([](char32_t c) {
        return isLetterCategory(c) || isMarkCategory(c) || isNumberCategory(c);
    });
    return set;
}

const CharacterSet &CharacterSet::letters()
{
    static const CharacterSet set([](char32_t c) { return isLetterCategory(c) || isMarkCategory(c); });
    return set;
}

const CharacterSet &CharacterSet::decimalDigits()
{
    static const CharacterSet set([](char32_t c) { return QChar::category(c) == QChar::Number_DecimalDigit; });
    return set;
}

const CharacterSet &CharacterSet::nonBase()
{
    static const CharacterSet set(isMarkCategory);
    return set;
}

const CharacterSet &CharacterSet::punctuation()
{
    static const CharacterSet set([](char32_t c) {
        return inCategories(c, {QChar::Punctuation_Connector, QChar::Punctuation_Dash, QChar::Punctuation_Open,
                                QChar::Punctuation_Close, QChar::Punctuation_InitialQuote,
                                QChar::Punctuation_FinalQuote, QChar::Punctuation_Other});
    });
    return set;
}

const CharacterSet &CharacterSet::symbols()
{
    static const CharacterSet set([](char32_t c) {
        return inCategories(c, {QChar::Symbol_Math, QChar::Symbol_Currency, QChar::Symbol_Modifier,
                                QChar::Symbol_Other});
    });
    return set;
}

const CharacterSet &CharacterSet::uppercaseLetters()
{
    static const CharacterSet set([](char32_t c) {
        return inCategories(c, {QChar::Letter_Uppercase, QChar::Letter_Titlecase});
    });
    return set;
}

const CharacterSet &CharacterSet::lowercaseLetters()
{
    static const CharacterSet set([](char32_t c) { return QChar::category(c) == QChar::Letter_Lowercase; });
    return set;
}

const CharacterSet &CharacterSet::controlCharacters()
{
    static const CharacterSet set([](char32_t c) {
        return inCategories(c, {QChar::Other_Control, QChar::Other_Format});
    });
    return set;
}

CharacterSet CharacterSet::inverted() const
{
    return CharacterSet([inner = m_predicate](char32_t c) { return !(inner && inner(c)); });
}

CharacterSet CharacterSet::united(const CharacterSet &other) const
{
    return CharacterSet([a = m_predicate, b = other.m_predicate](char32_t c) {
        return (a && a(c)) || (b && b(c));
    });
}

char32_t CharacterSet::codePointAt(QStringView text, qsizetype i)
{
    const QChar unit = text[i];
    if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[i + 1]);
    return unit.unicode();
}

qsizetype CharacterSet::codePointLength(QStringView text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

// Scanner

Scanner::Scanner(QStringView text)
    : m_text(text)
    , m_skip(CharacterSet::whitespaceAndNewline())
{
}

qsizetype Scanner::skipFrom(qsizetype i) const
{
    if (!m_skip)
        return i;
    while (i < m_text.size() && m_skip->containsAt(m_text, i))
        i += CharacterSet::codePointLength(m_text, i);
    return i;
}

bool Scanner::isAtEnd() const
{
    return skipFrom(m_location) >= m_text.size();
}

void Scanner::skip()
{
    m_location = skipFrom(m_location);
}

bool Scanner::scanCharactersFromSet(const CharacterSet &set, QString *into)
{
    const qsizetype start = skipFrom(m_location);
    qsizetype end = start;
    while (end < m_text.size() && set.containsAt(m_text, end))
        end += CharacterSet::codePointLength(m_text, end);
    if (end == start)
        return false;
    if (into)
        *into = m_text.sliced(start, end - start).toString();
    m_location = end;
    return true;
}

bool Scanner::scanUpToCharactersFromSet(const CharacterSet &set, QString *into)
{
    const qsizetype start = skipFrom(m_location);
    qsizetype end = start;
    while (end < m_text.size() && !set.containsAt(m_text, end))
        end += CharacterSet::codePointLength(m_text, end);
    if (end == start)
        return false;
    if (into)
        *into = m_text.sliced(start, end - start).toString();
    m_location = end;
    return true;
}

bool Scanner::scanString(QStringView s, QString *into)
{
    const qsizetype start = skipFrom(m_location);
    if (s.isEmpty() || !m_text.sliced(start).startsWith(s, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive))
        return false;
    if (into)
        *into = m_text.sliced(start, s.size()).toString();
    m_location = start + s.size();
    return true;
}

bool Scanner::scanUpToString(QStringView s, QString *into)
{
    const qsizetype start = skipFrom(m_location);
    qsizetype end = s.isEmpty() ? -1 : m_text.indexOf(s, start, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (end < 0)
        end = m_text.size();
    if (end == start)
        return false;
    if (into)
        *into = m_text.sliced(start, end - start).toString();
    m_location = end;
    return true;
}

// UTF-8

// Well-formed sequences exactly as the Unicode standard's table of them: no
// overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool decodeUtf8StrictInto(const uchar *bytes, qsizetype size, char16_t *&out)
{
    qsizetype i = 0;
    while (i < size) {
        const uchar lead = bytes[i];
        if (lead < 0x80) {
            *out++ = lead;
            ++i;
            continue;
        }
        qsizetype length = 0;
        uchar low = 0x80;
        uchar high = 0xBF;
        char32_t c = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (i + length > size)
            return false;
        for (qsizetype k = 1; k < length; ++k) {
            const uchar next = bytes[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        if (c >= 0x10000) {
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        } else {
            *out++ = char16_t(c);
        }
        i += length;
    }
    return true;
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = begin;
    if (!decodeUtf8StrictInto(reinterpret_cast<const uchar *>(bytes.data()), bytes.size(), out))
        return std::nullopt;
    text.truncate(out - begin);
    return present(text);
}

bool hasLoneSurrogate(QStringView text)
{
    // Most text has no surrogate at all: find the first one quickly.
    const char16_t *units = text.utf16();
    qsizetype first = 0;
    while (first < text.size() && (units[first] & 0xF800) != 0xD800)
        ++first;
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            return true;
    }
    return false;
}

std::optional<QByteArray> encodeUtf8Strict(QStringView text)
{
    if (hasLoneSurrogate(text))
        return std::nullopt;
    return text.toUtf8();
}

// Default comparison

bool isAscii(QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    char16_t acc = 0;
    for (; p != end; ++p)
        acc |= *p;
    return acc < 0x80;
}

namespace {

const icu::Normalizer2 *nfd()
{
    static const icu::Normalizer2 *instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2 *n = icu::Normalizer2::getNFDInstance(status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return instance;
}

// The text in its comparison form, split into segments that start at
// normalisation boundaries (so NFD of the whole is the concatenation of the
// segments' NFD). For each unit of the form: the text index of its segment and
// whether it begins a segment. One extra entry closes the form.
struct ComparisonForm
{
    std::u16string units;
    std::vector<qsizetype> origin;
    std::vector<bool> boundary;
};

ComparisonForm comparisonForm(QStringView text, bool fold)
{
    ComparisonForm form;
    form.units.reserve(size_t(text.size()));
    form.origin.reserve(size_t(text.size()) + 1);
    form.boundary.reserve(size_t(text.size()) + 1);
    const icu::Normalizer2 *normalizer = nfd();

    auto appendSegment = [&](qsizetype start, qsizetype end) {
        if (end - start == 1 && text[start].unicode() < 0x80) {
            char16_t unit = text[start].unicode();
            if (fold && unit >= u'A' && unit <= u'Z')
                unit = char16_t(unit + 32);
            form.units.push_back(unit);
            form.origin.push_back(start);
            form.boundary.push_back(true);
            return;
        }
        icu::UnicodeString segment(false, text.utf16() + start, int32_t(end - start));
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString out = normalizer ? normalizer->normalize(segment, status) : segment;
        if (U_FAILURE(status))
            out = segment;
        if (fold) {
            out.foldCase(U_FOLD_CASE_DEFAULT);
            status = U_ZERO_ERROR;
            icu::UnicodeString again = normalizer ? normalizer->normalize(out, status) : out;
            if (U_SUCCESS(status))
                out = again;
        }
        for (int32_t k = 0; k < out.length(); ++k) {
            form.units.push_back(out.charAt(k));
            form.origin.push_back(start);
            form.boundary.push_back(k == 0);
        }
    };

    qsizetype segmentStart = 0;
    for (qsizetype i = 0; i < text.size(); i += CharacterSet::codePointLength(text, i)) {
        if (i == segmentStart)
            continue;
        const char32_t c = CharacterSet::codePointAt(text, i);
        if (c < 0x80 || !normalizer || normalizer->hasBoundaryBefore(UChar32(c))) {
            appendSegment(segmentStart, i);
            segmentStart = i;
        }
    }
    if (segmentStart < text.size())
        appendSegment(segmentStart, text.size());
    form.origin.push_back(text.size());
    form.boundary.push_back(true);
    return form;
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// The tracker tests every line for several phrases: a plain loop over ASCII
// beats the general folding search on short lines.
qsizetype asciiFindCaseInsensitive(QStringView text, QStringView needle, qsizetype from)
{
    const char16_t *t = text.utf16();
    const char16_t *n = needle.utf16();
    const qsizetype last = text.size() - needle.size();
    const char16_t first = asciiLower(n[0]);
    for (qsizetype at = from; at <= last; ++at) {
        if (asciiLower(t[at]) != first)
            continue;
        qsizetype k = 1;
        while (k < needle.size() && asciiLower(t[at + k]) == asciiLower(n[k]))
            ++k;
        if (k == needle.size())
            return at;
    }
    return -1;
}

std::optional<Range> rangeInText(const ComparisonForm &form, size_t at, size_t length)
{
    if (!form.boundary[at] || !form.boundary[at + length])
        return std::nullopt;
    return Range{form.origin[at], form.origin[at + length] - form.origin[at]};
}

} // namespace

std::optional<Range> defaultFind(QStringView text, QStringView needle, Qt::CaseSensitivity cs, qsizetype from)
{
    from = std::max<qsizetype>(from, 0);
    if (needle.isEmpty() || from >= text.size())
        return std::nullopt;
    if (isAscii(text) && isAscii(needle)) {
        const qsizetype at = cs == Qt::CaseSensitive ? text.indexOf(needle, from) : asciiFindCaseInsensitive(text, needle, from);
        if (at < 0)
            return std::nullopt;
        return Range{at, needle.size()};
    }
    const bool fold = cs == Qt::CaseInsensitive;
    const QStringView rest = text.sliced(from);
    const ComparisonForm hay = comparisonForm(rest, fold);
    const ComparisonForm pin = comparisonForm(needle, fold);
    const std::u16string_view hayUnits(hay.units);
    for (size_t at = hayUnits.find(pin.units); at != std::u16string_view::npos;
         at = hayUnits.find(pin.units, at + 1)) {
        if (std::optional<Range> range = rangeInText(hay, at, pin.units.size())) {
            range->start += from;
            return range;
        }
    }
    return std::nullopt;
}

std::optional<Range> defaultFindLast(QStringView text, QStringView needle, Qt::CaseSensitivity cs)
{
    if (needle.isEmpty() || text.isEmpty())
        return std::nullopt;
    if (isAscii(text) && isAscii(needle)) {
        const qsizetype at = text.lastIndexOf(needle, -1, cs);
        if (at < 0)
            return std::nullopt;
        return Range{at, needle.size()};
    }
    const bool fold = cs == Qt::CaseInsensitive;
    const ComparisonForm hay = comparisonForm(text, fold);
    const ComparisonForm pin = comparisonForm(needle, fold);
    const std::u16string_view hayUnits(hay.units);
    if (pin.units.size() > hayUnits.size())
        return std::nullopt;
    for (size_t at = hayUnits.rfind(pin.units); at != std::u16string_view::npos;
         at = at == 0 ? std::u16string_view::npos : hayUnits.rfind(pin.units, at - 1)) {
        if (std::optional<Range> range = rangeInText(hay, at, pin.units.size()))
            return range;
    }
    return std::nullopt;
}

QString defaultReplaceAll(QStringView text, QStringView target, QStringView replacement, Qt::CaseSensitivity cs)
{
    if (target.isEmpty() || text.isEmpty())
        return text.toString();
    QString result;
    qsizetype copied = 0;
    auto replace = [&](Range range) {
        result += text.sliced(copied, range.start - copied);
        result += replacement;
        copied = range.end();
    };
    if (isAscii(text) && isAscii(target)) {
        auto find = [&](qsizetype from) {
            return cs == Qt::CaseSensitive ? text.indexOf(target, from) : asciiFindCaseInsensitive(text, target, from);
        };
        for (qsizetype at = find(0); at >= 0; at = find(at + target.size()))
            replace(Range{at, target.size()});
    } else {
        // One comparison form for the whole text, walked from match to match.
        const bool fold = cs == Qt::CaseInsensitive;
        const ComparisonForm hay = comparisonForm(text, fold);
        const ComparisonForm pin = comparisonForm(target, fold);
        const std::u16string_view hayUnits(hay.units);
        size_t at = hayUnits.find(pin.units);
        while (at != std::u16string_view::npos) {
            if (std::optional<Range> range = rangeInText(hay, at, pin.units.size())) {
                replace(*range);
                at = hayUnits.find(pin.units, at + pin.units.size());
            } else {
                at = hayUnits.find(pin.units, at + 1);
            }
        }
    }
    if (copied == 0)
        return text.toString();
    result += text.sliced(copied);
    return present(result);
}

} // namespace KVE_NSStringAdditions::detail
