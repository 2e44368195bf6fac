// SPDX-License-Identifier: MIT
#include "PropertyList.h"
#include "PropertyListNodes_p.h"

#include <QStringDecoder>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace PropertyList {

namespace {

// Bytes 0x80-0xFF of the NeXTSTEP character set, which octal escapes above
// \177 name. 0xFE and 0xFF are unassigned.
constexpr char16_t nextStep[128] = {
    0x00A0, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD,
    0x00DE, 0x00B5, 0x00D7, 0x00F7, 0x00A9, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192, 0x00A7, 0x00A4, 0x2019,
    0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x00AE, 0x2013, 0x2020, 0x2021, 0x00B7, 0x00A6, 0x00B6, 0x2022,
    0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x00AC, 0x00BF, 0x00B9, 0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF,
    0x02D8, 0x02D9, 0x00A8, 0x00B2, 0x02DA, 0x00B8, 0x00B3, 0x02DD, 0x02DB, 0x02C7, 0x2014, 0x00B1, 0x00BC, 0x00BD,
    0x00BE, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00C6,
    0x00ED, 0x00AA, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x0141, 0x00D8, 0x0152, 0x00BA, 0x00F2, 0x00F3, 0x00F4, 0x00F5,
    0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB, 0x0131, 0x00FC, 0x00FD, 0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x00FF,
    0xFFFD, 0xFFFD,
};

// The slash is in the set, so a comment is recognised only where skipSpace() runs, between tokens:
// a//b is read whole as one word, while // at the start of a token opens a comment. Characters
// outside the set, accented letters included, have to be quoted.
bool isUnquotedChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$'
        || u == '/' || u == ':' || u == '.' || u == '-';
}

// Gives -1 for a character that is no hex digit. Callers test the sign, either to stop collecting
// digits (the \U escape) or to reject the input (data).
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// A recursive-descent parser over decoded text, used for one document. The methods share the
// cursor m_pos: each parse method starts at the first character of its construct and leaves the
// cursor just past it, and its caller skips the white space around it. A method that fails has
// recorded the reason through fail() and returns false, which every caller passes straight up, so
// *value is meaningful only after true.
class TextParser
{
public:
    explicit TextParser(QString text)
        : m_text(std::move(text))
    {
    }

    // Tries the text as a single value first, and falls back to the strings-file form only when
    // what follows that value calls for it. Something like {a = b;} c therefore ends as junk, not
    // as a second attempt.
    bool parse(QVariant *value)
    {
        if (!skipSpace())
            return false;
        if (atEnd()) {
            *value = QVariantMap(); // an empty document is an empty dictionary
            return true;
        }
        if (!parseValue(value, 1) || !skipSpace())
            return false;
        if (atEnd())
            return true;
        // A string followed by "=" or ";" starts the strings-file form: a
        // dictionary without its braces.
        if (value->typeId() == QMetaType::QString && (peek() == u'=' || peek() == u';')) {
            // Start again from the beginning, since the string just read was really the first key.
            // For a = b; the first attempt counted one node for "a"; the count goes back to 1 for
            // the dictionary, and the second pass adds the key and the value, giving 3.
            m_pos = 0;
            m_nodeCount = 1; // the dictionary itself
            return parseDictBody(value, 1, /*braced=*/false);
        }
        return fail(u"junk after the value"_s);
    }

    QString error() const { return m_error; }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : QChar(); }

    // Always returns false, so that callers can write return fail(...). The first message is kept,
    // and its position is worked out from m_pos at the moment of the call, so the cursor must
    // still be near the problem.
    bool fail(const QString &what)
    {
        if (m_error.isNull()) {
            int line = 1;
            qsizetype lineStart = 0;
            for (qsizetype i = 0; i < qMin(m_pos, m_text.size()); ++i) {
                if (m_text.at(i) == u'\n') {
                    ++line;
                    lineStart = i + 1;
                }
            }
            m_error = u"OpenStep property list: %1 at line %2, column %3"_s.arg(what).arg(line).arg(m_pos - lineStart + 1);
        }
        return false;
    }

    // Skips white space and both kinds of comment.
    bool skipSpace()
    {
        // Loops because white space and comments may alternate. A lone slash ends the loop and is
        // left for parseString(), so /usr/bin is a word. Returning true does not promise more
        // input: callers still check atEnd().
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                ++m_pos;
            } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == u'/') {
                while (!atEnd() && peek() != u'\n' && peek() != u'\r')
                    ++m_pos;
            } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == u'*') {
                const qsizetype end = m_text.indexOf(u"*/", m_pos + 2);
                if (end < 0)
                    return fail(u"unterminated comment"_s);
                m_pos = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Every value and every key counts against maxNodes, as the writers count them.
    bool countNode()
    {
        return ++m_nodeCount <= maxNodes || fail(detail::tooManyNodes());
    }

    // Expects the cursor on the first character of the value. The root has depth 1 and each
    // container passes depth + 1, so the check at the top also bounds the recursion on hostile
    // nesting such as thousands of opening parentheses. Whatever is not a dictionary, array or
    // data becomes a QString: 42 is read as the text "42", as no number is recognised here.
    bool parseValue(QVariant *value, int depth)
    {
        if (depth > maxDepth)
            return fail(u"nesting deeper than %1"_s.arg(maxDepth));
        if (!countNode())
            return false;
        if (atEnd())
            return fail(u"unexpected end of document"_s);
        const QChar c = peek();
        if (c == u'{') {
            ++m_pos;
            return parseDictBody(value, depth, /*braced=*/true);
        }
        if (c == u'(')
            return parseArray(value, depth);
        if (c == u'<')
            return parseData(value);
        QString text;
        if (!parseString(&text))
            return false;
        *value = text;
        return true;
    }

    // Reads dictionary keys as well as string values, which is why a key can be quoted or bare but
    // never a container or data.
    bool parseString(QString *text)
    {
        if (atEnd())
            return fail(u"unexpected end of document"_s);
        const QChar c = peek();
        if (c == u'"' || c == u'\'')
            return parseQuoted(text);
        if (!isUnquotedChar(c))
            return fail(u"unexpected character '%1'"_s.arg(c));
        // The check above guarantees at least one character, so an unquoted string is never empty.
        const qsizetype start = m_pos;
        while (!atEnd() && isUnquotedChar(peek()))
            ++m_pos;
        *text = m_text.mid(start, m_pos - start);
        return true;
    }

    bool parseQuoted(QString *text)
    {
        const QChar quote = m_text.at(m_pos++);
        // Starts as an empty but non-null string, so that "" in the document gives a value
        // distinct from a null QString.
        QString out = u""_s;
        for (;;) {
            if (atEnd())
                return fail(u"unterminated string"_s);
            const QChar c = m_text.at(m_pos++);
            // Only the quote that opened the string closes it; the other kind is ordinary text, as
            // in "it's".
            if (c == quote)
                break;
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            if (atEnd())
                return fail(u"unterminated string"_s);
            const QChar e = m_text.at(m_pos++);
            switch (e.unicode()) {
            case 'a': out.append(u'\a'); break;
            case 'b': out.append(u'\b'); break;
            case 'f': out.append(u'\f'); break;
            case 'n': out.append(u'\n'); break;
            case 'r': out.append(u'\r'); break;
            case 't': out.append(u'\t'); break;
            case 'v': out.append(u'\v'); break;
            case 'U': {
                // Up to four hex digits; two escapes may form a surrogate pair.
                uint code = 0;
                // Stopping at four digits keeps code within one UTF-16 unit and leaves what
                // follows as text: \U00e9a gives U+00E9 and then the letter a. With no digit at
                // all the escape stands for the letter U.
                int digits = 0;
                while (digits < 4 && !atEnd() && hexValue(peek()) >= 0) {
                    code = code * 16 + uint(hexValue(peek()));
                    ++m_pos;
                    ++digits;
                }
                out.append(digits == 0 ? QChar(u'U') : QChar(char16_t(code)));
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    uint code = uint(e.unicode() - '0');
                    // Takes at most three octal digits, the first being already in code. \1234
                    // gives 1*64 + 2*8 + 3 = 83, the letter S, followed by a plain 4.
                    for (int digits = 1; digits < 3 && !atEnd() && peek() >= u'0' && peek() <= u'7'; ++digits)
                        code = code * 8 + uint(m_text.at(m_pos++).unicode() - '0');
                    // Three digits can reach \777 = 511, which would index past the end of
                    // nextStep. Values below 0x80 are taken as ASCII and the rest are looked up
                    // from entry 0, so \200 = 128 reads nextStep[0].
                    if (code > 0xFF)
                        return fail(u"octal escape above \\377"_s);
                    out.append(code < 0x80 ? QChar(char16_t(code)) : QChar(nextStep[code - 0x80]));
                } else {
                    out.append(e); // \" \' \\ and unknown escapes stand for the character
                }
                break;
            }
        }
        *text = out;
        return true;
    }

    bool parseData(QVariant *value)
    {
        ++m_pos; // '<'
        QByteArray data;
        // The first digit of a pair waiting for its second, or -1 between bytes. It survives white
        // space, so <0 f> is the single byte 0x0F, and one still waiting at the closing bracket
        // means an odd number of digits.
        int high = -1;
        for (;;) {
            if (atEnd())
                return fail(u"unterminated data"_s);
            const QChar c = m_text.at(m_pos);
            if (c == u'>') {
                ++m_pos;
                break;
            }
            if (c.isSpace()) {
                ++m_pos;
                continue;
            }
            const int v = hexValue(c);
            if (v < 0)
                return fail(u"invalid hex digit '%1' in data"_s.arg(c));
            ++m_pos;
            if (high < 0) {
                high = v;
            } else {
                data.append(char(high * 16 + v));
                high = -1;
            }
        }
        if (high >= 0)
            return fail(u"odd number of hex digits in data"_s);
        *value = data;
        return true;
    }

    bool parseArray(QVariant *value, int depth)
    {
        ++m_pos; // '('
        QVariantList list;
        for (;;) {
            // Runs before the test for the closing parenthesis on every round, which is what
            // allows a trailing comma: after (a, b,) the next round finds the parenthesis and
            // stops. An empty slot, as in (a,,b), fails in parseString() on the second comma.
            if (!skipSpace())
                return false;
            if (atEnd())
                return fail(u"unterminated array"_s);
            if (peek() == u')') {
                ++m_pos;
                break;
            }
            QVariant element;
            if (!parseValue(&element, depth + 1) || !skipSpace())
                return false;
            list.append(element);
            if (atEnd())
                return fail(u"unterminated array"_s);
            if (peek() == u',') {
                ++m_pos;
            } else if (peek() != u')') {
                return fail(u"expected ',' or ')' in array"_s);
            }
        }
        *value = list;
        return true;
    }

    // The entries of a dictionary up to "}" (braced) or the end of the text.
    bool parseDictBody(QVariant *value, int depth, bool braced)
    {
        // Keys end up sorted, so the order of the entries in the document is not kept.
        QVariantMap map;
        for (;;) {
            if (!skipSpace())
                return false;
            // The end of the text is the normal finish only for the form without braces. There a
            // closing brace is not special either, and parseString() rejects it as the start of a
            // key.
            if (atEnd()) {
                if (braced)
                    return fail(u"unterminated dictionary"_s);
                break;
            }
            if (braced && peek() == u'}') {
                ++m_pos;
                break;
            }
            QString key;
            if (!countNode() || !parseString(&key) || !skipSpace())
                return false;
            if (atEnd())
                return fail(u"expected '=' or ';' after key"_s);
            QVariant element;
            if (peek() == u';') {
                // The shorthand still counts two nodes, key and value, to agree with countNodes()
                // on the resulting map.
                if (!countNode())
                    return false;
                element = key; // "key;" stands for key = key
            } else if (peek() == u'=') {
                ++m_pos;
                if (!skipSpace() || !parseValue(&element, depth + 1) || !skipSpace())
                    return false;
                // The semicolon is required after the last entry too. At the end of the text
                // peek() gives a null character, so a missing semicolon there is reported here as
                // well.
                if (peek() != u';')
                    return fail(u"expected ';' after the value of \"%1\""_s.arg(key));
            } else {
                return fail(u"unexpected character '%1' after key"_s.arg(peek()));
            }
            ++m_pos; // ';'
            map.insert(key, element); // a repeated key: the later value wins
        }
        *value = map;
        return true;
    }

    QString m_text;
    qsizetype m_pos = 0;
    qint64 m_nodeCount = 0;
    QString m_error;
};

} // namespace

// Decodes the bytes, then parses the text. A UTF-16 byte order mark selects that encoding and its
// byte order; everything else must be valid UTF-8. On failure the result has the format and an
// error but no value, and decoding errors carry no line or column.
ReadResult readOpenStep(const QByteArray &data)
{
    ReadResult result;
    result.format = Format::OpenStep;
    const auto failure = [&](const QString &what) {
        result.error = u"OpenStep property list: %1"_s.arg(what);
        return result;
    };
    QString text;
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        if (data.size() % 2 != 0)
            return failure(u"odd number of bytes in UTF-16 text"_s);
        // Stateless makes a sequence cut off at the end an error instead of something kept for a
        // later call. hasError() is meaningful only after the assignment to text, which is what
        // runs the decoding.
        auto decoder = QStringDecoder(data.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                                      QStringDecoder::Flag::Stateless);
        text = decoder.decode(QByteArrayView(data).sliced(2));
        if (decoder.hasError())
            return failure(u"invalid UTF-16 text"_s);
    } else {
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder.decode(data.startsWith("\xEF\xBB\xBF") ? QByteArrayView(data).sliced(3) : QByteArrayView(data));
        if (decoder.hasError())
            return failure(u"invalid UTF-8 text"_s);
    }
    TextParser parser(std::move(text));
    QVariant value;
    if (parser.parse(&value))
        result.value = value;
    else
        result.error = parser.error();
    return result;
}

} // namespace PropertyList
