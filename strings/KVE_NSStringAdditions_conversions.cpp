// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"
#include "CaseMapping_p.h"
#include "LocaleScope_p.h"
#include "StringSupport_p.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

using namespace Qt::StringLiterals;

namespace KVE_NSStringAdditions {

namespace {

    // Qt 6.4's parser takes raw control characters inside strings, which JSON
    // forbids; refuse them (and any other control byte outside whitespace) first.
    bool hasRawControlCharacter(const QByteArray &json)
    {
        bool inString = false;
        for (qsizetype i = 0; i < json.size(); ++i) {
            const auto c = uchar(json.at(i));
            if (inString) {
                if (c < 0x20)
                    return true;
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c < 0x20 && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return true;
            }
        }
        return false;
    }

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
            return std::isfinite(value.toDouble());
        case QMetaType::QVariantList: {
            const QVariantList list = value.toList();
            return std::all_of(list.cbegin(), list.cend(), isJsonMember);
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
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

    QJsonValue toJsonValue(const QVariant &value)
    {
        switch (value.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return QJsonValue(QJsonValue::Null);
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::QString:
            return value.toString();
        case QMetaType::QStringList:
            return QJsonArray::fromStringList(value.toStringList());
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong n = value.toULongLong();
            if (n > qulonglong(std::numeric_limits<qint64>::max()))
                return double(n);
            return qint64(n);
        }
        case QMetaType::Float:
        case QMetaType::Double:
            return value.toDouble();
        case QMetaType::QVariantList: {
            QJsonArray array;
            for (const QVariant &element : value.toList())
                array.append(toJsonValue(element));
            return array;
        }
        case QMetaType::QVariantMap: {
            QJsonObject object;
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                object.insert(it.key(), toJsonValue(it.value()));
            return object;
        }
        case QMetaType::QVariantHash: {
            QJsonObject object;
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                object.insert(it.key(), toJsonValue(it.value()));
            return object;
        }
        default: // the remaining integer types
            return value.toLongLong();
        }
    }

} // namespace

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
    std::reverse(result.begin(), result.end());
    return result;
}

bool isEqualToStringIgnoringCase(const QString &receiver, const QString &other)
{
    if (receiver.isNull() || other.isNull())
        return false;
    return detail::lowercase(receiver) == detail::lowercase(other);
}

QColor color(const QString &receiver)
{
    if (receiver.isNull())
        return {};
    float components[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
    const int wanted = receiver.split(u' ').size() == 4 ? 4 : 3;
    // sscanf("%f%f%f...") in the C locale: each number after optional
    // whitespace, stopping at the first that cannot be read.
    const QByteArray utf8 = receiver.toUtf8();
    const char *p = utf8.constData();
    for (int i = 0; i < wanted; ++i) {
        char *end = nullptr;
        const float value = strtof_l(p, &end, detail::cLocale());
        if (end == p)
            break;
        components[i] = value;
        p = end;
    }
    for (int i = 0; i < 3; ++i) {
        if (components[i] > 1.0f)
            components[i] = float(components[i] / 255.0);
    }
    for (float &component : components) {
        if (std::isnan(component))
            component = 0.0f;
    }
    // The colour space limits alpha; Qt 6 would make the colour invalid instead.
    components[3] = std::clamp(components[3], 0.0f, 1.0f);
    return QColor::fromRgbF(components[0], components[1], components[2], components[3]);
}

std::optional<QUrl> convertToURL(const QString &receiver)
{
    if (receiver.isEmpty())
        return std::nullopt;
    const QUrl url(receiver, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> convertToURLRelativeToURL(const QString &receiver, const QUrl &base)
{
    std::optional<QUrl> url = convertToURL(receiver);
    if (url && base.isValid())
        return base.resolved(*url);
    return url;
}

QString stringWithFourCharCode(quint32 code)
{
    QString text(6, u'\'');
    for (int i = 0; i < 4; ++i)
        text[1 + i] = QChar(char16_t((code >> (24 - 8 * i)) & 0xFF));
    return text;
}

quint32 fourCharCode(const QString &receiver)
{
    if (receiver.size() != 6 || receiver.front() != u'\'' || receiver.back() != u'\'')
        return 0;
    quint32 code = 0;
    for (int i = 1; i <= 4; ++i) {
        const char16_t c = receiver.at(i).unicode();
        if (c > 0xFF)
            return 0;
        code = (code << 8) | c;
    }
    return code;
}

QString phonemes(const QString &receiver)
{
    if (receiver.isNull())
        return {};
    // espeak-ng keeps global state and is not thread-safe: one lock for
    // setting it up and for every call.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    static const bool ready = [] {
        if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) < 0)
            return false;
        return espeak_SetVoiceByName("en") == EE_OK;
    }();
    if (!ready)
        return u""_s;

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
        if (text == before)
            break;
    }
    return detail::present(clauses.join(u' '));
}

std::optional<QVariant> JSONStringToObject(const QString &receiver)
{
    if (receiver.isNull())
        return std::nullopt;
    const QByteArray json = receiver.toUtf8();
    if (hasRawControlCharacter(json))
        return std::nullopt;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isArray())
        return document.array().toVariantList();
    if (document.isObject())
        return document.object().toVariantMap();
    return std::nullopt;
}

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
    const QJsonValue value = toJsonValue(object);
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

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
    for (const QVariant &element : list)
        texts.append(element.toString());
    return stringForArray(texts, separator, lastSeparator);
}

} // namespace KVE_NSStringAdditions
