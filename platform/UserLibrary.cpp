// SPDX-License-Identifier: MIT
#include "UserLibrary.h"

#include <QDir>
#include <QFile>

#include <utility>

namespace UserLibrary {

namespace {

    // The variable the config folder comes from, and its bytes.
    std::pair<const char *, QByteArray> configSource()
    {
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME is to be ignored (XDG base directories).
        if (!config.isEmpty() && config.startsWith('/'))
            return { "XDG_CONFIG_HOME", config };
        return { "HOME", qgetenv("HOME") };
    }

    // Qt reads file names as UTF-8 and turns other bytes into U+FFFD, which
    // names a sibling folder: such a name cannot be used.
    bool survivesDecoding(const QByteArray &bytes)
    {
        return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
    }

} // namespace

QString configHome()
{
    const auto [variable, bytes] = configSource();
    if (!survivesDecoding(bytes))
        return {};
    if (qstrcmp(variable, "XDG_CONFIG_HOME") == 0)
        return QFile::decodeName(bytes);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString unusableReason()
{
    const auto [variable, bytes] = configSource();
    if (survivesDecoding(bytes))
        return {};
    return QStringLiteral("the name of the folder in %1 is not valid UTF-8").arg(QLatin1StringView(variable));
}

QString libraryPath()
{
    const QString config = configHome();
    return config.isEmpty() ? QString() : config + QStringLiteral("/Library");
}

QString preferencesPath()
{
    const QString library = libraryPath();
    return library.isEmpty() ? QString() : library + QStringLiteral("/Preferences");
}

QString domainFilePath(const QString &domain)
{
    if (domain.isEmpty() || domain.contains(u'/') || domain == u"." || domain == u"..")
        return {};
    const QString preferences = preferencesPath();
    if (preferences.isEmpty())
        return {};
    const QString file = domain == QStringView(globalDomain) ? QString::fromUtf16(globalDomainFile) : domain;
    return preferences + u'/' + file + QStringLiteral(".plist");
}

} // namespace UserLibrary
