// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// Seconds as "M:SS" below one hour and "H:MM:SS" from one hour on.
class KVE_MinuteSecondFormatter
{
public:
    virtual ~KVE_MinuteSecondFormatter() = default;

    // The one shared instance, made once (thread-safe) and never released.
    static KVE_MinuteSecondFormatter *sharedMinuteSecondFormatter();
    // A new instance, owned by the caller.
    static std::unique_ptr<KVE_MinuteSecondFormatter> minuteSecondFormatter();

    // The duration text, or nothing for a value with no integer reading.
    virtual std::optional<QString> stringForObjectValue(const QVariant &value) const;
};
