// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The keys of the controller's application settings, shared by its files.
namespace AppControllerSettings {

inline const QString shouldLogKey = QStringLiteral("shouldLog");
inline const QString startOnLaunchKey = QStringLiteral("startOnLaunch");
inline const QString stripPrefixKey = QStringLiteral("stripPrefix");
inline const QString addPrefixKey = QStringLiteral("addPrefix");
inline const QString formatPhoneNumbersKey = QStringLiteral("formatPhoneNumbers");

} // namespace AppControllerSettings
