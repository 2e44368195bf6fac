// SPDX-License-Identifier: MIT
#include "PhoneNumberFormatter.h"

#include "PropertyList.h"
#include "UserLibrary.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <vector>

namespace PhoneNumberFormatter {

static bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

static QString digitString(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text) {
        if (isDigit(c))
            digits.append(c);
    }
    return digits;
}

QString addressBookPath()
{
    const QString preferences = UserLibrary::preferencesPath();
    return preferences.isEmpty() ? QString() : preferences + u'/' + QStringView(addressBookFile);
}

QString formatPhoneNumber(const QString &number)
{
    if (number.isEmpty())
        return number;
    const PropertyList::ReadResult file = PropertyList::readFile(addressBookPath());
    if (!file.ok() || file.value.typeId() != QMetaType::QVariantMap)
        return number;
    const QVariantMap preferences = file.value.toMap();
    const auto formats = preferences.constFind(QString::fromUtf16(phoneFormatsKey));
    if (formats == preferences.constEnd())
        return number;
    return formatPhoneNumber(number, *formats);
}

QString formatPhoneNumber(const QString &number, const QVariant &formats)
{
    const int type = formats.typeId();
    if (number.isEmpty() || (type != QMetaType::QVariantList && type != QMetaType::QStringList))
        return number;

    struct PrefixEntry
    {
        QString format;
        qsizetype length;
    };
    const QString digits = digitString(number);
    std::vector<PrefixEntry> prefixes;
    QStringList rest;
    for (const QVariant &entry : formats.toList()) {
        // Only strings are formats; anything else in a hand-edited file is
        // passed over rather than read as text.
        if (entry.typeId() != QMetaType::QString)
            continue;
        const QString format = entry.toString();
        const QString formatDigits = digitString(format);
        // An empty digit string begins every number and so must not count.
        if (!formatDigits.isEmpty() && digits.startsWith(formatDigits))
            prefixes.push_back({format, formatDigits.size()});
        else
            rest.append(format);
    }
    // The longest match first; among equal matches the user's order stays.
    std::stable_sort(prefixes.begin(), prefixes.end(),
                     [](const PrefixEntry &a, const PrefixEntry &b) { return a.length > b.length; });

    for (const PrefixEntry &entry : prefixes) {
        if (std::optional<QString> formatted = formatPhoneNumberWithFormat(number, entry.format))
            return *std::move(formatted);
    }
    for (const QString &format : std::as_const(rest)) {
        if (std::optional<QString> formatted = formatPhoneNumberWithFormat(number, format))
            return *std::move(formatted);
    }
    return number;
}

std::optional<QString> formatPhoneNumberWithFormat(const QString &number, const QString &format)
{
    const QString digits = digitString(number);
    if (digits.isEmpty())
        return number;

    QString result = format;
    qsizetype next = 0;
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (next == digits.size())
            return std::nullopt; // the format goes on after the last digit
        const QChar slot = result.at(i);
        if (slot == digits.at(next))
            ++next; // a literal digit of the format takes the equal digit
        else if (slot == u'#')
            result[i] = digits.at(next++);
    }
    if (next != digits.size())
        return std::nullopt; // digits left over
    return result;
}

} // namespace PhoneNumberFormatter
