// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// ModemManager's names on the system bus and the values this monitor reads
// (ModemManager-enums.h of modemmanager-dev; docs/call-sources.md).
namespace ModemManagerNames {

using namespace Qt::StringLiterals;

inline const QString service = u"org.freedesktop.ModemManager1"_s;
inline const QString path = u"/org/freedesktop/ModemManager1"_s;
inline const QString objectManagerInterface = u"org.freedesktop.DBus.ObjectManager"_s;
inline const QString propertiesInterface = u"org.freedesktop.DBus.Properties"_s;
inline const QString modemInterface = u"org.freedesktop.ModemManager1.Modem"_s;
inline const QString voiceInterface = u"org.freedesktop.ModemManager1.Modem.Voice"_s;
inline const QString callInterface = u"org.freedesktop.ModemManager1.Call"_s;

// MMCallDirection
inline constexpr int directionUnknown = 0;
inline constexpr int directionIncoming = 1;
inline constexpr int directionOutgoing = 2;

// MMCallStateReason
enum CallStateReason : int {
    reasonUnknown = 0,
    reasonOutgoingStarted = 1,
    reasonIncomingNew = 2,
    reasonAccepted = 3,
    reasonTerminated = 4,
    reasonRefusedOrBusy = 5,
    reasonError = 6,
    reasonAudioSetupFailed = 7,
    reasonTransferred = 8,
    reasonDeflected = 9,
};

// MMCallState
enum CallState : int {
    stateUnknown = 0,
    stateDialing = 1,
    stateRingingOut = 2,
    stateRingingIn = 3,
    stateActive = 4,
    stateHeld = 5,
    stateWaiting = 6,
    stateTerminated = 7,
};

} // namespace ModemManagerNames
