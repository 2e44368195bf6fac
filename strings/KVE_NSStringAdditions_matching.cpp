// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"
#include "LocaleScope_p.h"
#include "StringSupport_p.h"

#include "CountryCode.h"

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/coll.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <regex.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace KVE_NSStringAdditions {

namespace {

    using detail::CharacterSet;

    // The receiver as the C string the matcher sees, with the way back from byte
    // offsets to UTF-16 indices. A lone surrogate is written as U+FFFD, so every
    // unit still has bytes of its own.
    class Utf8Text
    {
    public:
        // Builds the bytes and both index tables in one pass. For "aé" the bytes are 61 C3 A9,
        // m_indexOfByte is 0, 1, 1, 2 and m_byteOfIndex is 0, 1, 3.
        explicit Utf8Text(QStringView text)
        {
            // In ASCII text a byte offset equals its UTF-16 index, so both tables stay empty and
            // the lookups return their argument.
            if (detail::isAscii(text)) {
                m_bytes = text.toLatin1();
                return;
            }
            // Three bytes per unit is the worst case: a surrogate pair takes four bytes, but for
            // two units.
            m_bytes.reserve(text.size() * 3);
            m_indexOfByte.reserve(text.size() * 3 + 1);
            m_byteOfIndex.reserve(text.size() + 1);
            qsizetype i = 0;
            while (i < text.size()) {
                const char32_t c = CharacterSet::codePointAt(text, i);
                const qsizetype units = CharacterSet::codePointLength(text, i);
                const char32_t scalar = (c >= 0xD800 && c <= 0xDFFF) ? U'\uFFFD' : c;
                const qsizetype before = m_bytes.size();
                appendUtf8(scalar);
                // Each byte of a character points to its first unit, so an offset inside an
                // encoding still gives the start of that character.
                for (qsizetype b = before; b < m_bytes.size(); ++b)
                    m_indexOfByte.push_back(i);
                // Both units of a surrogate pair get the same byte offset, that of the pair's
                // first byte.
                for (qsizetype u = 0; u < units; ++u)
                    m_byteOfIndex.push_back(before);
                i += units;
            }
            // The closing entries make the end of the text a valid argument: a match that reaches
            // the end has an offset equal to size().
            m_indexOfByte.push_back(text.size());
            m_byteOfIndex.push_back(m_bytes.size());
        }

        const char *data() const { return m_bytes.constData(); }
        qsizetype size() const { return m_bytes.size(); }
        // The index of the character whose encoding holds the byte at offset.
        qsizetype indexOfByte(qsizetype offset) const
        {
            return m_indexOfByte.empty() ? offset : m_indexOfByte[size_t(offset)];
        }
        qsizetype byteOfIndex(qsizetype index) const
        {
            return m_byteOfIndex.empty() ? index : m_byteOfIndex[size_t(index)];
        }

    private:
        // Writes the lead byte, then six bits per following byte. U+20AC takes the third branch:
        // 0x20AC >> 12 is 2, giving E2, then 82 and AC. Surrogates must be replaced before the
        // call, as the constructor does.
        void appendUtf8(char32_t c)
        {
            if (c < 0x80) {
                m_bytes.append(char(c));
            } else if (c < 0x800) {
                m_bytes.append(char(0xC0 | (c >> 6)));
                m_bytes.append(char(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                m_bytes.append(char(0xE0 | (c >> 12)));
                m_bytes.append(char(0x80 | ((c >> 6) & 0x3F)));
                m_bytes.append(char(0x80 | (c & 0x3F)));
            } else {
                m_bytes.append(char(0xF0 | (c >> 18)));
                m_bytes.append(char(0x80 | ((c >> 12) & 0x3F)));
                m_bytes.append(char(0x80 | ((c >> 6) & 0x3F)));
                m_bytes.append(char(0x80 | (c & 0x3F)));
            }
        }

        QByteArray m_bytes;
        std::vector<qsizetype> m_indexOfByte; // empty for ASCII text, where both are the same
        std::vector<qsizetype> m_byteOfIndex;
    };

    // A pattern compiled with regcomp, freed with the object.
    class CompiledPattern
    {
    public:
        // Extended syntax is added to whatever options the caller gives. The locale for the match
        // must already be in force here, since regcomp interprets the pattern bytes by the current
        // locale.
        CompiledPattern(const QString &pattern, quint64 options)
        {
            // A null pattern is refused without calling regcomp and reports REG_BADPAT, so callers
            // handle it like a pattern that does not compile.
            if (pattern.isNull()) {
                m_status = REG_BADPAT;
                return;
            }
            m_status = regcomp(&m_regex, pattern.toUtf8().constData(), int(options | REG_EXTENDED));
        }
        ~CompiledPattern()
        {
            // Only a successful regcomp leaves something to free; after a failure the contents of
            // m_regex must not be passed to regfree.
            if (m_status == 0)
                regfree(&m_regex);
        }
        // A copy would share the memory regcomp allocated, and both destructors would free it.
        CompiledPattern(const CompiledPattern &) = delete;
        CompiledPattern &operator=(const CompiledPattern &) = delete;

        int status() const { return m_status; }
        const regex_t *regex() const { return &m_regex; }
        size_t subexpressionCount() const { return m_status == 0 ? m_regex.re_nsub : 0; }

        // Turns a regcomp or regexec code into the error callers see. regerror cuts a long message
        // to the buffer and ends it with a NUL.
        MatchingError error(int code) const
        {
            char message[256] = {};
            regerror(code, &m_regex, message, sizeof message);
            return { QString::fromUtf16(matchingErrorDomain), code, QString::fromUtf8(message) };
        }

    private:
        regex_t m_regex {};
        int m_status = REG_BADPAT;
    };

    // Index of the first line break at or after from, or -1 when there is none.
    qsizetype firstNewline(const QString &text, qsizetype from)
    {
        const CharacterSet &newline = CharacterSet::newline();
        for (qsizetype i = from; i < text.size(); ++i) {
            if (newline.contains(text.at(i).unicode()))
                return i;
        }
        return -1;
    }

    // Every extended pattern that matched nowhere in a text also matches nowhere
    // in a later part of it that starts after a line break, unless it can see the
    // start of the text: "^" and "\`" do. A NUL ends the C string early, so text
    // after it is only seen later.
    bool canMatchLater(const QString &pattern, const QString &text)
    {
        // The test looks at the pattern's text only, so "[^a]" counts as well. That costs extra
        // searches but loses no match.
        return pattern.contains(u'^') || pattern.contains(u"\\`"_s) || text.contains(QChar(0));
    }

    // Shared body of the integer parsers; convert is a function of the strtoll_l kind. Digits at
    // the start are enough: "12abc" stores 12 and returns true, while "abc" stores 0 and returns
    // false. value may be null when only the verdict is wanted.
    template <typename T, typename Convert> bool parseInteger(const QString &receiver, T *value, Convert convert)
    {
        if (receiver.isNull()) {
            if (value)
                *value = 0;
            return false;
        }
        // Kept in a variable because end points into these bytes and is compared with their start
        // below.
        const QByteArray utf8 = receiver.toUtf8();
        char *end = nullptr;
        const int savedErrno = errno;
        // The conversion functions set errno on overflow but do not clear it on success, so an old
        // value would look like a failure. The caller's errno is put back afterwards.
        errno = 0;
        const T result = convert(utf8.constData(), &end, 10, detail::cLocale());
        const int error = errno;
        errno = savedErrno;
        // The value is stored on failure too: after an overflow it is the nearest limit of the
        // type, although the function returns false.
        if (value)
            *value = result;
        // glibc leaves errno alone when no digit is read: that counts as failure too.
        return error == 0 && end != utf8.constData();
    }

} // namespace

// Runs one search and returns the whole match followed by its subexpressions, at most count of
// them. A negative count only tests for a match and returns the receiver itself; ranges is written
// only when the list is built.
QStringList _substringsMatchingRegularExpression(const QString &receiver, const QString &pattern, qint64 count,
    quint64 options, QList<StringRange> *ranges, std::optional<MatchingError> *error)
{
    if (error)
        error->reset();
    if (receiver.isNull())
        return {};

    // Must come before the pattern is compiled and last until the search is done, because regcomp
    // and regexec both read multibyte text by the current locale.
    const detail::LocaleScope locale(detail::utf8Locale());
    const CompiledPattern compiled(pattern, options);
    int status = compiled.status();
    std::vector<regmatch_t> matches;
    // Encoding the receiver is skipped when the pattern did not compile, as nothing will be
    // searched.
    Utf8Text text(status == 0 ? QStringView(receiver) : QStringView());
    if (status == 0) {
        // Entries past the pattern's own subexpressions would stay unset and
        // end the list anyway, so a huge count needs no huge table. Entries
        // start unset: with REG_NOSUB regexec leaves them alone.
        if (count >= 0)
            matches.assign(
                size_t(std::min<quint64>(quint64(count), compiled.subexpressionCount()) + 1), regmatch_t { -1, -1 });
        // With a negative count the table is empty and regexec gets no place for offsets, only its
        // return code matters.
        status = regexec(compiled.regex(), text.data(), matches.size(), matches.empty() ? nullptr : matches.data(), 0);
    }
    // A text without a match arrives here too, with REG_NOMATCH, so the caller tells it from a bad
    // pattern by the error code.
    if (status != 0) {
        if (error)
            *error = compiled.error(status);
        return {};
    }
    if (count < 0)
        return { receiver };

    QStringList result;
    QList<StringRange> found;
    for (const regmatch_t &match : matches) {
        // The list ends at the first group that took no part in the match. "(a)(b)?" on "ac" gives
        // "a", "a" and stops at the unset third entry.
        if (match.rm_so < 0 || match.rm_eo < 0)
            break;
        // regexec reports byte offsets, while the strings and ranges handed out count UTF-16
        // units.
        const qsizetype start = text.indexOfByte(match.rm_so);
        const qsizetype end = text.indexOfByte(match.rm_eo);
        result.append(detail::present(receiver.mid(start, end - start)));
        found.append({ start, end - start });
    }
    if (ranges)
        *ranges = found;
    return result;
}

// Collects successive matches by searching the rest of the receiver again after each one. With
// "[0-9]+" on "a1b22" the first match is at 1 to 2, so the search resumes at index 2 and finds
// "22". A null receiver or a pattern that does not compile gives an empty list.
QStringList substringsMatchingRegularExpression(const QString &receiver, const QString &pattern)
{
    if (receiver.isNull())
        return {};
    const detail::LocaleScope locale(detail::utf8Locale());
    const CompiledPattern compiled(pattern, 0);
    if (compiled.status() != 0)
        return {};

    // What is left to search is always a tail of the receiver, so it is
    // encoded once and searched from a moving offset.
    const Utf8Text text(receiver);
    // Decided once, as neither the pattern nor the receiver changes during the loop.
    const bool mayMatchLater = canMatchLater(pattern, receiver);
    QStringList result;
    qsizetype start = 0;
    qsizetype nul = -1; // the first NUL at or after the search offset, or the end
    for (;;) {
        const qsizetype base = text.byteOfIndex(start);
        // The scan is repeated only once the offset has passed the NUL found before, so the
        // receiver is not rescanned for each match. The initial -1 forces the first scan.
        if (nul < base) {
            const void *found = std::memchr(text.data() + base, 0, size_t(text.size() - base));
            nul = found ? static_cast<const char *>(found) - text.data() : text.size();
        }
        // REG_STARTEND spares regexec a strlen of the whole rest on every
        // call; the rest still ends at a NUL, as a C string would.
        regmatch_t match {};
        // With REG_STARTEND this entry is input as well as output, so it is set afresh in every
        // round.
        match.rm_so = 0;
        match.rm_eo = regoff_t(nul - base);
        qsizetype step = 0;
        // The rest is passed as a text of its own, so "^" matches at its start: "^a" on "aa" gives
        // two matches.
        const int status = regexec(compiled.regex(), text.data() + base, 1, &match, REG_STARTEND);
        if (status == 0 && match.rm_so >= 0) {
            // The offsets found are relative to the start of the rest, so base is added before the
            // way back to indices.
            const qsizetype matchStart = text.indexOfByte(base + match.rm_so);
            const qsizetype matchEnd = text.indexOfByte(base + match.rm_eo);
            result.append(detail::present(receiver.mid(matchStart, matchEnd - matchStart)));
            // The step covers the text before the match as well as the match itself.
            step = matchEnd - start;
            // An empty match at the start would search the same text again for ever.
            if (step < 1)
                step = start < receiver.size() ? CharacterSet::codePointLength(receiver, start) : 1;
        } else {
            // Searching the later lines could find nothing new, so one failed search ends the
            // loop.
            if (!mayMatchLater)
                break;
            // Drop the first line; the step then skips its line break.
            const qsizetype newline = firstNewline(receiver, start);
            if (newline < 0)
                break;
            start = newline;
            step = 1;
        }
        // Stops when the step uses up the receiver, so the empty rest is not searched: "x*" on
        // "ab" gives two empty matches, at 0 and 1, and none at the end. An empty receiver is
        // still searched once.
        if (receiver.size() - start <= step)
            break;
        start += step;
    }
    return result;
}

// Tells whether the pattern matches somewhere in the receiver; a pattern that does not compile
// counts as no match. No offsets are asked for, hence the empty match table.
bool grep(const QString &receiver, const QString &pattern, quint64 options)
{
    if (receiver.isNull())
        return false;
    const detail::LocaleScope locale(detail::utf8Locale());
    const CompiledPattern compiled(pattern, options);
    if (compiled.status() != 0)
        return false;
    const Utf8Text text(receiver);
    return regexec(compiled.regex(), text.data(), 0, nullptr, 0) == 0;
}

// Unlike the functions above, this uses ICU's pattern syntax and demands that the whole receiver
// match: "a" does not validate "ab".
bool validateWithRegEx(const QString &receiver, const QString &pattern)
{
    if (receiver.isNull() || pattern.isNull())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // This constructor makes a read-only alias of the QString's buffer instead of a copy, so
    // pattern must stay alive and unchanged while icuPattern is in use.
    const icu::UnicodeString icuPattern(
        false, reinterpret_cast<const UChar *>(pattern.constData()), int32_t(pattern.size()));
    // Also an alias. The matcher keeps a reference to input and to the compiled pattern, so both
    // are declared before it and destroyed after it.
    const icu::UnicodeString input(
        false, reinterpret_cast<const UChar *>(receiver.constData()), int32_t(receiver.size()));
    // Compiled apart rather than with RegexPattern::matches, which crashes in
    // ICU 72 on a pattern it cannot compile.
    UParseError parseError {};
    const std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(icuPattern, 0, parseError, status));
    if (U_FAILURE(status) || !compiled)
        return false;
    const std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return false;
    const bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

// Returns the phone numbers in the order they occur in the text; a null receiver gives an empty
// list.
QStringList phoneNumbers(const QString &receiver)
{
    using i18n::phonenumbers::PhoneNumberMatch;
    using i18n::phonenumbers::PhoneNumberMatcher;
    using i18n::phonenumbers::PhoneNumberUtil;

    if (receiver.isNull())
        return {};
    // The detector's shared tables: made once, thread-safely, kept for good.
    static const PhoneNumberUtil *const util = PhoneNumberUtil::GetInstance();

    const std::string text = receiver.toStdString();
    // The region decides how numbers written without a country code are read.
    const std::string region = CountryCode::current().toStdString();
    // POSSIBLE, not the default VALID: VALID refuses numbers outside the
    // assigned ranges, such as the fictional (555) 555-0100.
    PhoneNumberMatcher matcher(*util, text, region, PhoneNumberMatcher::POSSIBLE, INT_MAX);
    QStringList result;
    PhoneNumberMatch match;
    while (matcher.HasNext()) {
        if (!matcher.Next(&match))
            break;
        // The piece of text as it was written, with its spaces and punctuation, rather than a
        // normalised number.
        result.append(QString::fromStdString(match.raw_string()));
    }
    return result;
}

// Orders two strings with runs of digits compared by value, so "file2" comes before "file10".
// Negative, zero and positive mean before, equal and after; a null receiver gives 0.
qint64 stringAsNumberSort(const QString &receiver, const QString &other)
{
    if (receiver.isNull())
        return 0;
    // Built on the first call and shared by later ones. If ICU cannot supply it, the pointer stays
    // null and every call takes the plain comparison below.
    static const std::unique_ptr<const icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !c)
            return std::unique_ptr<const icu::Collator>();
        // Secondary strength: accents count, case and width do not.
        c->setAttribute(UCOL_STRENGTH, UCOL_SECONDARY, status);
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        // Spaces and punctuation take part in the comparison instead of being passed over.
        c->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
        // Makes composed and decomposed forms of an accented letter compare as equal.
        c->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        // ICU calls do nothing once status holds a failure, so one check after the last attribute
        // covers them all.
        if (U_FAILURE(status))
            return std::unique_ptr<const icu::Collator>();
        return std::unique_ptr<const icu::Collator>(std::move(c));
    }();
    if (!collator)
        return receiver.compare(other, Qt::CaseInsensitive);

    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order = collator->compare(reinterpret_cast<const UChar *>(receiver.constData()),
        int32_t(receiver.size()), reinterpret_cast<const UChar *>(other.constData()), int32_t(other.size()), status);
    return U_SUCCESS(status) ? qint64(order) : 0;
}

// Splits at every delimiter first, then joins the segments that belong to one quoted field. For
// a,"b,c",d the segments "b and c" are joined again, giving the fields a, then b,c, then d.
QStringList arrayByParsingLineDelimitedWithDelimiter(const QString &receiver, const QString &delimiter)
{
    if (receiver.isNull())
        return {};
    static const QString quote = u"\""_s;
    static const QString doubledQuote = u"\"\""_s;
    // Takes the place of a doubled quote while the segment's ends are examined, so an escaped
    // quote is not mistaken for the one that opens or closes a field.
    static const QString placeholder = u"<<quote>>"_s;

    // Cleans a field in a fixed order: outer quotes, then outer white space, then placeholders
    // back to quotes. Restoring the placeholders earlier would let an escaped quote at the edge be
    // stripped as well.
    const auto finish = [](QStringView text) {
        while (text.startsWith(u'"'))
            text = text.mid(1);
        while (text.endsWith(u'"'))
            text.chop(1);
        const CharacterSet &space = CharacterSet::whitespaceAndNewline();
        while (!text.isEmpty() && space.contains(text.front().unicode()))
            text = text.mid(1);
        while (!text.isEmpty() && space.contains(text.back().unicode()))
            text.chop(1);
        QString field = text.toString();
        if (field.contains(placeholder))
            field.replace(placeholder, quote);
        return detail::present(field);
    };

    // An empty delimiter makes the whole receiver one segment. Empty parts are kept so that
    // columns hold their places: a,,b gives three fields.
    const QStringList segments
        = delimiter.isEmpty() ? QStringList { receiver } : receiver.split(delimiter, Qt::KeepEmptyParts);
    QStringList fields;
    fields.reserve(segments.size());
    QString accumulator;
    bool insideQuotes = false;
    for (const QString &rawSegment : segments) {
        const QString segment = snr(rawSegment, doubledQuote, placeholder);
        if (!insideQuotes) {
            // A segment that opens with a quote but does not close with one is the start of a
            // field containing the delimiter.
            if (segment.startsWith(u'"') && !segment.endsWith(u'"')) {
                // The opening quote is dropped here, and the delimiter removed by the split is put
                // back as part of the text.
                accumulator = segment.mid(1) + delimiter;
                insideQuotes = true;
            } else {
                fields.append(finish(segment));
            }
        } else {
            accumulator += segment;
            // A quote at the end of a segment closes the field; finish() then strips that quote.
            if (segment.endsWith(u'"')) {
                fields.append(finish(accumulator));
                accumulator.clear();
                insideQuotes = false;
            } else {
                // The field goes on, so this delimiter was text too.
                accumulator += delimiter;
            }
        }
    }
    return fields;
}

QStringList arrayByParsingTSVLine(const QString &receiver)
{
    // Quoting and trimming follow the same rules as for commas.
    return arrayByParsingLineDelimitedWithDelimiter(receiver, u"\t"_s);
}

QStringList arrayByParsingCSVLine(const QString &receiver)
{
    return arrayByParsingLineDelimitedWithDelimiter(receiver, u","_s);
}

// The parsers below built on strtol_l and strtoul_l, and the long reading in
// parseIntoNumberOfType, would stop at 32-bit limits where long is narrower.
static_assert(sizeof(long) == 8, "strtol and strtoul must read 64-bit values");

// "99999999999999999999" overflows: it stores 9223372036854775807 and returns false.
bool parseIntoSInt64(const QString &receiver, qint64 *value)
{
    return parseInteger<qint64>(receiver, value,
        [](const char *s, char **end, int base, locale_t l) { return qint64(strtoll_l(s, end, base, l)); });
}

// strtoull_l accepts a minus sign and negates in the unsigned type, so "-1" stores
// 18446744073709551615 and returns true.
bool parseIntoUInt64(const QString &receiver, quint64 *value)
{
    return parseInteger<quint64>(receiver, value,
        [](const char *s, char **end, int base, locale_t l) { return quint64(strtoull_l(s, end, base, l)); });
}

bool parseIntoNSInteger(const QString &receiver, qint64 *value)
{
    return parseInteger<qint64>(receiver, value,
        [](const char *s, char **end, int base, locale_t l) { return qint64(strtol_l(s, end, base, l)); });
}

bool parseIntoNSUInteger(const QString &receiver, quint64 *value)
{
    return parseInteger<quint64>(receiver, value,
        [](const char *s, char **end, int base, locale_t l) { return quint64(strtoul_l(s, end, base, l)); });
}

// Reads the receiver as the number type named by code. No parse error is reported: text without a
// number gives 0, and std::nullopt means a null receiver or an unlisted code.
std::optional<QVariant> parseIntoNumberOfType(const QString &receiver, char code)
{
    if (receiver.isNull())
        return std::nullopt;
    // s points into this array, so it must outlive every conversion below.
    const QByteArray utf8 = receiver.toUtf8();
    const char *s = utf8.constData();
    const int savedErrno = errno;
    // atoi and atol are strtol without error reporting; atof is strtod.
    const auto readLong = [s] { return strtol_l(s, nullptr, 10, detail::cLocale()); };
    // Keeps the low 32 bits of the long; the narrower cases then cut further. "300" with code 'c'
    // becomes 300 - 256 = 44, and "-1" with 'C' becomes 255.
    const auto readInt = [&readLong] { return int(readLong()); };
    std::optional<QVariant> number;
    switch (code) {
    case 'c':
        number = QVariant::fromValue(qint8(readInt()));
        break;
    case 'C':
        number = QVariant::fromValue(quint8(readInt()));
        break;
    case 's':
        number = QVariant::fromValue(qint16(readInt()));
        break;
    case 'S':
        number = QVariant::fromValue(quint16(readInt()));
        break;
    case 'i':
        number = QVariant::fromValue(qint32(readInt()));
        break;
    case 'I':
        number = QVariant::fromValue(quint32(readInt()));
        break;
    case 'l':
    case 'q':
        number = QVariant::fromValue(qint64(readLong()));
        break;
    case 'L':
    case 'Q':
        number = QVariant::fromValue(quint64(readLong()));
        break;
    case 'b':
        // The variant holds a bool here, not a number.
        number = QVariant::fromValue(quint8(readInt()) != 0);
        break;
    case 'd':
        number = QVariant::fromValue(strtod_l(s, nullptr, detail::cLocale()));
        break;
    case 'f':
        // Narrowed before it is wrapped, so the variant's type is float and stays distinct from
        // the double of 'd'.
        number = QVariant::fromValue(float(strtod_l(s, nullptr, detail::cLocale())));
        break;
    default:
        break;
    }
    // The conversions may set errno for a value out of range; the caller gets its own value back.
    errno = savedErrno;
    return number;
}

} // namespace KVE_NSStringAdditions
