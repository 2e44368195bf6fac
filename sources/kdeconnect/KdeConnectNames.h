// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// KDE Connect's names on the session bus, as kdeconnectd 22.12 introspects
// them (docs/call-sources.md).
namespace KdeConnectNames {

using namespace Qt::StringLiterals;

inline const QString service = u"org.kde.kdeconnect"_s;
inline const QString daemonPath = u"/modules/kdeconnect"_s;
inline const QString daemonInterface = u"org.kde.kdeconnect.daemon"_s;
inline const QString devicesPath = u"/modules/kdeconnect/devices/"_s; // + <id>
inline const QString deviceInterface = u"org.kde.kdeconnect.device"_s;
inline const QString telephonySuffix = u"/telephony"_s;
inline const QString telephonyInterface = u"org.kde.kdeconnect.device.telephony"_s;
inline const QString propertiesInterface = u"org.freedesktop.DBus.Properties"_s;

// callReceived(event, number, contactName): the events.
inline const QString ringingEvent = u"callReceived"_s;
inline const QString missedEvent = u"missedCall"_s;

} // namespace KdeConnectNames
