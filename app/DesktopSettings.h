// SPDX-License-Identifier: MIT
#pragma once

// The desktop's own settings, beside the controller's five: registered by the
// interface before the windows read them.
namespace DesktopSettings {

// A desktop notification for each incoming call, its end and a miss (YES).
inline constexpr char16_t notifyCallsKey[] = u"notifyCalls";
// Closing the main window leaves the monitor running in the tray (NO, so that
// closing the last window quits, as on any other desktop).
inline constexpr char16_t keepRunningInTrayKey[] = u"keepRunningInTray";

// The main window's tab chosen last: callsTab (the default) or activityTab.
inline constexpr char16_t mainWindowTabKey[] = u"mainWindowTab";
inline constexpr char16_t callsTab[] = u"calls";
inline constexpr char16_t activityTab[] = u"activity";

// Registers the defaults (and the call history's) once per process.
void registerDefaults();

} // namespace DesktopSettings
