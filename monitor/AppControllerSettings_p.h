// SPDX-License-Identifier: MIT
#pragma once

#include "KVE_UserDefaults.h"

#include <QString>

// The keys of the controller's application settings, shared by its files.
namespace AppControllerSettings {

inline const QString shouldLogKey = QString::fromUtf16(KVE_UserDefaults::shouldLogKey);
inline const QString startOnLaunchKey = QString::fromUtf16(KVE_UserDefaults::startOnLaunchKey);
inline const QString stripPrefixKey = QString::fromUtf16(KVE_UserDefaults::stripPrefixKey);
inline const QString addPrefixKey = QString::fromUtf16(KVE_UserDefaults::addPrefixKey);
inline const QString formatPhoneNumbersKey = QString::fromUtf16(KVE_UserDefaults::formatPhoneNumbersKey);

} // namespace AppControllerSettings
