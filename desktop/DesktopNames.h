// SPDX-License-Identifier: MIT
#pragma once

// The application's identity on the desktop and the freedesktop.org names it
// speaks to, in one place for the app, the platform pieces and the tests.
namespace DesktopNames {

// Desktop entry, icon, metainfo, session-bus name and settings domain.
inline constexpr char16_t applicationId[] = u"com.corvane.skypemonitor";
inline constexpr char16_t applicationPath[] = u"/com/corvane/skypemonitor";
inline constexpr char16_t applicationInterface[] = u"org.freedesktop.Application";

inline constexpr char16_t notificationsService[] = u"org.freedesktop.Notifications";
inline constexpr char16_t notificationsPath[] = u"/org/freedesktop/Notifications";
inline constexpr char16_t notificationsInterface[] = u"org.freedesktop.Notifications";

} // namespace DesktopNames
