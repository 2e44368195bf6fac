// SPDX-License-Identifier: MIT
#include "KVE_MinuteSecondFormatter.h"

#include <QMetaType>

#include <cmath>
#include <cstdlib>
#include <limits>

KVE_MinuteSecondFormatter *KVE_MinuteSecondFormatter::sharedInstance(KVE_MinuteSecondFormatter *(*make)())
{
    // A function-local static is initialised exactly once, even when several
    // threads arrive together; it is never deleted.
    static KVE_MinuteSecondFormatter *const instance = make();
    return instance;
}

KVE_MinuteSecondFormatter *KVE_MinuteSecondFormatter::sharedMinuteSecondFormatter()
{
    return sharedInstance([]() -> KVE_MinuteSecondFormatter * { return new KVE_MinuteSecondFormatter; });
}

std::unique_ptr<KVE_MinuteSecondFormatter> KVE_MinuteSecondFormatter::minuteSecondFormatter()
{
    return std::make_unique<KVE_MinuteSecondFormatter>();
}

// A string's integer reading: white space, an optional sign, decimal digits;
// 0 when there are none, clamped on overflow.
static qint64 integerValueOfString(const QString &string)
{
    // strtoll skips leading white space, clamps to the 64-bit range and
    // gives 0 without digits, as the reading wants.
    const QByteArray utf8 = string.toUtf8();
    return qint64(std::strtoll(utf8.constData(), nullptr, 10));
}

static qint64 clampDouble(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it clamps.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

std::optional<qint64> KVE_MinuteSecondFormatter::integerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qulonglong u = value.toULongLong();
        return u > qulonglong(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return clampDouble(value.toDouble());
    case QMetaType::QString:
        return integerValueOfString(value.toString());
    default:
        return std::nullopt;
    }
}

QString KVE_MinuteSecondFormatter::stringForSeconds(qint64 seconds)
{
    // Truncating division, as the formats want: negative input gives
    // negative fields (-65 is "-1:-5").
    const qint64 hours = seconds / 3600;
    const qint64 rest = seconds - hours * 3600;
    const qint64 minutes = rest / 60;
    const qint64 secs = rest - minutes * 60;
    // The fields are written as 32-bit values; only the hours can exceed
    // that, and they wrap as a 32-bit conversion does.
    const auto field = [](qint64 v) { return qint32(v); };
    if (hours > 0)
        return QString::asprintf("%d:%02d:%02d", field(hours), field(minutes), field(secs));
    return QString::asprintf("%d:%02d", field(minutes), field(secs));
}

std::optional<QString> KVE_MinuteSecondFormatter::stringForObjectValue(const QVariant &value) const
{
    const std::optional<qint64> seconds = integerValue(value);
    if (!seconds)
        return std::nullopt;
    return stringForSeconds(*seconds);
}

bool KVE_MinuteSecondFormatter::getObjectValue(QVariant *object, const QString &string, QString *errorDescription) const
{
    Q_UNUSED(errorDescription);
    if (object)
        *object = string;
    return true;
}

std::optional<KVE_AttributedString>
KVE_MinuteSecondFormatter::attributedStringForObjectValue(const QVariant &value, const QTextCharFormat &defaultAttributes) const
{
    std::optional<QString> text = stringForObjectValue(value);
    if (!text)
        return std::nullopt;
    return KVE_AttributedString{*std::move(text), defaultAttributes};
}
