// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"
#include "CaseMapping_p.h"
#include "LocaleScope_p.h"
#include "StringSupport_p.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace KVE_NSStringAdditions {

namespace {

    // RFC 8259's grammar, checked before Qt's parser reads the text: Qt 6.4
    // also takes ".2", "1.", "2.e3", unknown escapes such as backslash-a and raw
    // control characters. An escaped or raw surrogate that is not half of a
    // pair is refused too: the string it gives would have no UTF-8 form. A
    // leading byte-order mark is skipped, as Qt skips it. Nesting is not
    // limited here (Qt refuses deep nesting) and costs no recursion.
    class JsonGrammar
    {
    public:
        explicit JsonGrammar(QStringView text) : m_text(text) {}

        // Reads the whole text in one loop that alternates between a value and what may follow it.
        // Whitespace is skipped before each value, so the value branches can test the current unit
        // directly. "[1, 2]" pushes "]", reads 1, takes the comma, reads 2, pops "]" and then
        // finds the end.
        bool isJsonText()
        {
            if (at(u'\uFEFF'))
                ++m_i;
            // Takes the place of a call stack: one entry for each open array or object that is not
            // empty, innermost last. The entry is the bracket that must close it and also tells
            // whether a member name has to follow a comma.
            std::vector<char16_t> closers;
            skipWhitespace();
            for (;;) {
                // A value.
                if (at(u'[') || at(u'{')) {
                    const char16_t closer = at(u'[') ? u']' : u'}';
                    ++m_i;
                    skipWhitespace();
                    // An empty container is finished here and counts as a value at once, so it is
                    // never pushed. A closing bracket is accepted only here or after a value,
                    // which is why "[1,]" fails: after the comma a value is read, and "]" starts
                    // none.
                    if (at(closer)) {
                        ++m_i;
                    } else {
                        closers.push_back(closer);
                        if (closer == u'}' && !memberName())
                            return false;
                        // Goes back for the first element or member value; m_i already stands on
                        // it, past the whitespace and, in an object, past the name and colon.
                        continue;
                    }
                } else if (!scalar()) {
                    return false;
                }
                // After a value: a comma, the closing brackets, or the end.
                for (;;) {
                    skipWhitespace();
                    // With nothing open the top-level value is complete, so just the end of the
                    // text may follow. "[] 1" is refused here.
                    if (closers.empty())
                        return m_i == m_text.size();
                    if (at(u',')) {
                        ++m_i;
                        skipWhitespace();
                        if (closers.back() == u'}' && !memberName())
                            return false;
                        break;
                    }
                    // The bracket must match the innermost open container, so "[1}" fails. After
                    // the pop the loop runs again, because the closed container is itself a value
                    // inside the next one.
                    if (!at(closers.back()))
                        return false;
                    ++m_i;
                    closers.pop_back();
                }
            }
        }

    private:
        bool at(char16_t c) const { return m_i < m_text.size() && m_text[m_i] == c; }
        bool atDigit() const { return m_i < m_text.size() && m_text[m_i] >= u'0' && m_text[m_i] <= u'9'; }

        void skipWhitespace()
        {
            while (at(u' ') || at(u'\t') || at(u'\n') || at(u'\r'))
                ++m_i;
        }

        // A string, then ":" and the whitespace before the member's value.
        bool memberName()
        {
            if (!string())
                return false;
            skipWhitespace();
            if (!at(u':'))
                return false;
            ++m_i;
            skipWhitespace();
            return true;
        }

        // Picks the reader by the first unit and leaves m_i just past the value. At the end of the
        // text no branch matches and the result is false.
        bool scalar()
        {
            if (at(u'"'))
                return string();
            if (at(u'-') || atDigit())
                return number();
            for (QStringView word : {u"true", u"false", u"null"}) {
                // Just the word itself is compared. In "nullx" the word is taken and the "x" then
                // fails in isJsonText, as neither a comma, a closing bracket nor the end.
                if (m_text.sliced(m_i).startsWith(word)) {
                    m_i += word.size();
                    return true;
                }
            }
            return false;
        }

        bool digits()
        {
            if (!atDigit())
                return false;
            while (atDigit())
                ++m_i;
            return true;
        }

        // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
        bool number()
        {
            if (at(u'-'))
                ++m_i;
            // A leading zero stands alone. In "012" the number ends after "0", and isJsonText
            // refuses the "1" that follows; "0.5" and "0e1" go on below.
            if (at(u'0'))
                ++m_i;
            else if (!digits())
                return false;
            if (at(u'.')) {
                ++m_i;
                // At least one digit must follow the point, which refuses "1." before Qt's parser
                // could take it; the exponent below has the same rule.
                if (!digits())
                    return false;
            }
            if (at(u'e') || at(u'E')) {
                ++m_i;
                if (at(u'+') || at(u'-'))
                    ++m_i;
                if (!digits())
                    return false;
            }
            return true;
        }

        // The four hexadecimal digits of a unit escape, or -1.
        int escapedUnit()
        {
            // Tested before the reads, since m_text[m_i + k] must stay inside the view. On failure
            // m_i has not moved, which does no harm because the callers give up.
            if (m_i + 4 > m_text.size())
                return -1;
            int value = 0;
            for (int k = 0; k < 4; ++k) {
                const int digit = detail::hexDigitValue(m_text[m_i + k].unicode());
                if (digit < 0)
                    return -1;
                // Each digit shifts the earlier ones up by four bits: "00e9" gives 0, 0, 14 and
                // then 14 * 16 + 9 = 233, the unit U+00E9.
                value = value << 4 | digit;
            }
            m_i += 4;
            return value;
        }

        // Reads up to and including the closing quote, checking units without building the decoded
        // string. Reaching the end of the text first is a failure.
        bool string()
        {
            ++m_i; // the opening quote
            while (m_i < m_text.size()) {
                const char16_t c = m_text[m_i++].unicode();
                if (c == u'"')
                    return true;
                // Control characters must be escaped in JSON. A low surrogate seen here has no
                // partner, because the branch below consumes both halves of a pair together.
                if (c < 0x20 || QChar::isLowSurrogate(c))
                    return false;
                if (QChar::isHighSurrogate(c)) {
                    if (m_i >= m_text.size() || !QChar::isLowSurrogate(m_text[m_i].unicode()))
                        return false;
                    ++m_i;
                    continue;
                }
                if (c != u'\\')
                    continue;
                if (m_i >= m_text.size())
                    return false;
                const char16_t escape = m_text[m_i++].unicode();
                // The escaped unit is already consumed, so the quote in a backslash-quote escape
                // cannot be taken for the end of the string.
                if (escape != u'u') {
                    if (!QStringView(u"\"\\/bfnrt").contains(QChar(escape)))
                        return false;
                    continue;
                }
                const int unit = escapedUnit();
                if (unit < 0 || QChar::isLowSurrogate(char16_t(unit)))
                    return false;
                // An escaped high surrogate needs a second unit escape directly after it, such as
                // d83d followed by de00 for U+1F600. A raw low surrogate in that place is refused,
                // as is an escape outside the low range.
                if (QChar::isHighSurrogate(char16_t(unit))) {
                    if (!at(u'\\') || m_i + 1 >= m_text.size() || m_text[m_i + 1] != u'u')
                        return false;
                    m_i += 2;
                    const int low = escapedUnit();
                    if (low < 0 || !QChar::isLowSurrogate(char16_t(low)))
                        return false;
                }
            }
            return false;
        }

        // A view, not a copy: the text handed to the constructor must outlive this object.
        QStringView m_text;
        // Index of the next unread unit. It moves forward only; no branch backtracks.
        qsizetype m_i = 0;
    };

    // Decides whether writeJson can write a value, descending into lists, maps and hashes. The two
    // functions must agree on types: one accepted here without a case of its own in writeJson
    // falls into the default there and is written as a signed integer.
    bool isJsonMember(const QVariant &value)
    {
        switch (value.metaType().id()) {
        case QMetaType::UnknownType: // an empty QVariant is written as null
        case QMetaType::Nullptr:
        case QMetaType::Bool:
        case QMetaType::QString:
        case QMetaType::QStringList:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        case QMetaType::Float:
        case QMetaType::Double:
            // JSON has no notation for infinity or NaN, so one such number anywhere makes the
            // whole object unwritable.
            return std::isfinite(value.toDouble());
        case QMetaType::QVariantList: {
            const QVariantList list = value.toList();
            return std::all_of(list.cbegin(), list.cend(), isJsonMember);
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            // Iterating a map or hash yields its values, so these are what is checked; keys are
            // strings and need no test.
            return std::all_of(map.cbegin(), map.cend(), isJsonMember);
        }
        case QMetaType::QVariantHash: {
            const QVariantHash hash = value.toHash();
            return std::all_of(hash.cbegin(), hash.cend(), isJsonMember);
        }
        default:
            return false;
        }
    }

    // Compact JSON written as Qt's writer writes it (the same escapes and
    // shortest round-trip doubles), but with every 64-bit integer exact: Qt
    // holds integers as qint64 or double and rounds unsigned ones above 2^63.
    // value has passed isJsonMember.
    void writeJsonString(const QString &text, QString &out)
    {
        // Lower-case digits, indexed by the four-bit groups of a unit in the escape below.
        static constexpr char16_t hex[] = u"0123456789abcdef";
        out += u'"';
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            switch (c) {
            case u'"': out += u"\\\""_s; continue;
            case u'\\': out += u"\\\\"_s; continue;
            case u'\b': out += u"\\b"_s; continue;
            case u'\f': out += u"\\f"_s; continue;
            case u'\n': out += u"\\n"_s; continue;
            case u'\r': out += u"\\r"_s; continue;
            case u'\t': out += u"\\t"_s; continue;
            default: break;
            }
            // A complete pair is copied as it stands. A lone half is escaped instead, which keeps
            // the output encodable as UTF-8, though JSONStringToObject refuses to read such an
            // escape back.
            const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            if (c < 0x20 || (QChar::isSurrogate(c) && !pair)) {
                // Four hexadecimal digits from the top down: the unit 0x1F gives 0, 0, 1, f.
                const char16_t escape[] = {u'\\', u'u', hex[c >> 12], hex[(c >> 8) & 15],
                                           hex[(c >> 4) & 15], hex[c & 15]};
                out += QStringView(escape, 6);
                continue;
            }
            out += QChar(c);
            // Copies the low half now and steps over it, otherwise the next round would see it as
            // a lone surrogate.
            if (pair)
                out += text[++i];
        }
        out += u'"';
    }

    // Appends to out and recurses for nested containers, so the depth of the value is the depth of
    // the calls. A null QString inside is written as an empty string, while an empty QVariant
    // becomes null.
    void writeJson(const QVariant &value, QString &out)
    {
        const auto writeMember = [&out](const QString &key, const QVariant &member) {
            writeJsonString(key, out);
            out += u':';
            writeJson(member, out);
        };
        switch (value.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            out += u"null"_s;
            return;
        case QMetaType::Bool:
            out += value.toBool() ? u"true"_s : u"false"_s;
            return;
        case QMetaType::QString:
            writeJsonString(value.toString(), out);
            return;
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // Unsigned types have their own branch because toLongLong could not hold values above
            // 9223372036854775807.
            out += QString::number(value.toULongLong());
            return;
        case QMetaType::Float:
        case QMetaType::Double:
            // A float is widened to double first and gets the shortest digits that restore the
            // double: 0.1f is written as 0.10000000149011612.
            out += QString::fromLatin1(QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
            return;
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            out += u'[';
            bool first = true;
            for (const QVariant &element : value.toList()) {
                // exchange returns the old flag and clears it, so the comma is left out before the
                // first element alone.
                if (!std::exchange(first, false))
                    out += u',';
                writeJson(element, out);
            }
            out += u']';
            return;
        }
        case QMetaType::QVariantMap: {
            out += u'{';
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (it != map.cbegin())
                    out += u',';
                writeMember(it.key(), it.value());
            }
            out += u'}';
            return;
        }
        case QMetaType::QVariantHash: {
            // Keys in order, as in a map, so the text does not depend on hashing.
            const QVariantHash hash = value.toHash();
            QStringList keys = hash.keys();
            keys.sort();
            out += u'{';
            bool first = true;
            for (const QString &key : std::as_const(keys)) {
                if (!std::exchange(first, false))
                    out += u',';
                writeMember(key, hash.value(key));
            }
            out += u'}';
            return;
        }
        default: // the signed integer types
            out += QString::number(value.toLongLong());
            return;
        }
    }

} // namespace

// Adds up the UTF-16 units, so order does not count: "ab" and "ba" both give 97 + 98 = 195. A null
// and an empty string both give 0.
quint64 checksum(const QString &receiver)
{
    quint64 sum = 0;
    for (const QChar c : receiver)
        sum += c.unicode();
    return sum;
}

QString reverse(const QString &receiver)
{
    if (receiver.isNull())
        return {};
    QString result = detail::present(receiver);
    // Non-const begin() detaches the result from any data it shares, so the receiver keeps its
    // order.
    std::reverse(result.begin(), result.end());
    return result;
}

// A null string equals nothing, not even another null. Both sides are lower-cased rather than
// case-folded, so "ß" and "SS" differ: they become "ß" and "ss".
bool isEqualToStringIgnoringCase(const QString &receiver, const QString &other)
{
    if (receiver.isNull() || other.isNull())
        return false;
    return detail::lowercase(receiver) == detail::lowercase(other);
}

// Reads "r g b" or "r g b a". Channels that cannot be read keep their defaults, so an empty text
// gives opaque black, whereas a null one gives an invalid QColor.
QColor color(const QString &receiver)
{
    if (receiver.isNull())
        return {};
    float components[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
    // Alpha is read only when splitting at single spaces gives exactly four pieces. A doubled
    // space adds an empty piece, but "1 0  0" then has no fourth number to read and alpha stays 1.
    const int wanted = receiver.split(u' ').size() == 4 ? 4 : 3;
    // sscanf("%f%f%f...") in the C locale: each number after optional
    // whitespace, stopping at the first that cannot be read.
    const QByteArray utf8 = receiver.toUtf8();
    const char *p = utf8.constData();
    for (int i = 0; i < wanted; ++i) {
        char *end = nullptr;
        // The C locale fixes the decimal point as "."; with the user's locale "0.5" could stop at
        // the point.
        const float value = strtof_l(p, &end, detail::cLocale());
        if (end == p)
            break;
        components[i] = value;
        p = end;
    }
    // strtof also accepts "inf" and "nan". They are zeroed before the steps below, since NaN fails
    // every comparison and would pass through both the scaling and the clamp.
    for (float &component : components) {
        if (!std::isfinite(component))
            component = 0.0f;
    }
    // Each colour channel picks its own scale: above 1 it is read as 0..255, otherwise as 0..1.
    // "255 128 0" gives 1, about 0.502 and 0, while a channel of exactly 1 means full intensity.
    // Alpha is not scaled.
    for (int i = 0; i < 3; ++i) {
        if (components[i] > 1.0f)
            components[i] = float(components[i] / 255.0);
    }
    // The colour space limits every channel to 0..1 (Qt 6 would instead make
    // a colour with alpha outside it invalid, and keep others extended).
    for (float &component : components)
        component = std::clamp(component, 0.0f, 1.0f);
    return QColor::fromRgbF(components[0], components[1], components[2], components[3]);
}

std::optional<QUrl> convertToURL(const QString &receiver)
{
    // One parser, one answer: what isValidURL refuses is no URL here either
    // (Qt's strict mode alone takes "a#b#c" and non-ASCII characters).
    if (!isValidURL(receiver))
        return std::nullopt;
    return QUrl(receiver, QUrl::StrictMode);
}

// The receiver must pass convertToURL by itself before the base is considered. An invalid base,
// such as a default-constructed QUrl, is ignored and the receiver's URL is returned unresolved.
std::optional<QUrl> convertToURLRelativeToURL(const QString &receiver, const QUrl &base)
{
    std::optional<QUrl> url = convertToURL(receiver);
    if (url && base.isValid())
        return base.resolved(*url);
    return url;
}

// Writes the code's four bytes, highest first, between single quotes: 0x54455854 gives 'TEXT'.
// Each byte becomes the character of the same number, so zero and control bytes appear unchanged.
QString stringWithFourCharCode(quint32 code)
{
    QString text(6, u'\'');
    for (int i = 0; i < 4; ++i)
        text[1 + i] = QChar(char16_t((code >> (24 - 8 * i)) & 0xFF));
    return text;
}

quint32 fourCharCode(const QString &receiver)
{
    // The size test comes first because front() and back() need a non-empty string.
    if (receiver.size() != 6 || receiver.front() != u'\'' || receiver.back() != u'\'')
        return 0;
    quint32 code = 0;
    for (int i = 1; i <= 4; ++i) {
        const char16_t c = receiver.at(i).unicode();
        // A unit above 0xFF does not fit one byte and would spill into its neighbours. The 0
        // returned for bad input is also the code of four zero characters, so callers cannot tell
        // them apart.
        if (c > 0xFF)
            return 0;
        code = (code << 8) | c;
    }
    return code;
}

// A null receiver gives a null string; if the speech engine cannot be set up, the result is an
// empty one.
QString phonemes(const QString &receiver)
{
    if (receiver.isNull())
        return {};
    // espeak-ng keeps global state and is not thread-safe: one lock for
    // setting it up and for every call.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    // Runs once, on the first call with a non-null receiver, while the lock is held. The outcome
    // is kept for the life of the process, so a failed setup is not tried again.
    static const bool ready = [] {
        if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) < 0)
            return false;
        return espeak_SetVoiceByName("en") == EE_OK;
    }();
    if (!ready)
        return u""_s;

    // Must stay alive and unchanged through the loop, because text points into its buffer.
    const QByteArray utf8 = receiver.toUtf8();
    const void *text = utf8.constData();
    QStringList clauses;
    // One clause per call; the pointer is null after the last one.
    while (text) {
        const void *before = text;
        const char *clause = espeak_TextToPhonemes(&text, espeakCHARS_UTF8, 0);
        if (clause) {
            const QString phonemeText = QString::fromUtf8(clause).trimmed();
            if (!phonemeText.isEmpty())
                clauses.append(phonemeText);
        }
        // A call that does not advance the pointer would repeat forever, so the loop ends with the
        // clauses gathered so far.
        if (text == before)
            break;
    }
    return detail::present(clauses.join(u' '));
}

// Gives a list for an array and a map for an object; null, malformed or scalar text gives nullopt.
// The grammar check has to come first, because Qt's parser accepts more than JSON allows.
std::optional<QVariant> JSONStringToObject(const QString &receiver)
{
    if (receiver.isNull())
        return std::nullopt;
    if (!JsonGrammar(receiver).isJsonText())
        return std::nullopt;
    QJsonParseError error {};
    // The grammar check has ruled out lone surrogates, so this conversion replaces no character.
    // Qt can still refuse the text, for instance for deep nesting.
    const QJsonDocument document = QJsonDocument::fromJson(receiver.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isArray())
        return document.array().toVariantList();
    if (document.isObject())
        return document.object().toVariantMap();
    return std::nullopt;
}

// The top level must be a list, map, hash or string list; a bare string or number gives nullopt.
// Everything inside is checked before writing starts, so no partial text is returned.
std::optional<QString> JSONStringFromJSONObject(const QVariant &object)
{
    switch (object.metaType().id()) {
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QStringList:
        break;
    default:
        return std::nullopt;
    }
    if (!isJsonMember(object))
        return std::nullopt;
    QString json;
    writeJson(object, json);
    return json;
}

// A null form means "not given" and falls back to plural, while an empty one is used as it is.
// With count 0 and a null zero the result is plural.
QString pluralStringForCount(quint64 count, const QString &zero, const QString &singluar, const QString &plural)
{
    if (count == 0 && !zero.isNull())
        return zero;
    if (count == 1 && !singluar.isNull())
        return singluar;
    return plural;
}

QString ordinalStringForInt(qint64 number)
{
    if (number == 0)
        return u"0"_s;
    const QString digits = QString::number(number);
    switch (number) {
    case 11:
    case 12:
    case 13:
    case -11:
    case -12:
    case -13:
        return digits + u"th"_s;
    default:
        break;
    }
    // The remainder keeps the sign of the number, so -21 gives -1, then 1, and "-21st". Taking the
    // remainder first also keeps abs away from the lowest qint64, whose magnitude does not fit.
    switch (std::abs(number % 10)) {
    case 1:
        return digits + u"st"_s;
    case 2:
        return digits + u"nd"_s;
    case 3:
        return digits + u"rd"_s;
    default:
        return digits + u"th"_s;
    }
}

QString stringForBool(bool value)
{
    return value ? u"YES"_s : u"NO"_s;
}

// Joins all but the last element with separator and puts lastSeparator before the last: a, b, c
// with ", " and " and " give "a, b and c". With two elements separator is not used.
QString stringForArray(const QStringList &list, const QString &separator, const QString &lastSeparator)
{
    switch (list.size()) {
    case 0:
        return u""_s;
    case 1:
        return detail::present(list.first());
    case 2:
        return list.first() + lastSeparator + list.last();
    default:
        return list.first(list.size() - 1).join(separator) + lastSeparator + list.last();
    }
}

QString stringForArray(const QVariantList &list, const QString &separator, const QString &lastSeparator)
{
    QStringList texts;
    texts.reserve(list.size());
    // An element that has no string form gives an empty text but keeps its place, so its
    // separators still appear.
    for (const QVariant &element : list)
        texts.append(element.toString());
    return stringForArray(texts, separator, lastSeparator);
}

} // namespace KVE_NSStringAdditions
