// SPDX-License-Identifier: MIT
#pragma once

// The settings of the call sources, registered by the controller with the
// other application settings: Skype, the SIP softphone, phone modems and
// KDE Connect (all on), and where the softphone's ctrl_tcp listens.
namespace CallSourceSettings {

inline constexpr char16_t skypeEnabledKey[] = u"skypeEnabled";
inline constexpr char16_t sipEnabledKey[] = u"sipEnabled";
// "host:port", by default 127.0.0.1:4444 (BaresipSource::defaultAddress).
inline constexpr char16_t sipAddressKey[] = u"sipAddress";
// Off: only an address on this computer is used (ctrl_tcp has no password).
inline constexpr char16_t sipAllowRemoteAddressKey[] = u"sipAllowRemoteAddress";

// Phone modems through ModemManager (system bus).
inline constexpr char16_t modemEnabledKey[] = u"modemEnabled";
// Android phones through KDE Connect (session bus).
inline constexpr char16_t kdeConnectEnabledKey[] = u"kdeConnectEnabled";

} // namespace CallSourceSettings
