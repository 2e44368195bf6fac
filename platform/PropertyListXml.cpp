// SPDX-License-Identifier: MIT
#include "PropertyList.h"
#include "PropertyListNodes_p.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace PropertyList {

namespace {

// Converts between XML property lists and QVariant trees, in both directions. For reading,
// readXml() trims the start of the data and the parser pulls tokens from one forward-only stream,
// each value method beginning on a start tag and finishing on the matching end tag, so that its
// caller can simply ask for the next tag. For writing, writeXml() checks the size of the whole
// tree before the first byte and then walks it recursively. Both directions keep the first error
// and unwind by returning false, and a failed write hands back no partial output.
class XmlParser
{
public:
    explicit XmlParser(const QByteArray &data)
        : m_reader(data)
    {
        // Internal entities are refused outright; this only bounds what Qt
        // would expand before we see the declaration.
        m_reader.setEntityExpansionLimit(0);
    }

    // Consumes the reader, so it can run once per parser. The result carries either a value or an
    // error, and the format in both cases.
    ReadResult parse()
    {
        ReadResult result;
        result.format = Format::Xml;
        QVariant value;
        if (parseDocument(&value))
            result.value = value;
        else
            result.error = m_error;
        return result;
    }

private:
    // Keeps the first message only and takes the position from the reader, so it has to be called
    // before another token is read. Always returns false for use in a return statement.
    bool fail(const QString &what)
    {
        if (m_error.isNull())
            m_error = u"XML property list: %1 at line %2, column %3"_s.arg(what)
                          .arg(m_reader.lineNumber())
                          .arg(m_reader.columnNumber());
        return false;
    }

    // The reader can run out of tokens without reporting an error of its own; the general message
    // covers that case.
    bool failFromReader()
    {
        return fail(m_reader.hasError() ? m_reader.errorString() : u"unexpected end of document"_s);
    }

    // Every value and every key counts against maxNodes, as the writers count them.
    bool countNode()
    {
        return ++m_nodeCount <= maxNodes || fail(detail::tooManyNodes());
    }

    // Moves to the next start or end element, skipping comments, processing
    // instructions and white space; other text is an error.
    bool nextTag()
    {
        // Returns true for end tags too, so callers have to look at tokenType() to tell another
        // child from the end of the enclosing element.
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Characters:
                if (!m_reader.isWhitespace())
                    return fail(u"unexpected text"_s);
                break;
            case QXmlStreamReader::EntityReference:
                return fail(u"unknown entity &%1;"_s.arg(m_reader.name()));
            case QXmlStreamReader::DTD:
                // A plain DOCTYPE is accepted, as ordinary property lists have one. Only a DTD
                // that declares entities in the document itself is refused.
                if (!m_reader.entityDeclarations().isEmpty())
                    return fail(u"entity declarations are not supported"_s);
                break;
            case QXmlStreamReader::Invalid:
                return failFromReader();
            default:
                break;
            }
        }
        return failFromReader();
    }

    // Gathers the text of a leaf element up to its end tag.
    bool readText(QString *text)
    {
        // clear() leaves the string null, and an element without text never appends to it. Callers
        // that store the text turn that null into an empty string. The loop appends because the
        // text may come in parts: a<!-- x -->b gives "ab".
        text->clear();
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::Characters:
                text->append(m_reader.text());
                break;
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::StartElement:
                // A leaf cannot hold elements, so the first end tag met is its own and needs no
                // check of the name.
                return fail(u"unexpected element <%1>"_s.arg(m_reader.name()));
            case QXmlStreamReader::EntityReference:
                return fail(u"unknown entity &%1;"_s.arg(m_reader.name()));
            case QXmlStreamReader::Invalid:
                return failFromReader();
            default:
                break; // comments, processing instructions
            }
        }
        return failFromReader();
    }

    bool parseDocument(QVariant *value)
    {
        if (!nextTag())
            return false;
        if (m_reader.tokenType() != QXmlStreamReader::StartElement)
            return fail(u"no root element"_s);
        // The <plist> wrapper is optional: a document whose root is itself a value, such as
        // <string>x</string>, is read the same way. The version attribute is not looked at.
        if (m_reader.name() == u"plist") {
            if (!nextTag())
                return false;
            if (m_reader.tokenType() == QXmlStreamReader::EndElement)
                return fail(u"no value in <plist>"_s);
            if (!parseValue(value, 1))
                return false;
            // The value has been read through its end tag, so the next tag must be the one closing
            // <plist>; a start tag here is a second value.
            if (!nextTag())
                return false;
            if (m_reader.tokenType() != QXmlStreamReader::EndElement)
                return fail(u"more than one value in <plist>"_s);
        } else if (!parseValue(value, 1)) {
            return false;
        }
        // Only comments, processing instructions and white space may follow.
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::Invalid:
                return failFromReader();
            case QXmlStreamReader::Characters:
                if (!m_reader.isWhitespace())
                    return fail(u"text after the root element"_s);
                break;
            case QXmlStreamReader::StartElement:
                return fail(u"element after the root element"_s);
            default:
                break;
            }
        }
        // The root element has been read to its end by now, so the input stopping early costs no
        // part of the value. Other errors of the reader still reject the document.
        if (m_reader.hasError() && m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return failFromReader();
        return true;
    }

    // At a start element: reads the value it opens, through its end tag.
    bool parseValue(QVariant *value, int depth)
    {
        // Limits the recursion through parseArray() and parseDict(), which pass depth + 1, before
        // the element is looked at.
        if (depth > maxDepth)
            return fail(u"nesting deeper than %1"_s.arg(maxDepth));
        if (!countNode())
            return false;
        const QString name = m_reader.name().toString();
        if (name == u"dict")
            return parseDict(value, depth);
        if (name == u"array")
            return parseArray(value, depth);
        // An empty element arrives as a start and an end token, so readText() is needed here to
        // consume the end tag. It also makes <true></true> equal to <true/>.
        if (name == u"true" || name == u"false") {
            QString text;
            if (!readText(&text))
                return false;
            if (!text.trimmed().isEmpty())
                return fail(u"text inside <%1/>"_s.arg(name));
            *value = (name == u"true");
            return true;
        }
        QString text;
        // White space is part of a string and is kept, whereas numbers and dates are trimmed
        // before they are parsed.
        if (name == u"string") {
            if (!readText(&text))
                return false;
            *value = text.isNull() ? u""_s : text;
            return true;
        }
        if (name == u"integer") {
            if (!readText(&text))
                return false;
            return parseInteger(text.trimmed(), value);
        }
        if (name == u"real") {
            if (!readText(&text))
                return false;
            return parseReal(text.trimmed(), value);
        }
        if (name == u"date") {
            if (!readText(&text))
                return false;
            return parseDate(text.trimmed(), value);
        }
        if (name == u"data") {
            if (!readText(&text))
                return false;
            return parseData(text, value);
        }
        if (name == u"key")
            return fail(u"<key> outside a dictionary"_s);
        return fail(u"unknown element <%1>"_s.arg(name));
    }

    bool parseArray(QVariant *value, int depth)
    {
        QVariantList list;
        for (;;) {
            if (!nextTag())
                return false;
            // Each element consumes its own end tag, so an end tag seen here can only be the one
            // of the array.
            if (m_reader.tokenType() == QXmlStreamReader::EndElement)
                break;
            QVariant element;
            if (!parseValue(&element, depth + 1))
                return false;
            list.append(element);
        }
        *value = list;
        return true;
    }

    bool parseDict(QVariant *value, int depth)
    {
        QVariantMap map;
        for (;;) {
            if (!nextTag())
                return false;
            if (m_reader.tokenType() == QXmlStreamReader::EndElement)
                break;
            if (m_reader.name() != u"key")
                return fail(u"<%1> where a <key> was expected"_s.arg(m_reader.name()));
            QString key;
            // Counts the key apart from its value, then reads it like any other leaf; white space
            // in a key is kept.
            if (!countNode() || !readText(&key))
                return false;
            if (!nextTag())
                return false;
            // An end tag here closes the dictionary straight after a key, so the pair is
            // incomplete.
            if (m_reader.tokenType() == QXmlStreamReader::EndElement)
                return fail(u"key \"%1\" has no value"_s.arg(key));
            QVariant element;
            if (!parseValue(&element, depth + 1))
                return false;
            // A repeated key: the later value wins.
            map.insert(key.isNull() ? u""_s : key, element);
        }
        *value = map;
        return true;
    }

    // Takes an optional sign, then decimal digits or 0x and hex digits: -0x10 is -16. The digits
    // are gathered without a sign, which allows the full range from -2^63 to 2^64 - 1. The result
    // is a qint64 where it fits, and a quint64 only above the signed maximum.
    bool parseInteger(const QString &text, QVariant *value)
    {
        QStringView digits = text;
        bool negative = false;
        if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
            negative = digits.front() == u'-';
            digits = digits.mid(1);
        }
        int base = 10; // leading zeros are decimal, not octal
        if (digits.startsWith(u"0x") || digits.startsWith(u"0X")) {
            base = 16;
            digits = digits.mid(2);
        }
        if (digits.isEmpty())
            return fail(u"invalid integer \"%1\""_s.arg(text));
        quint64 magnitude = 0;
        for (const QChar c : digits) {
            // isDigit() is also true for the digits of other scripts, for which subtracting '0'
            // would give nonsense, hence the limit to ASCII.
            const int digit = c.isDigit() && c.unicode() < 0x80 ? c.unicode() - '0'
                              : (base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f')
                                  ? c.toLower().unicode() - 'a' + 10
                                  : -1;
            if (digit < 0 || digit >= base)
                return fail(u"invalid integer \"%1\""_s.arg(text));
            // Tests before multiplying, as unsigned overflow would wrap silently. The maximum is
            // 18446744073709551615: with 1844674407370955161 gathered so far, a last digit 5
            // passes, since (max - 5) / 10 is that same number, but for 6 the quotient is one less
            // and the integer is refused.
            if (magnitude > (std::numeric_limits<quint64>::max() - quint64(digit)) / quint64(base))
                return fail(u"integer \"%1\" out of range"_s.arg(text));
            magnitude = magnitude * quint64(base) + quint64(digit);
        }
        constexpr quint64 signedMax = quint64(std::numeric_limits<qint64>::max());
        // The magnitude 2^63 is valid only with a minus sign. It has no positive qint64 to negate,
        // so it is mapped to the minimum directly.
        if (negative) {
            if (magnitude > signedMax + 1)
                return fail(u"integer \"%1\" out of range"_s.arg(text));
            *value = magnitude == signedMax + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
        } else if (magnitude > signedMax) {
            *value = magnitude;
        } else {
            *value = qint64(magnitude);
        }
        return true;
    }

    // Accepts the names of the special values in either case, then plain decimal notation. The
    // spellings that writeReal() produces are among them.
    bool parseReal(const QString &text, QVariant *value)
    {
        const QString lower = text.toLower();
        if (lower == u"nan") {
            *value = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        for (const auto &[name, sign] : {std::pair{u"inf", 1}, {u"+inf", 1}, {u"infinity", 1}, {u"+infinity", 1},
                                         {u"-inf", -1}, {u"-infinity", -1}}) {
            if (lower == QStringView(name)) {
                *value = sign * std::numeric_limits<double>::infinity();
                return true;
            }
        }
        // Requires a digit in the mantissa: 5., .5 and 1e3 match, while a lone dot or an empty
        // element does not. Without a match ok stays false, so both kinds of failure end in the
        // same error.
        static const QRegularExpression pattern(u"^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"_s);
        bool ok = false;
        const double number = pattern.match(text).hasMatch() ? text.toDouble(&ok) : 0.0;
        // toDouble() refuses overflow; an underflow to zero is fine.
        if (!ok)
            return fail(u"invalid real \"%1\""_s.arg(text));
        *value = number;
        return true;
    }

    bool parseDate(const QString &text, QVariant *value)
    {
        // Only this one form, in UTC and with whole seconds, is accepted. The pattern checks the
        // shape, and QDate and QTime check the ranges: 2023-02-30 matches but is refused, as are
        // year 0000 and second 60.
        static const QRegularExpression pattern(u"^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z$"_s);
        const auto match = pattern.match(text);
        if (match.hasMatch()) {
            const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
            const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
            if (date.isValid() && time.isValid()) {
                *value = QDateTime(date, time, Qt::UTC);
                return true;
            }
        }
        return fail(u"invalid date \"%1\""_s.arg(text));
    }

    bool parseData(const QString &text, QVariant *value)
    {
        // The strict decoding below would stop at line breaks and indentation, so white space is
        // dropped first. The check of each character also ensures that the narrowing to char loses
        // nothing.
        QByteArray compact;
        compact.reserve(text.size());
        for (const QChar c : text) {
            if (c.isSpace())
                continue;
            const char16_t u = c.unicode();
            const bool base64 = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
                || u == '/' || u == '=';
            if (!base64)
                return fail(u"invalid character in <data>"_s);
            compact.append(char(u));
        }
        auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(u"invalid base64 in <data>"_s);
        *value = decoded.decoded;
        return true;
    }

    QXmlStreamReader m_reader;
    qint64 m_nodeCount = 0;
    QString m_error;
};

// XML 1.0 Char production, for code points.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Writes one value as a complete document into the caller's buffer. The write methods return false
// as soon as something has no XML form, leaving elements open and the buffer incomplete, so the
// buffer is usable only if write() returned true.
class XmlWriter
{
public:
    explicit XmlWriter(QByteArray *out)
        : m_writer(out)
    {
        m_writer.setAutoFormatting(true);
        // A negative indent means tabs, here one for each level.
        m_writer.setAutoFormattingIndent(-1);
    }

    bool write(const QVariant &value)
    {
        // Before anything is written: the value may share lists many times over.
        if (!detail::withinNodeBudget(value))
            return fail(u"the value "_s + detail::tooManyNodes());
        m_writer.writeStartDocument();
        m_writer.writeDTD(
            u"<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"_s);
        m_writer.writeStartElement(u"plist"_s);
        m_writer.writeAttribute(u"version"_s, u"1.0"_s);
        if (!writeValue(value, 1))
            return false;
        m_writer.writeEndElement();
        m_writer.writeEndDocument();
        // Problems of the stream writer itself are not checked call by call; they show up here,
        // once the document is finished.
        return !m_writer.hasError() || fail(u"XML writer error"_s);
    }

    QString error() const { return m_error; }

private:
    bool fail(const QString &what)
    {
        if (m_error.isNull())
            m_error = what;
        return false;
    }

    // Works on code points: a surrogate pair is joined and checked as one character, while a lone
    // surrogate stays as it is and falls in the gap that isXmlChar() leaves between D7FF and E000.
    // Control characters fail as well, apart from tab, LF and CR; 0x1F is reported as U+001F.
    bool checkText(const QString &text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text.at(i).unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                ++i;
            }
            if (!isXmlChar(c))
                return fail(u"XML cannot hold the character U+%1"_s.arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0')));
        }
        return true;
    }

    bool writeTextElement(const QString &name, const QString &text)
    {
        // The check comes before the start tag, so text that is refused leaves no half-written
        // element of its own.
        if (!checkText(text))
            return false;
        m_writer.writeStartElement(name);
        // A raw CR would come back as LF after line-end normalisation.
        const auto pieces = text.split(u'\r');
        // There is one reference between neighbouring pieces: "a\rb" becomes a&#13;b, and "\r\r"
        // splits into three empty pieces and gives two references.
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                m_writer.writeEntityReference(u"#13"_s);
            if (!pieces.at(i).isEmpty())
                m_writer.writeCharacters(pieces.at(i));
        }
        if (text.isEmpty())
            m_writer.writeCharacters(QString());
        m_writer.writeEndElement();
        return true;
    }

    bool writeInteger(const QString &digits)
    {
        m_writer.writeTextElement(u"integer"_s, digits);
        return true;
    }

    // Writes the shortest digits that read back as the same double, so 0.1 comes out as 0.1 and no
    // precision is lost. NaN and the infinities get names that parseReal() knows.
    bool writeReal(double d)
    {
        QString text;
        if (std::isnan(d))
            text = u"nan"_s;
        else if (std::isinf(d))
            text = d > 0 ? u"+infinity"_s : u"-infinity"_s;
        else
            text = QString::number(d, 'g', QLocale::FloatingPointShortest);
        m_writer.writeTextElement(u"real"_s, text);
        return true;
    }

    // Chooses the element by the type the variant holds, not by what it could be converted to.
    // Depth is counted as in the parser, from 1 at the root, so nesting that can be written can
    // also be read back.
    bool writeValue(const QVariant &value, int depth)
    {
        if (depth > maxDepth)
            return fail(u"nesting deeper than %1"_s.arg(maxDepth));
        switch (value.typeId()) {
        case QMetaType::QString:
            return writeTextElement(u"string"_s, value.toString());
        case QMetaType::Bool:
            m_writer.writeEmptyElement(value.toBool() ? u"true"_s : u"false"_s);
            return true;
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            // Signed and unsigned types are formatted separately, as a quint64 above 2^63 - 1
            // would turn negative through toLongLong().
            return writeInteger(QString::number(value.toLongLong()));
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
            return writeInteger(QString::number(value.toULongLong()));
        case QMetaType::Double:
            return writeReal(value.toDouble());
        case QMetaType::Float:
            // Widening is exact but shows the float's own rounding: 0.1f is written as
            // 0.10000000149011612.
            return writeReal(double(value.toFloat()));
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            if (!dt.isValid())
                return fail(u"invalid date"_s);
            // Converted before the year is checked, because the shift can cross a year: 23:00 on
            // 31 December 9999 at UTC-5 is already in the year 10000. The conversion also makes
            // the literal Z in the format true. Fractions of a second are not written.
            const QDateTime utc = dt.toUTC();
            if (utc.date().year() < 1 || utc.date().year() > 9999)
                return fail(u"the date %1 has no XML form (years 1 to 9999 only)"_s.arg(utc.toString(Qt::ISODate)));
            m_writer.writeTextElement(u"date"_s, utc.toString(u"yyyy-MM-ddTHH:mm:ssZ"_s));
            return true;
        }
        case QMetaType::QByteArray: {
            m_writer.writeStartElement(u"data"_s);
            const QByteArray encoded = value.toByteArray().toBase64();
            // Lines of 68 characters, as the platform writes them.
            QString text;
            // For example, 75 bytes encode to 100 characters and give one line of 68 and one of
            // 32. The line breaks do not matter for reading, as parseData() drops white space.
            for (qsizetype i = 0; i < encoded.size(); i += 68)
                text += QString::fromLatin1(encoded.mid(i, 68)) + u'\n';
            m_writer.writeCharacters(text.isEmpty() ? QString() : u"\n"_s + text);
            m_writer.writeEndElement();
            return true;
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            // A QStringList becomes a list of string variants here, so both types share the code
            // below.
            const QVariantList list = value.toList();
            if (list.isEmpty()) {
                m_writer.writeEmptyElement(u"array"_s);
                return true;
            }
            m_writer.writeStartElement(u"array"_s);
            for (const QVariant &element : list) {
                if (!writeValue(element, depth + 1))
                    return false;
            }
            m_writer.writeEndElement();
            return true;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            // toMap() also turns a hash into a map sorted by key, so the output does not depend on
            // the order of the hash.
            const QVariantMap map = value.toMap();
            if (map.isEmpty()) {
                m_writer.writeEmptyElement(u"dict"_s);
                return true;
            }
            m_writer.writeStartElement(u"dict"_s);
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                // Keys go through the same path as strings, so a key with a character XML cannot
                // hold fails the document, and a CR in a key is kept.
                if (!writeTextElement(u"key"_s, it.key()) || !writeValue(it.value(), depth + 1))
                    return false;
            }
            m_writer.writeEndElement();
            return true;
        }
        default:
            break;
        }
        // The id of Uid is not a compile-time constant and so cannot be a case label of the switch
        // above.
        if (value.typeId() == qMetaTypeId<Uid>())
            return fail(u"UIDs have no XML form"_s);
        // An invalid variant anywhere in the tree fails the whole document; a list with such an
        // element is not written with a gap.
        if (!value.isValid())
            return fail(u"an empty value is no property-list value"_s);
        return fail(u"a value of type %1 is no property-list value"_s.arg(QString::fromLatin1(value.typeName())));
    }

    QXmlStreamWriter m_writer;
    QString m_error;
};

} // namespace

// Gives the parser the data from the first byte that is neither the UTF-8 mark nor white space
// after it. Other encodings are passed on unchanged for the reader to detect.
ReadResult readXml(const QByteArray &data)
{
    // XML allows nothing before its declaration, but hand-edited files often
    // start with a BOM and a blank line; the UTF-8 BOM goes too, as Qt
    // rejects a BOM followed by white space.
    qsizetype start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < data.size() && (data.at(start) == ' ' || data.at(start) == '\t' || data.at(start) == '\n'
                                   || data.at(start) == '\r'))
        ++start;
    return XmlParser(start == 0 ? data : data.mid(start)).parse();
}

// Returns the document, or an empty array if the value cannot be written. The error pointer is
// optional; when given, it is set in both cases, to a null string on success, so an old message
// does not linger.
QByteArray writeXml(const QVariant &value, QString *error)
{
    QByteArray out;
    XmlWriter writer(&out);
    if (!writer.write(value)) {
        if (error)
            *error = writer.error();
        // Whatever was written to out before the failure is discarded here.
        return {};
    }
    if (error)
        *error = QString();
    return out;
}

} // namespace PropertyList
