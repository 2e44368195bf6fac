// SPDX-License-Identifier: MIT
#include "HtmlImport_p.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace KVE_NSStringAdditions::detail {

namespace {

struct NamedReference
{
    std::string_view name; // with its ";" where HTML writes one
    char32_t first;
    char32_t second; // 0: a single character
};

constexpr NamedReference namedReferences[] = {
#include "HtmlEntities.inc"
};

constexpr bool sortedByName()
{
    for (size_t i = 1; i < std::size(namedReferences); ++i) {
        if (!(namedReferences[i - 1].name < namedReferences[i].name))
            return false;
    }
    return true;
}
static_assert(sortedByName(), "HtmlEntities.inc must be sorted by name");

constexpr size_t longestReferenceName = 32; // "CounterClockwiseContourIntegral;"
constexpr size_t longestLegacyName = 6;     // "middot", "yacute", ...

const NamedReference *findReference(std::string_view name)
{
    const auto *end = std::end(namedReferences);
    const auto *it = std::lower_bound(std::begin(namedReferences), end, name,
                                      [](const NamedReference &r, std::string_view n) { return r.name < n; });
    return it != end && it->name == name ? it : nullptr;
}

// Numeric references 0x80..0x9F name the Windows-1252 characters, as in HTML;
// 0 marks the five bytes that code page leaves undefined (kept as they are).
constexpr char16_t windows1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

constexpr bool isAsciiAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

constexpr bool isAsciiAlnum(char16_t c)
{
    return isAsciiAlpha(c) || (c >= u'0' && c <= u'9');
}

// HTML's white space: tab, line feed, form feed, carriage return, space.
constexpr bool isHtmlSpace(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

constexpr char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Element names the reader acts on, sorted. Block elements begin and end a line.
constexpr std::string_view blockElements[] = {
    "address", "article", "aside", "blockquote", "body", "caption", "center", "dd", "details", "dialog", "dir",
    "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "frameset", "h1", "h2", "h3", "h4",
    "h5", "h6", "header", "hgroup", "hr", "html", "legend", "li", "listing", "main", "menu", "nav", "ol", "optgroup",
    "option", "p", "plaintext", "pre", "search", "section", "summary", "table", "tbody", "td", "textarea", "tfoot",
    "th", "thead", "tr", "ul", "xmp",
};

bool isBlockElement(std::string_view name)
{
    return std::binary_search(std::begin(blockElements), std::end(blockElements), name);
}

bool keepsWhiteSpace(std::string_view name)
{
    return name == "pre" || name == "listing" || name == "textarea" || name == "xmp";
}

// Elements whose content is text up to their end tag: dropped, or shown as it is.
enum class RawText { None, Hidden, Shown, ShownDecoded };

RawText rawTextOf(std::string_view name)
{
    if (name == "script" || name == "style" || name == "title" || name == "iframe" || name == "noembed"
        || name == "noframes")
        return RawText::Hidden;
    if (name == "xmp")
        return RawText::Shown;
    if (name == "textarea")
        return RawText::ShownDecoded;
    return RawText::None;
}

// Collapses white space and places line breaks. Breaks are held back until
// text follows, so that nested and empty blocks add no empty lines and the
// text neither starts nor ends with a break that only a block asked for.
class PlainTextWriter
{
public:
    explicit PlainTextWriter(qsizetype capacity) { m_text.reserve(capacity); }

    // Surrogate pairs of the input arrive one unit at a time.
    void character(char32_t c)
    {
        if (isHtmlSpace(c)) {
            space(c);
            return;
        }
        flush();
        if (c > 0xFFFF) {
            m_text += QChar(QChar::highSurrogate(c));
            m_text += QChar(QChar::lowSurrogate(c));
        } else {
            m_text += QChar(char16_t(c));
        }
    }

    void lineBreak()
    {
        ++m_breaks;
        m_atLineStart = true;
        m_space = false;
    }

    void blockBoundary()
    {
        if (!m_atLineStart)
            lineBreak();
    }

    void enterPreformatted() { ++m_preformatted; }
    void leavePreformatted()
    {
        if (m_preformatted > 0)
            --m_preformatted;
    }

    QString take()
    {
        return m_text.isNull() ? QStringLiteral("") : std::move(m_text);
    }

private:
    void space(char32_t c)
    {
        if (m_preformatted > 0) {
            if (c == u'\n' || c == u'\r') {
                lineBreak();
            } else {
                flush();
                m_text += QChar(char16_t(c));
            }
            return;
        }
        if (!m_atLineStart)
            m_space = true;
    }

    void flush()
    {
        if (m_breaks > 0) {
            m_text.append(QString(m_breaks, u'\n'));
            m_breaks = 0;
        }
        if (m_space) {
            m_text += u' ';
            m_space = false;
        }
        m_atLineStart = false;
    }

    QString m_text;
    qsizetype m_breaks = 0;
    bool m_atLineStart = true;
    bool m_space = false;
    int m_preformatted = 0;
};

class HtmlReader
{
public:
    explicit HtmlReader(QStringView html)
        : m_in(html)
        , m_out(html.size())
    {
    }

    QString run()
    {
        while (m_pos < m_in.size()) {
            const char16_t c = m_in[m_pos].unicode();
            if (c == u'<')
                tagOpen();
            else if (c == u'&')
                characterReference();
            else
                inputUnit();
        }
        return m_out.take();
    }

private:
    // One unit of text at m_pos, with the input stream's cleaning: CR LF and
    // lone CR read as LF, NUL dropped, a lone surrogate given as U+FFFD.
    void inputUnit()
    {
        const char16_t c = m_in[m_pos++].unicode();
        if (c == 0)
            return; // as the body of an HTML document drops it
        if (c == u'\r') {
            if (at(m_pos) == u'\n')
                ++m_pos;
            m_out.character(u'\n');
        } else if (QChar::isHighSurrogate(c) && QChar::isLowSurrogate(at(m_pos))) {
            m_out.character(c);
            m_out.character(m_in[m_pos++].unicode());
        } else if (QChar::isSurrogate(c)) {
            m_out.character(QChar::ReplacementCharacter);
        } else {
            m_out.character(c);
        }
    }

    bool atEnd(qsizetype i) const { return i >= m_in.size(); }
    char16_t at(qsizetype i) const { return atEnd(i) ? 0 : m_in[i].unicode(); }

    // m_pos is at "&".
    void characterReference()
    {
        const qsizetype start = m_pos + 1;
        if (at(start) == u'#') {
            numericReference(start + 1);
            return;
        }
        // The longest name of the table that the text starts with; at most
        // longestReferenceName units are looked at, so this stays linear.
        char name[longestReferenceName + 1];
        size_t length = 0;
        while (length < longestReferenceName && isAsciiAlnum(at(start + qsizetype(length)))) {
            name[length] = char(at(start + qsizetype(length)));
            ++length;
        }
        const NamedReference *found = nullptr;
        size_t consumed = 0;
        if (length > 0 && at(start + qsizetype(length)) == u';') {
            name[length] = ';';
            found = findReference(std::string_view(name, length + 1));
            consumed = length + 1;
        }
        for (size_t n = std::min(length, longestLegacyName); !found && n >= 2; --n) {
            found = findReference(std::string_view(name, n));
            consumed = n;
        }
        if (!found) {
            inputUnit(); // the "&" as text
            return;
        }
        m_pos = start + qsizetype(consumed);
        m_out.character(found->first);
        if (found->second)
            m_out.character(found->second);
    }

    // digitsStart is just past "&#".
    void numericReference(qsizetype digitsStart)
    {
        const bool hex = at(digitsStart) == u'x' || at(digitsStart) == u'X';
        qsizetype i = digitsStart + (hex ? 1 : 0);
        const qsizetype firstDigit = i;
        char32_t value = 0;
        constexpr char32_t beyond = 0x110000; // saturates here: any larger value means the same
        for (;; ++i) {
            const char16_t c = at(i);
            int digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (hex && asciiLower(c) >= u'a' && asciiLower(c) <= u'f')
                digit = asciiLower(c) - u'a' + 10;
            else
                break;
            value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(digit), beyond);
        }
        if (i == firstDigit) {
            inputUnit(); // no digits: "&#" stays text
            return;
        }
        if (at(i) == u';')
            ++i;
        m_pos = i;
        if (value == 0 || value >= beyond || (value >= 0xD800 && value <= 0xDFFF))
            value = QChar::ReplacementCharacter;
        else if (value >= 0x80 && value <= 0x9F && windows1252[value - 0x80])
            value = windows1252[value - 0x80];
        m_out.character(value);
    }

    // m_pos is at "<".
    void tagOpen()
    {
        const char16_t next = at(m_pos + 1);
        if (next == u'!') {
            if (m_in.sliced(m_pos).startsWith(u"<!--"))
                comment(m_pos + 4);
            else
                skipPast(u'>', m_pos + 2); // doctype, CDATA and other bogus comments
        } else if (next == u'?') {
            skipPast(u'>', m_pos + 2);
        } else if (next == u'/') {
            const char16_t first = at(m_pos + 2);
            if (isAsciiAlpha(first))
                tag(m_pos + 2, false);
            else if (first == u'>')
                m_pos += 3;
            else if (atEnd(m_pos + 2))
                textUnits(2);
            else
                skipPast(u'>', m_pos + 2);
        } else if (isAsciiAlpha(next)) {
            tag(m_pos + 1, true);
        } else {
            inputUnit(); // a "<" that starts no tag is text
        }
    }

    void textUnits(qsizetype count)
    {
        for (qsizetype end = m_pos + count; m_pos < end;)
            inputUnit();
    }

    void skipPast(char16_t c, qsizetype from)
    {
        const qsizetype found = m_in.indexOf(QChar(c), from);
        m_pos = found < 0 ? m_in.size() : found + 1;
    }

    // from is just past "<!--". Ends at "-->" or "--!>"; "<!-->" and "<!--->"
    // are whole empty comments.
    void comment(qsizetype from)
    {
        if (at(from) == u'>') {
            m_pos = from + 1;
            return;
        }
        if (at(from) == u'-' && at(from + 1) == u'>') {
            m_pos = from + 2;
            return;
        }
        for (qsizetype i = from; !atEnd(i); ++i) {
            if (at(i) != u'-' || at(i + 1) != u'-')
                continue;
            if (at(i + 2) == u'>') {
                m_pos = i + 3;
                return;
            }
            if (at(i + 2) == u'!' && at(i + 3) == u'>') {
                m_pos = i + 4;
                return;
            }
        }
        m_pos = m_in.size();
    }

    // nameStart is at the first letter of the name. A tag still open at the
    // end of the input is dropped with the rest of it.
    void tag(qsizetype nameStart, bool isStart)
    {
        qsizetype i = nameStart;
        // Names longer than any the reader knows, or not ASCII, are read but not kept.
        char name[16];
        size_t length = 0;
        bool unknown = false;
        for (; !atEnd(i) && !isHtmlSpace(at(i)) && at(i) != u'/' && at(i) != u'>'; ++i) {
            const char16_t c = asciiLower(at(i));
            if (length < sizeof name && c < 0x80)
                name[length++] = char(c);
            else
                unknown = true;
        }
        const qsizetype end = attributesEnd(i);
        if (end < 0) {
            m_pos = m_in.size();
            return;
        }
        m_pos = end;
        const std::string_view element = unknown ? std::string_view() : std::string_view(name, length);
        if (isStart)
            startTag(element);
        else
            endTag(element);
    }

    // i is just past the tag name: the index past the tag's ">", or -1 when
    // the input ends first. Values in quotes may hold ">".
    qsizetype attributesEnd(qsizetype i) const
    {
        for (;;) {
            while (isHtmlSpace(at(i)) || at(i) == u'/')
                ++i;
            if (atEnd(i))
                return -1;
            if (at(i) == u'>')
                return i + 1;
            // The name: its first unit may be anything, "=" included.
            for (++i; !atEnd(i) && !isHtmlSpace(at(i)) && at(i) != u'/' && at(i) != u'>' && at(i) != u'='; ++i) {
            }
            while (isHtmlSpace(at(i)))
                ++i;
            if (at(i) != u'=')
                continue;
            ++i;
            while (isHtmlSpace(at(i)))
                ++i;
            if (atEnd(i))
                return -1;
            const char16_t quote = at(i);
            if (quote == u'"' || quote == u'\'') {
                const qsizetype close = m_in.indexOf(QChar(quote), i + 1);
                if (close < 0)
                    return -1;
                i = close + 1;
            } else {
                while (!atEnd(i) && !isHtmlSpace(at(i)) && at(i) != u'>')
                    ++i;
            }
        }
    }

    void startTag(std::string_view element)
    {
        if (element == "br") {
            m_out.lineBreak();
            return;
        }
        if (isBlockElement(element))
            m_out.blockBoundary();
        if (element == "plaintext") {
            // Everything after it is text, tags and references included.
            m_out.enterPreformatted();
            while (m_pos < m_in.size())
                inputUnit();
            return;
        }
        if (keepsWhiteSpace(element)) {
            m_out.enterPreformatted();
            // A line break right after the start tag belongs to the markup.
            if (at(m_pos) == u'\n')
                ++m_pos;
            else if (at(m_pos) == u'\r')
                m_pos += at(m_pos + 1) == u'\n' ? 2 : 1;
        }
        if (const RawText raw = rawTextOf(element); raw != RawText::None)
            rawText(element, raw);
    }

    void endTag(std::string_view element)
    {
        if (element == "br") { // as HTML reads it
            m_out.lineBreak();
            return;
        }
        if (keepsWhiteSpace(element))
            m_out.leavePreformatted();
        if (isBlockElement(element))
            m_out.blockBoundary();
    }

    // m_pos is just past the start tag. The text runs to "</element" followed
    // by white space, "/" or ">" (any case), or to the end of the input; the
    // end tag itself is then read as any other.
    void rawText(std::string_view element, RawText kind)
    {
        qsizetype end = m_in.size();
        for (qsizetype i = m_in.indexOf(u"</", m_pos); i >= 0; i = m_in.indexOf(u"</", i + 2)) {
            if (endsRawText(i + 2, element)) {
                end = i;
                break;
            }
        }
        if (kind == RawText::Hidden) {
            m_pos = end;
            return;
        }
        while (m_pos < end) {
            if (kind == RawText::ShownDecoded && at(m_pos) == u'&')
                characterReference();
            else
                inputUnit();
        }
        // References and CR LF stop at the "<" of the end tag: m_pos is at end.
    }

    bool endsRawText(qsizetype i, std::string_view element) const
    {
        for (const char c : element) {
            if (asciiLower(at(i++)) != char16_t(c))
                return false;
        }
        const char16_t after = at(i);
        return isHtmlSpace(after) || after == u'/' || after == u'>';
    }

    QStringView m_in;
    qsizetype m_pos = 0;
    PlainTextWriter m_out;
};

} // namespace

QString htmlPlainText(QStringView html)
{
    return HtmlReader(html).run();
}

bool fitsMacRoman(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("macintosh", &status), ucnv_close);
    if (U_FAILURE(status))
        return false;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return false;
    // Preflight only: an overflow of the empty buffer means every unit converted.
    ucnv_fromUChars(converter.get(), nullptr, 0, text.utf16(), int32_t(text.size()), &status);
    return U_SUCCESS(status) || status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING;
}

} // namespace KVE_NSStringAdditions::detail
