// SPDX-License-Identifier: MIT
#pragma once

// The phone modems' switch in the settings.
namespace ModemManagerSettings {

// Follow ModemManager on the system bus (YES).
inline constexpr char16_t enabledKey[] = u"modemEnabled";

} // namespace ModemManagerSettings
