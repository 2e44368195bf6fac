// SPDX-License-Identifier: MIT
#pragma once

#include "UiText.h"

#include <QString>

// The placeholder a caller's number or name gets when the service gives
// none: the "ui" text "Unknown", which Corvane, the log and the
// notifications show as it is and no number preparation touches.
namespace UnknownCaller {

inline QString text()
{
    return UiText::ui_(QStringLiteral("Unknown"));
}

// Whether text says nothing of the caller: empty, or the placeholder.
inline bool isUnknown(const QString &text)
{
    return text.isEmpty() || text == UnknownCaller::text();
}

} // namespace UnknownCaller
