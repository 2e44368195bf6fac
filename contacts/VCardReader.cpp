// SPDX-License-Identifier: MIT
#include "VCardReader.h"

#include <QStringDecoder>

#include <optional>

using namespace Qt::StringLiterals;

namespace VCardReader {

namespace {

    char lower(char c)
    {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }

    bool equalsNoCase(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (lower(a[i]) != lower(b[i]))
                return false;
        }
        return true;
    }

    bool startsWithNoCase(std::string_view text, std::string_view prefix)
    {
        return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
    }

    std::string_view trimmed(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        return text;
    }

    struct Property
    {
        // Without its group ("item1.TEL" is "TEL").
        std::string_view name;
        bool quotedPrintable = false;
        std::string_view charset;
        // Where the value starts in the line.
        size_t valueOffset = 0;
    };

    void readParameter(std::string_view parameter, Property &property)
    {
        const size_t equals = parameter.find('=');
        // 2.1 writes bare values: "TEL;CELL;PREF", "NOTE;QUOTED-PRINTABLE".
        const std::string_view key
            = equals == std::string_view::npos ? std::string_view() : trimmed(parameter.substr(0, equals));
        std::string_view value = trimmed(equals == std::string_view::npos ? parameter : parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if ((key.empty() || equalsNoCase(key, "ENCODING")) && equalsNoCase(value, "QUOTED-PRINTABLE"))
            property.quotedPrintable = true;
        else if (equalsNoCase(key, "CHARSET"))
            property.charset = value;
    }

    // The head of a content line, "[group.]name *(;param) :"; nothing for a
    // line without one (a value's own line, garbage between cards).
    std::optional<Property> readHead(std::string_view line)
    {
        Property property;
        size_t nameEnd = 0;
        while (nameEnd < line.size() && line[nameEnd] != ';' && line[nameEnd] != ':')
            ++nameEnd;
        if (nameEnd == line.size())
            return std::nullopt;
        property.name = trimmed(line.substr(0, nameEnd));
        if (const size_t dot = property.name.rfind('.'); dot != std::string_view::npos)
            property.name.remove_prefix(dot + 1);
        size_t i = nameEnd;
        while (i < line.size() && line[i] == ';') {
            const size_t start = ++i;
            // A quoted parameter value may hold ";" and ":".
            bool quoted = false;
            for (; i < line.size(); ++i) {
                const char c = line[i];
                if (c == '"')
                    quoted = !quoted;
                else if (!quoted && (c == ';' || c == ':'))
                    break;
            }
            readParameter(line.substr(start, i - start), property);
        }
        if (i >= line.size() || line[i] != ':')
            return std::nullopt;
        property.valueOffset = i + 1;
        return property;
    }

    int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = lower(c);
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    }

    // "=XX" as the byte; any other "=" is kept (soft line breaks are joined
    // before).
    std::string fromQuotedPrintable(std::string_view value)
    {
        std::string bytes;
        bytes.reserve(value.size());
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '=' && i + 2 < value.size()) {
                const int high = hexValue(value[i + 1]), low = hexValue(value[i + 2]);
                if (high >= 0 && low >= 0) {
                    bytes.push_back(char(high * 16 + low));
                    i += 2;
                    continue;
                }
            }
            bytes.push_back(value[i]);
        }
        return bytes;
    }

    // The value's units, split at each ";" that no backslash escapes.
    std::vector<std::string_view> units(std::string_view value, size_t wanted)
    {
        std::vector<std::string_view> parts;
        size_t start = 0;
        for (size_t i = 0; i < value.size() && parts.size() + 1 < wanted; ++i) {
            if (value[i] == '\\')
                ++i;
            else if (value[i] == ';') {
                parts.push_back(value.substr(start, i - start));
                start = i + 1;
            }
        }
        parts.push_back(value.substr(std::min(start, value.size())));
        return parts;
    }

    // "\n" or "\N" is a line feed, a backslash before any other character
    // stands for that character ("\,", "\;", "\\", and Gmail's "\:").
    std::string unescaped(std::string_view value)
    {
        std::string text;
        text.reserve(value.size());
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) {
                const char next = value[++i];
                text.push_back(next == 'n' || next == 'N' ? '\n' : next);
            } else {
                text.push_back(value[i]);
            }
        }
        return text;
    }

    QString decoded(std::string_view bytes, std::string_view charset)
    {
        if (charset.empty() || equalsNoCase(charset, "UTF-8"))
            return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        QStringDecoder decoder(std::string(charset).c_str());
        if (!decoder.isValid())
            return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }

    // One line of a name: control characters as spaces; nothing when only
    // white space is left.
    QString cleanName(QString name)
    {
        bool blank = true;
        for (QChar &c : name) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = u' ';
            if (!c.isSpace())
                blank = false;
        }
        return blank ? QString() : name;
    }

    // A name property's value, kept as read (quoted-printable undone) and
    // decoded only if the card's name comes from it.
    struct NameValue
    {
        bool set = false;
        std::string bytes;
        std::string charset;

        void keep(std::string_view value, bool quotedPrintable, std::string_view valueCharset)
        {
            if (set || trimmed(value).empty())
                return;
            set = true;
            if (quotedPrintable)
                bytes = fromQuotedPrintable(value);
            else
                bytes.assign(value);
            charset.assign(valueCharset);
        }
    };

    // What one card has read so far: its name's properties as their first
    // non-empty values; numbers and addresses go straight to the card.
    struct CardState
    {
        int properties = 0;
        bool version21 = false;
        NameValue fn, n, org;

        void reset()
        {
            properties = 0;
            version21 = false;
            fn.set = n.set = org.set = false;
        }

        // FN, else N as "given family", else ORG's first unit.
        QString name() const
        {
            QString name;
            if (fn.set)
                name = cleanName(decoded(unescaped(fn.bytes), fn.charset));
            if (name.isEmpty() && n.set) {
                const std::vector<std::string_view> parts = units(n.bytes, 3);
                const QString family = decoded(unescaped(parts.at(0)), n.charset);
                const QString given = parts.size() > 1 ? decoded(unescaped(parts.at(1)), n.charset) : QString();
                name = cleanName(
                    given.isEmpty() || family.isEmpty() ? QString(given + family) : QString(given + u' ' + family));
            }
            if (name.isEmpty() && org.set)
                name = cleanName(decoded(unescaped(units(org.bytes, 2).at(0)), org.charset));
            return name;
        }
    };

    class Reader
    {
    public:
        explicit Reader(std::string_view data)
            : m_data(data)
        { }

        // The next logical line: folded lines joined (a line break and the
        // white space after it removed; 2.1 keeps that white space, as
        // RFC 822 folding does). Valid until the next call.
        bool nextLine(std::string_view &line, bool keepFoldSpace)
        {
            std::string_view first;
            if (!physicalLine(first))
                return false;
            if (!folded()) {
                line = first;
                return true;
            }
            m_folded.assign(first);
            std::string_view next;
            while (folded() && physicalLine(next))
                m_folded.append(keepFoldSpace ? next : next.substr(1));
            line = m_folded;
            return true;
        }

        // A quoted-printable value ending in "=" goes on in the next line
        // (the soft line break); the whole value, joined.
        std::string_view joinSoftBreaks(std::string_view line, bool keepFoldSpace)
        {
            m_joined.assign(line);
            std::string_view next;
            while (!m_joined.empty() && m_joined.back() == '=' && nextLine(next, keepFoldSpace)) {
                m_joined.pop_back();
                m_joined.append(next);
            }
            return m_joined;
        }

    private:
        bool folded() const { return m_pos < m_data.size() && (m_data[m_pos] == ' ' || m_data[m_pos] == '\t'); }

        bool physicalLine(std::string_view &line)
        {
            if (m_pos >= m_data.size())
                return false;
            size_t end = m_pos;
            while (end < m_data.size() && m_data[end] != '\n' && m_data[end] != '\r')
                ++end;
            if (end == m_data.size()) {
                line = m_data.substr(m_pos);
                m_pos = m_data.size();
                return true;
            }
            line = m_data.substr(m_pos, end - m_pos);
            m_pos = end + 1;
            if (m_data[end] == '\r' && m_pos < m_data.size() && m_data[m_pos] == '\n')
                ++m_pos;
            return true;
        }

        std::string_view m_data;
        size_t m_pos = 0;
        std::string m_folded;
        std::string m_joined;
    };

    QString cutName(const QString &name, bool &cut)
    {
        if (name.size() <= maxNameLength)
            return name;
        cut = true;
        qsizetype length = maxNameLength;
        if (name.at(length - 1).isHighSurrogate())
            --length;
        return name.left(length) + u'…';
    }

} // namespace

Result read(std::string_view data, const std::function<void(const Card &)> &onCard)
{
    Result result;
    if (qsizetype(data.size()) > maxFileSize) {
        result.problem = u"larger than %1 bytes, not read"_s.arg(maxFileSize);
        return result;
    }
    if (data.substr(0, 3) == "\xEF\xBB\xBF")
        data.remove_prefix(3);

    Reader reader(data);
    Card card;
    CardState state;
    bool inCard = false, sawCard = false, nameCut = false;
    // Cards inside a card (2.1's AGENT) are not the card's own.
    int nested = 0;
    qsizetype tooLarge = 0;
    std::string_view line;
    while (reader.nextLine(line, inCard && state.version21)) {
        std::optional<Property> head = readHead(line);
        if (!head)
            continue;
        std::string_view value = line.substr(head->valueOffset);
        if (head->quotedPrintable && !value.empty() && value.back() == '=') {
            // Joining reuses the buffer the line may be in: the head is read
            // again from the joined line, which starts with it.
            line = reader.joinSoftBreaks(line, inCard && state.version21);
            head = readHead(line);
            value = line.substr(head->valueOffset);
        }
        const std::string_view name = head->name;
        const bool isBegin = equalsNoCase(name, "BEGIN") && equalsNoCase(trimmed(value), "VCARD");
        if (!inCard) {
            if (isBegin) {
                inCard = sawCard = true;
                nested = 0;
                state.reset();
                card.numbers.clear();
                card.addresses.clear();
            }
            continue;
        }
        if (isBegin) {
            ++nested;
            continue;
        }
        if (equalsNoCase(name, "END") && equalsNoCase(trimmed(value), "VCARD")) {
            if (nested > 0) {
                --nested;
                continue;
            }
            inCard = false;
            if (state.properties > maxProperties) {
                ++tooLarge;
                continue;
            }
            card.name = cutName(state.name(), nameCut);
            ++result.cards;
            onCard(card);
            continue;
        }
        if (nested > 0 || ++state.properties > maxProperties)
            continue;

        const auto text = [&] { return head->quotedPrintable ? fromQuotedPrintable(value) : std::string(value); };
        if (equalsNoCase(name, "VERSION")) {
            state.version21 = trimmed(value) == "2.1";
        } else if (equalsNoCase(name, "TEL")) {
            std::string number(trimmed(text()));
            if (!number.empty())
                card.numbers.push_back(std::move(number));
        } else if (equalsNoCase(name, "IMPP") || equalsNoCase(name, "X-SIP")) {
            // IMPP names any messaging service; only SIP's can call.
            const std::string address = unescaped(trimmed(text()));
            const bool sip = startsWithNoCase(address, "sip:") || startsWithNoCase(address, "sips:");
            if (!address.empty() && (sip || equalsNoCase(name, "X-SIP")))
                card.addresses.append(decoded(address, head->charset));
        } else if (equalsNoCase(name, "FN")) {
            state.fn.keep(value, head->quotedPrintable, head->charset);
        } else if (equalsNoCase(name, "N")) {
            state.n.keep(value, head->quotedPrintable, head->charset);
        } else if (equalsNoCase(name, "ORG")) {
            state.org.keep(value, head->quotedPrintable, head->charset);
        }
    }

    QStringList problems;
    if (!sawCard && data.find_first_not_of(" \t\r\n") != std::string_view::npos)
        problems << u"not a vCard"_s;
    if (inCard)
        problems << u"a card without END:VCARD skipped"_s;
    if (tooLarge > 0)
        problems << u"%1 card(s) of more than %2 properties skipped"_s.arg(tooLarge).arg(maxProperties);
    if (nameCut)
        problems << u"names longer than %1 characters cut"_s.arg(maxNameLength);
    result.problem = problems.join(u"; "_s);
    return result;
}

} // namespace VCardReader
