// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Names of the Skype Desktop API on the session bus, in one place for the
// transport, the simulator and the tests.
namespace SkypeDBus {

inline constexpr char16_t service[] = u"com.Skype.API";
inline constexpr char16_t skypePath[] = u"/com/Skype";
inline constexpr char16_t skypeInterface[] = u"com.Skype.API";
inline constexpr char16_t invokeMethod[] = u"Invoke";

inline constexpr char16_t clientPath[] = u"/com/Skype/Client";
inline constexpr char16_t clientInterface[] = u"com.Skype.API.Client";
inline constexpr char16_t notifyMethod[] = u"Notify";

inline constexpr char16_t accessDenied[] = u"org.freedesktop.DBus.Error.AccessDenied";
inline constexpr char16_t notifyRefused[] = u"Notify is accepted only from the owner of com.Skype.API";

// Skype's reply to anything before it has accepted the client, and to a
// refused NAME.
inline constexpr int errorNotAuthorised = 68;

} // namespace SkypeDBus
