// SPDX-License-Identifier: MIT
#include "StringSupport_p.h"

#include <QVarLengthArray>

#include <unicode/normalizer2.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <utility>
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

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// The comparison form of a text is its NFD (with full case folding, then NFD
// again, when case is ignored), built segment by segment: a segment starts at
// every code point with a normalisation boundary before it (ASCII always has
// one), so the form of a text is the concatenation of its segments' forms. A
// match must cover whole segments.
bool startsSegment(const icu::Normalizer2 *normalizer, char32_t c)
{
    return c < 0x80 || !normalizer || normalizer->hasBoundaryBefore(UChar32(c));
}

// Calls segment(start, end) for each segment of text from index from on (the
// first segment starts at from whatever follows); stops when it returns true.
template<typename F>
void forEachSegment(QStringView text, qsizetype from, F &&segment)
{
    const icu::Normalizer2 *normalizer = nfd();
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    qsizetype start = from;
    qsizetype i = from + CharacterSet::codePointLength(text, from);
    while (i < size) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            if (segment(start, i))
                return;
            start = i++;
            continue;
        }
        if (startsSegment(normalizer, CharacterSet::codePointAt(text, i))) {
            if (segment(start, i))
                return;
            start = i;
        }
        i += CharacterSet::codePointLength(text, i);
    }
    segment(start, size);
}

// NFD of text. ICU puts each mark of a run of marks into place by insertion,
// which is quadratic in the run's length; a long run is decomposed and stably
// sorted by combining class here instead, which gives the same order.
icu::UnicodeString nfdOf(const icu::Normalizer2 *normalizer, const icu::UnicodeString &text)
{
    if (!normalizer)
        return text;
    constexpr int32_t insertionLimit = 64;
    if (text.length() <= insertionLimit) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString out = normalizer->normalize(text, status);
        return U_SUCCESS(status) ? out : text;
    }
    icu::UnicodeString out;
    std::vector<std::pair<uint8_t, UChar32>> marks;
    auto flushMarks = [&] {
        std::stable_sort(marks.begin(), marks.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &mark : marks)
            out.append(mark.second);
        marks.clear();
    };
    auto place = [&](UChar32 c) {
        const uint8_t combiningClass = normalizer->getCombiningClass(c);
        if (combiningClass == 0) {
            flushMarks();
            out.append(c);
        } else {
            marks.emplace_back(combiningClass, c);
        }
    };
    icu::UnicodeString decomposition;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (!normalizer->getDecomposition(c, decomposition)) {
            place(c);
            continue;
        }
        for (int32_t k = 0; k < decomposition.length();) {
            const UChar32 d = decomposition.char32At(k);
            k += U16_LENGTH(d);
            place(d);
        }
    }
    flushMarks();
    return out;
}

icu::UnicodeString segmentForm(QStringView segment, bool fold)
{
    if (segment.size() == 1 && segment[0].unicode() < 0x80) {
        const char16_t unit = segment[0].unicode();
        return icu::UnicodeString(fold ? asciiLower(unit) : unit);
    }
    const icu::Normalizer2 *normalizer = nfd();
    icu::UnicodeString form = nfdOf(normalizer, icu::UnicodeString(false, segment.utf16(), int32_t(segment.size())));
    if (fold) {
        form.foldCase(U_FOLD_CASE_DEFAULT);
        form = nfdOf(normalizer, form);
    }
    return form;
}

// A needle in comparison form, with the prefix function of Knuth, Morris and
// Pratt: the text is walked once, whatever the needle.
struct Pattern
{
    std::u16string units;
    std::vector<size_t> prefix; // prefix[k]: the longest proper border of units[0..k]
    bool ascii = true;
};

Pattern makePattern(QStringView needle, bool fold)
{
    Pattern pattern;
    pattern.units.reserve(size_t(needle.size()));
    forEachSegment(needle, 0, [&](qsizetype start, qsizetype end) {
        const icu::UnicodeString form = segmentForm(needle.sliced(start, end - start), fold);
        pattern.units.append(reinterpret_cast<const char16_t *>(form.getBuffer()), size_t(form.length()));
        return false;
    });
    const std::u16string &p = pattern.units;
    pattern.prefix.assign(p.size(), 0);
    for (size_t k = 1, border = 0; k < p.size(); ++k) {
        while (border > 0 && p[k] != p[border])
            border = pattern.prefix[border - 1];
        if (p[k] == p[border])
            ++border;
        pattern.prefix[k] = border;
    }
    for (const char16_t unit : p)
        pattern.ascii = pattern.ascii && unit < 0x80;
    return pattern;
}

// Code points beyond ASCII whose comparison form is all ASCII (U+212A KELVIN
// SIGN is "K"; folded, U+00DF is "ss"): besides ASCII, the only text an ASCII
// needle can match. Every other code point breaks such a match, so the search
// for an ASCII needle never normalises anything. Made once per folding mode.
class AsciiForms
{
public:
    static const AsciiForms &instance(bool fold)
    {
        static const AsciiForms folded(true);
        static const AsciiForms exact(false);
        return fold ? folded : exact;
    }

    // True when the search may rely on the table: each listed code point
    // starts a segment, so a mark after it makes its segment unmatchable.
    bool isSound() const { return m_sound; }

    // The unit may begin a listed code point (a high surrogate of one, too).
    bool mayList(char16_t unit) const { return (m_units[unit >> 6] >> (unit & 63)) & 1; }

    // The all-ASCII form of c, or null.
    const std::u16string *form(char32_t c) const
    {
        if (c > 0xFFFF ? !mayList(QChar::highSurrogate(c)) : !mayList(char16_t(c)))
            return nullptr;
        const auto found = std::lower_bound(m_forms.begin(), m_forms.end(), c,
                                            [](const auto &entry, char32_t key) { return entry.first < key; });
        return found != m_forms.end() && found->first == c ? &found->second : nullptr;
    }

private:
    explicit AsciiForms(bool fold)
    {
        // Only code points that NFD or case folding changes can change into ASCII.
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet candidates(icu::UnicodeString(u"[[:NFD_QC=No:][:Changes_When_Casefolded:]-[\\u0000-\\u007F]"
                                                      u"-[\\uAC00-\\uD7A3]]"),
                                   status);
        if (U_FAILURE(status) || !nfd())
            return;
        for (int32_t r = 0; r < candidates.getRangeCount(); ++r) {
            for (UChar32 c = candidates.getRangeStart(r); c <= candidates.getRangeEnd(r); ++c) {
                const char16_t pair[2] = { QChar::highSurrogate(char32_t(c)), QChar::lowSurrogate(char32_t(c)) };
                const char16_t single = char16_t(c);
                const QStringView text = c > 0xFFFF ? QStringView(pair, 2) : QStringView(&single, 1);
                const icu::UnicodeString form = segmentForm(text, fold);
                bool ascii = true;
                for (int32_t k = 0; k < form.length(); ++k)
                    ascii = ascii && form.charAt(k) < 0x80;
                if (!ascii)
                    continue;
                if (!startsSegment(nfd(), char32_t(c)))
                    return;
                m_forms.emplace_back(char32_t(c), std::u16string(reinterpret_cast<const char16_t *>(form.getBuffer()),
                                                                 size_t(form.length())));
                const char16_t first = text[0].unicode();
                m_units[first >> 6] |= quint64(1) << (first & 63);
            }
        }
        m_sound = true;
    }

    bool m_sound = false;
    std::array<quint64, 1024> m_units{}; // one bit per UTF-16 unit
    std::vector<std::pair<char32_t, std::u16string>> m_forms; // by code point
};

enum class AfterMatch { Stop, Overlapping, Past };

// Feeds comparison-form units to the pattern's automaton and keeps, for the
// last units fed, where their segment starts in the text and whether they
// begin it. A match counts only from the first unit of a segment to the last
// unit of one; the caller says when a unit ends its segment.
class Matcher
{
public:
    explicit Matcher(const Pattern &pattern)
        : m_pattern(pattern)
        , m_slots(qsizetype(pattern.units.size()))
    { }

    size_t state() const { return m_state; }
    void reset() { m_state = 0; }

    // Feeds one unit that belongs to the segment starting at origin; true
    // when the needle's form ends with it.
    bool feed(char16_t unit, qsizetype origin, bool beginsSegment)
    {
        const std::u16string &p = m_pattern.units;
        while (m_state > 0 && p[m_state] != unit)
            m_state = m_pattern.prefix[m_state - 1];
        if (p[m_state] == unit)
            ++m_state;
        m_slots[qsizetype(m_fed % p.size())] = Slot{ origin, beginsSegment };
        ++m_fed;
        return m_state == p.size();
    }

    // After feed() gave true: the match, when its units span whole segments
    // (segmentEnd: the text index where the segment of the last unit ends, or
    // -1 when that unit does not end it).
    std::optional<Range> match(qsizetype segmentEnd) const
    {
        const Slot &first = m_slots[qsizetype((m_fed - m_pattern.units.size()) % m_pattern.units.size())];
        if (segmentEnd < 0 || !first.beginsSegment)
            return std::nullopt;
        return Range{ first.origin, segmentEnd - first.origin };
    }

    // Goes on after a full match: the next one may overlap it, or must start
    // after it.
    void next(AfterMatch after)
    {
        m_state = after == AfterMatch::Past ? 0 : m_pattern.prefix[m_state - 1];
    }

private:
    struct Slot
    {
        qsizetype origin = 0;
        bool beginsSegment = false;
    };

    const Pattern &m_pattern;
    QVarLengthArray<Slot, 32> m_slots;
    size_t m_state = 0;
    size_t m_fed = 0;
};

// An ASCII needle: ASCII text is its own form and every other code point is
// a listed one or a break, so nothing is normalised; a match ends where the
// next code point starts a segment. onMatch(range) says how to go on.
template<typename OnMatch>
void asciiNeedleMatches(QStringView text, qsizetype from, const Pattern &pattern, bool fold, const AsciiForms &forms,
                        OnMatch &&onMatch)
{
    const icu::Normalizer2 *normalizer = nfd();
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    const char16_t first = pattern.units.front();
    Matcher matcher(pattern);
    auto endsSegment = [&](qsizetype i) {
        return i >= size || units[i] < 0x80 || startsSegment(normalizer, CharacterSet::codePointAt(text, i));
    };
    // False to stop.
    auto full = [&](qsizetype segmentEnd) {
        if (const std::optional<Range> range = matcher.match(segmentEnd)) {
            const AfterMatch after = onMatch(*range);
            if (after == AfterMatch::Stop)
                return false;
            matcher.next(after);
        } else {
            matcher.next(AfterMatch::Overlapping);
        }
        return true;
    };

    qsizetype i = from;
    while (i < size) {
        if (matcher.state() == 0) {
            // Nothing in hand: only the needle's first unit or a listed code point can begin a match.
            while (i < size) {
                const char16_t unit = units[i];
                if (unit < 0x80 ? (fold ? asciiLower(unit) : unit) == first : forms.mayList(unit))
                    break;
                ++i;
            }
            if (i >= size)
                return;
        }
        const char16_t unit = units[i];
        if (unit < 0x80) {
            ++i;
            if (matcher.feed(fold ? asciiLower(unit) : unit, i - 1, true) && !full(endsSegment(i) ? i : -1))
                return;
            continue;
        }
        const qsizetype length = CharacterSet::codePointLength(text, i);
        const std::u16string *form = forms.form(CharacterSet::codePointAt(text, i));
        if (!form) {
            matcher.reset();
            i += length;
            continue;
        }
        const qsizetype origin = i;
        i += length;
        for (size_t k = 0; k < form->size(); ++k) {
            const bool last = k + 1 == form->size();
            if (matcher.feed((*form)[k], origin, k == 0) && !full(last && endsSegment(i) ? i : -1))
                return;
        }
    }
}

// Any needle: each segment is normalised once, and only when it is no longer
// than the needle's form (a longer one cannot lie inside a match).
template<typename OnMatch>
void segmentMatches(QStringView text, qsizetype from, const Pattern &pattern, bool fold, OnMatch &&onMatch)
{
    Matcher matcher(pattern);
    const qsizetype limit = qsizetype(pattern.units.size());
    forEachSegment(text, from, [&](qsizetype start, qsizetype end) {
        const QStringView segment = text.sliced(start, end - start);
        qsizetype codePoints = 0;
        for (qsizetype i = 0; i < segment.size() && codePoints <= limit; i += CharacterSet::codePointLength(segment, i))
            ++codePoints;
        if (codePoints > limit) {
            matcher.reset();
            return false;
        }
        const icu::UnicodeString form = segmentForm(segment, fold);
        for (int32_t k = 0; k < form.length(); ++k) {
            if (!matcher.feed(form.charAt(k), start, k == 0))
                continue;
            const std::optional<Range> range = matcher.match(k + 1 == form.length() ? end : -1);
            const AfterMatch after = range ? onMatch(*range) : AfterMatch::Overlapping;
            if (after == AfterMatch::Stop)
                return true;
            matcher.next(after);
        }
        return false;
    });
}

// Every occurrence of needle in text from index from on, in order, handed to
// onMatch, which says how to go on.
template<typename OnMatch>
void forEachMatch(QStringView text, QStringView needle, Qt::CaseSensitivity cs, qsizetype from, OnMatch &&onMatch)
{
    const bool fold = cs == Qt::CaseInsensitive;
    const Pattern pattern = makePattern(needle, fold);
    const AsciiForms &forms = AsciiForms::instance(fold);
    if (pattern.ascii && forms.isSound())
        asciiNeedleMatches(text, from, pattern, fold, forms, onMatch);
    else
        segmentMatches(text, from, pattern, fold, onMatch);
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
    std::optional<Range> found;
    forEachMatch(text, needle, cs, from, [&](Range range) {
        found = range;
        return AfterMatch::Stop;
    });
    return found;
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
    std::optional<Range> last;
    forEachMatch(text, needle, cs, 0, [&](Range range) {
        last = range;
        return AfterMatch::Overlapping;
    });
    return last;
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
        forEachMatch(text, target, cs, 0, [&](Range range) {
            replace(range);
            return AfterMatch::Past;
        });
    }
    if (copied == 0)
        return text.toString();
    result += text.sliced(copied);
    return present(result);
}

} // namespace KVE_NSStringAdditions::detail
