// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The user's library folder and the settings domains' files in it.
// Computed from HOME and XDG_CONFIG_HOME on every call (no Qt test mode), so
// that tests can point them at a temporary folder.
namespace UserLibrary {

inline constexpr char16_t appDomain[] = u"com.corvane.skypemonitor";
inline constexpr char16_t globalDomain[] = u"NSGlobalDomain";
inline constexpr char16_t globalDomainFile[] = u".GlobalPreferences";

// $XDG_CONFIG_HOME, default ~/.config; empty when the folder cannot be named
// (unusableReason()).
QString configHome();
// Why configHome() is empty: the bytes of HOME (or XDG_CONFIG_HOME) are no
// UTF-8, so a name read from them would lead to another folder; else empty.
QString unusableReason();
// configHome()/Library, empty when that is.
QString libraryPath();
// libraryPath()/Preferences, empty when that is.
QString preferencesPath();
// The property-list file of a domain: Preferences/<domain>.plist, with
// "NSGlobalDomain" mapped to .GlobalPreferences. A null string for a name
// that holds "/", is empty, or equals "." or "..", and when the library
// folder cannot be named.
QString domainFilePath(const QString &domain);

} // namespace UserLibrary
