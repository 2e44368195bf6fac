// SPDX-License-Identifier: MIT
#pragma once

// The Android phones' switch in the settings.
namespace KdeConnectSettings {

// Follow KDE Connect on the session bus (YES).
inline constexpr char16_t enabledKey[] = u"kdeConnectEnabled";

} // namespace KdeConnectSettings
