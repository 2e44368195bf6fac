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

// $XDG_CONFIG_HOME/Library, default ~/.config/Library.
QString libraryPath();
// libraryPath()/Preferences.
QString preferencesPath();
// The property-list file of a domain: Preferences/<domain>.plist, with
// "NSGlobalDomain" mapped to .GlobalPreferences. A null string for a name
// that holds "/", is empty, or equals "." or "..".
QString domainFilePath(const QString &domain);

} // namespace UserLibrary
