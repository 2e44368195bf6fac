// SPDX-License-Identifier: MIT
#include "ContactNumbers.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <set>

using namespace Qt::StringLiterals;

namespace ContactNumbers {

namespace {

    // A number of digits, an optional "+" first and the separators people
    // write, without those separators. libphonenumber drops them itself and
    // reads the rest alike (extensions, letters, URIs and "(0)" need none of
    // them), but its regular expressions take a third longer with them.
    bool compactForm(const std::string &number, std::string &compact)
    {
        compact.clear();
        for (const char c : number) {
            if (c >= '0' && c <= '9')
                compact.push_back(c);
            else if (c == '+' && compact.empty())
                compact.push_back(c);
            else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')' && c != '/')
                return false;
        }
        return true;
    }

} // namespace

std::optional<quint64> e164(const std::string &number, const std::string &region)
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    static const PhoneNumberUtil *const util = PhoneNumberUtil::GetInstance();
    // Thread-local: Parse() clears them anyway, and their storage is kept.
    thread_local PhoneNumber parsed;
    thread_local std::string compact;
    const bool plain = compactForm(number, compact);
    if (util->Parse(plain ? compact : number, region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return std::nullopt;

    // The digits of the E.164 form: the country code (never starting with
    // 0), the leading zeros Italy keeps, the national number. Up to 19 of
    // them fit; libphonenumber allows at most 3 + 17.
    quint64 key = quint64(parsed.country_code());
    int digits = key >= 100 ? 3 : key >= 10 ? 2 : 1;
    if (parsed.italian_leading_zero()) {
        for (int i = 0; i < parsed.number_of_leading_zeros(); ++i, ++digits)
            key *= 10;
    }
    const quint64 national = parsed.national_number();
    quint64 scale = 1;
    for (quint64 rest = national; rest > 0; rest /= 10, ++digits)
        scale *= 10;
    if (digits > 19)
        return std::nullopt;
    return key * scale + national;
}

QStringList regions()
{
    std::set<std::string> codes;
    i18n::phonenumbers::PhoneNumberUtil::GetInstance()->GetSupportedRegions(&codes);
    QStringList list;
    for (const std::string &code : codes)
        list << QString::fromStdString(code);
    return list;
}

QString exactDigits(QStringView number)
{
    QString digits;
    digits.reserve(number.size());
    for (const QChar c : number) {
        if (c != u' ' && c != u'-' && c != u'.' && c != u'(' && c != u')' && c != u'/' && c != u'\t')
            digits.append(c);
    }
    return digits;
}

bool isSipAddress(QStringView text)
{
    return text.contains(u'@') || text.startsWith(u"sip:", Qt::CaseInsensitive)
        || text.startsWith(u"sips:", Qt::CaseInsensitive);
}

QString sipAddress(QStringView text)
{
    // "Alice <sip:alice@example.org>": the address between the brackets.
    if (const qsizetype open = text.indexOf(u'<'); open >= 0) {
        text = text.mid(open + 1);
        text = text.left(text.indexOf(u'>') >= 0 ? text.indexOf(u'>') : text.size());
    }
    text = text.trimmed();
    if (text.startsWith(u"sip:", Qt::CaseInsensitive))
        text = text.mid(4);
    else if (text.startsWith(u"sips:", Qt::CaseInsensitive))
        text = text.mid(5);
    for (const QChar end : { u';', u'?' }) {
        if (const qsizetype at = text.indexOf(end); at >= 0)
            text = text.left(at);
    }
    const qsizetype at = text.indexOf(u'@');
    if (at <= 0 || at == text.size() - 1)
        return QString();
    return text.toString().toLower();
}

} // namespace ContactNumbers
