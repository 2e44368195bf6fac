// SPDX-License-Identifier: MIT
#include "UserLibrary.h"

#include <QDir>

namespace UserLibrary {

QString libraryPath()
{
    // Set to /tmp/x, the variable gives /tmp/x/Library; unset, empty or relative, it gives
    // .config/Library under the home folder.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is to be ignored (XDG base directories).
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Library");
}

QString preferencesPath()
{
    return libraryPath() + QStringLiteral("/Preferences");
}

QString domainFilePath(const QString &domain)
{
    // A slash would make the name point into another folder than Preferences.
    if (domain.isEmpty() || domain.contains(u'/') || domain == u"." || domain == u"..")
        return {};
    // Only the exact name is mapped: "NSGlobalDomain" ends up as
    // Preferences/.GlobalPreferences.plist.
    const QString file = domain == QStringView(globalDomain) ? QString::fromUtf16(globalDomainFile) : domain;
    return preferencesPath() + u'/' + file + QStringLiteral(".plist");
}

} // namespace UserLibrary
