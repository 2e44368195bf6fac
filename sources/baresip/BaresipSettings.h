// SPDX-License-Identifier: MIT
#pragma once

// The SIP softphone's settings: its switch, and where its ctrl_tcp listens.
namespace BaresipSettings {

// Follow baresip (YES).
inline constexpr char16_t enabledKey[] = u"sipEnabled";
// "host:port", by default BaresipSource::defaultAddress.
inline constexpr char16_t addressKey[] = u"sipAddress";
// NO: only an address on this computer is used (ctrl_tcp has no password).
inline constexpr char16_t allowRemoteAddressKey[] = u"sipAllowRemoteAddress";

} // namespace BaresipSettings
