// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"

#include "HtmlImport_p.h"
#include "StringSupport_p.h"

#include "SystemLog.h"

#include <QRegularExpression>
#include <QUrl>

#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace KVE_NSStringAdditions {

namespace {

// Backslash first, so the backslashes put in for later characters are not escaped again.
constexpr char16_t shellSpecials[] = u"\\!\"#$%&'()*;<=>?[]`|~ ";
// Brace expansion in bash; not in the classic list but just as live.
constexpr char16_t shellBraces[] = u"{}";
// Blanks that a backslash cannot carry safely (a backslash-newline is a line
// continuation): each is written inside single quotes, which keep it literal.
constexpr char16_t shellQuotedBlanks[] = u"\n\r\t";

// An apostrophe inside a quoted form: the shell's '\'' with its backslash
// doubled, since the form is written inside a script's string literal, which
// reads \\ as one backslash.
const QString quoteEscape = u"'\\\\''"_s;

// Percent escaping leaves exactly these unescaped.
constexpr char percentUnescaped[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~*'(),";

constexpr std::array<bool, 128> makePercentTable()
{
    std::array<bool, 128> table{};
    for (const char *p = percentUnescaped; *p; ++p)
        table[size_t(*p)] = true;
    return table;
}
constexpr std::array<bool, 128> percentKeeps = makePercentTable();

constexpr char16_t upperHex[] = u"0123456789ABCDEF";


} // namespace

void dumpASCII(const QString &receiver)
{
    if (receiver.isNull())
        return;
    QString text = u"\n"_s + receiver + u"\n---------------------------------------\n"_s;
    for (QChar unit : receiver)
        text += QString::number(unit.unicode());
    SystemLog::write(text);
}

QString lowASCIIOnly(const QString &receiver, bool escapeLineBreaks)
{
    if (receiver.isNull())
        return receiver;
    QString result = u""_s;
    result.reserve(receiver.size());
    for (QChar unit : receiver) {
        const char16_t c = unit.unicode();
        if (c == u'\r')
            result += escapeLineBreaks ? u"\\r"_s : u"\r"_s;
        else if (c == u'\n')
            result += escapeLineBreaks ? u"\\n"_s : u"\n"_s;
        else if (c >= 0x20 && c <= 0x7E)
            result += unit;
    }
    return result;
}

QString cleanWithReplace(const QString &receiver, const QStringList &list, const QString &withCharacter)
{
    if (receiver.isEmpty())
        return receiver;
    QString listed;
    for (const QString &element : list) {
        if (element.size() == 1)
            listed += element;
    }
    QString result = u""_s;
    result.reserve(receiver.size());
    for (QChar unit : receiver) {
        if (listed.contains(unit))
            result += withCharacter;
        else
            result += unit;
    }
    return result;
}

QString quotedFormForShellScript(const QString &receiver)
{
    if (receiver.isNull())
        return receiver;
    // No characters at all would be no word at all, and shift the arguments.
    if (receiver.isEmpty())
        return u"''"_s;
    QString result = receiver;
    for (const char16_t *special : {shellSpecials, shellBraces}) {
        for (const char16_t *c = special; *c; ++c) {
            const QString one{QChar(*c)};
            result = snr(result, one, u"\\"_s + one);
        }
    }
    for (const char16_t *c = shellQuotedBlanks; *c; ++c) {
        const QString one{QChar(*c)};
        result = snr(result, one, u"'"_s + one + u"'"_s);
    }
    // A lone surrogate has no UTF-8 form and is written out as "?", a glob.
    if (detail::hasLoneSurrogate(result)) {
        QString guarded;
        for (qsizetype i = 0; i < result.size(); ++i) {
            const QChar unit = result[i];
            if (unit.isHighSurrogate() && i + 1 < result.size() && result[i + 1].isLowSurrogate()) {
                guarded += unit;
                guarded += result[++i];
                continue;
            }
            if (unit.isSurrogate())
                guarded += u'\\';
            guarded += unit;
        }
        result = guarded;
    }
    return result;
}

QString quotedFormForScriptSource(const QString &receiver)
{
    if (receiver.isNull())
        return receiver;
    // Backslashes first: a receiver holding \" would otherwise close the literal.
    return snr(snr(receiver, u"\\"_s, u"\\\\"_s), u"\""_s, u"\\\""_s);
}

QString quotedForm(const QString &receiver)
{
    if (receiver.isNull())
        return receiver;
    return u"'"_s + snr(receiver, u"'"_s, quoteEscape) + u"'"_s;
}

QString quotedFormForSubstring(const QString &receiver)
{
    if (receiver.isNull())
        return receiver;
    return snr(quotedForm(receiver), quoteEscape, u"\\'"_s);
}

QString unquotedForm(const QString &receiver)
{
    if (receiver.isNull())
        return receiver;
    QString result = snr(receiver, quoteEscape, u"'"_s);
    if (result.startsWith(u'\''))
        result.remove(0, 1);
    if (result.endsWith(u'\''))
        result.chop(1);
    return detail::present(result);
}

QString safeForXML(const QString &receiver)
{
    static const QStringList targets{u"&"_s, u"<"_s, u">"_s, u"\""_s, u"'"_s};
    static const QStringList entities{u"&amp;"_s, u"&lt;"_s, u"&gt;"_s, u"&quot;"_s, u"&apos;"_s};
    return snrBatch(receiver, targets, entities);
}

bool isValidURL(const QString &receiver)
{
    if (receiver.isEmpty())
        return false;
    // RFC 2396 characters (reserved, unreserved, "%" escapes, one "#") and the
    // brackets of RFC 2732 hosts; the parser's strict mode checks the rest.
    static const QString allowed = u"-_.!~*'();/?:@&=+$,%#[]"_s;
    qsizetype hashes = 0;
    for (QChar unit : receiver) {
        const char16_t c = unit.unicode();
        const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!alnum && !allowed.contains(unit))
            return false;
        if (c == u'#' && ++hashes > 1)
            return false;
    }
    return QUrl(receiver, QUrl::StrictMode).isValid();
}

bool isValidEmailAddress(const QString &receiver)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(u"^[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}$"_s));
    if (receiver.isNull())
        return false;
    return pattern.match(receiver).hasMatch();
}

// The platform imported the receiver's bytes in a named encoding, which gives
// back the receiver's own text; the only trace of the encoding is that a short
// receiver Mac OS Roman cannot hold is returned as it is.
QString flattenHTML(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    if (receiver.size() <= 3 && !detail::fitsMacRoman(receiver))
        return receiver;
    if (detail::hasLoneSurrogate(receiver))
        return receiver;
    return detail::htmlPlainText(receiver);
}

std::optional<QString> convertHTMLEntities(const QString &receiver)
{
    if (receiver.isNull())
        return std::nullopt;
    if (receiver.isEmpty())
        return receiver;
    if (detail::hasLoneSurrogate(receiver))
        return std::nullopt;
    return detail::htmlPlainText(receiver);
}

QString addQuoteEscapes(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    return snr(snr(receiver, u"\\"_s, u"\\\\"_s), u"\""_s, u"\\\""_s);
}

QString removeQuoteEscapes(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    return snr(snr(receiver, u"\\\\"_s, u"\\"_s), u"\\\""_s, u"\""_s);
}

std::optional<QString> removePercentEscapes(const QString &receiver)
{
    if (receiver.isNull())
        return std::nullopt;
    if (receiver.isEmpty())
        return receiver;
    const qsizetype firstPercent = receiver.indexOf(u'%');
    if (firstPercent < 0)
        return receiver;
    const char16_t *units = QStringView(receiver).utf16();
    const qsizetype size = receiver.size();
    // Decoding never lengthens the text: one buffer of the receiver's size.
    QString result(size, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(result.data());
    char16_t *out = begin;
    std::copy(units, units + firstPercent, out);
    out += firstPercent;
    std::vector<uchar> run;
    qsizetype i = firstPercent;
    while (i < size) {
        if (units[i] != u'%') {
            *out++ = units[i++];
            continue;
        }
        // A run of "%XX" bytes, read as UTF-8 as a whole.
        run.clear();
        while (i < size && units[i] == u'%') {
            if (i + 2 >= size)
                return std::nullopt;
            const int high = detail::hexDigitValue(units[i + 1]);
            const int low = detail::hexDigitValue(units[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            run.push_back(uchar(high << 4 | low));
            i += 3;
        }
        if (!detail::decodeUtf8StrictInto(run.data(), qsizetype(run.size()), out))
            return std::nullopt;
    }
    result.truncate(out - begin);
    return result;
}

QString addPercentEscapes(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    // Text that is already escaped is not escaped twice; text that does not
    // decode is escaped as it stands.
    const QString source = removePercentEscapes(receiver).value_or(receiver);
    const char16_t *units = QStringView(source).utf16();
    const qsizetype size = source.size();

    // Code point at i (a lone surrogate reads as U+FFFD) and its UTF-8 length.
    auto codePoint = [&](qsizetype &i) -> char32_t {
        const char16_t unit = units[i];
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            ++i;
            return QChar::surrogateToUcs4(unit, units[i]);
        }
        return QChar::isSurrogate(unit) ? char32_t(QChar::ReplacementCharacter) : char32_t(unit);
    };
    auto utf8Length = [](char32_t c) -> qsizetype { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; };

    // Two passes: the exact length first, so the result is allocated once.
    qsizetype length = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (units[i] < 0x80 && percentKeeps[units[i]])
            ++length;
        else
            length += 3 * utf8Length(codePoint(i));
    }

    QString result(length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    auto escapeByte = [&out](uint byte) {
        *out++ = u'%';
        *out++ = upperHex[byte >> 4];
        *out++ = upperHex[byte & 15];
    };
    for (qsizetype i = 0; i < size; ++i) {
        if (units[i] < 0x80 && percentKeeps[units[i]]) {
            *out++ = units[i];
            continue;
        }
        const char32_t c = codePoint(i);
        switch (utf8Length(c)) {
        case 1:
            escapeByte(c);
            break;
        case 2:
            escapeByte(0xC0 | (c >> 6));
            escapeByte(0x80 | (c & 0x3F));
            break;
        case 3:
            escapeByte(0xE0 | (c >> 12));
            escapeByte(0x80 | ((c >> 6) & 0x3F));
            escapeByte(0x80 | (c & 0x3F));
            break;
        default:
            escapeByte(0xF0 | (c >> 18));
            escapeByte(0x80 | ((c >> 12) & 0x3F));
            escapeByte(0x80 | ((c >> 6) & 0x3F));
            escapeByte(0x80 | (c & 0x3F));
            break;
        }
    }
    Q_ASSERT(out == reinterpret_cast<char16_t *>(result.data()) + length);
    return result;
}

QString prepForURL(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    return snr(addPercentEscapes(receiver), u"%20"_s, u"+"_s);
}

std::optional<QString> decodeURLString(const QString &receiver)
{
    if (receiver.isNull())
        return std::nullopt;
    if (receiver.isEmpty())
        return receiver;
    QString spaced = receiver;
    spaced.replace(u'+', u' ');
    return removePercentEscapes(spaced);
}

} // namespace KVE_NSStringAdditions
