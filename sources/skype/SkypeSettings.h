// SPDX-License-Identifier: MIT
#pragma once

// Skype's switch in the settings. The controller follows Skype itself (its
// tracker reads SkypeApi's lines), so Skype's row makes no CallSource.
namespace SkypeSettings {

// Follow Skype (YES).
inline constexpr char16_t enabledKey[] = u"skypeEnabled";

} // namespace SkypeSettings
