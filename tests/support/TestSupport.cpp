// SPDX-License-Identifier: MIT
#include "TestSupport.h"

#include <QDir>
#include <QFile>

namespace TestSupport {

EnvGuard::EnvGuard(const char *name, const QByteArray &value)
    : m_name(name)
{
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

EnvGuard::~EnvGuard()
{
    if (m_old)
        qputenv(m_name.constData(), *m_old);
    else
        qunsetenv(m_name.constData());
}

static QByteArray tempPath(const QTemporaryDir &dir, const char *tail)
{
    return QFile::encodeName(dir.path()) + tail;
}

TemporaryHome::TemporaryHome()
    : m_home("HOME", tempPath(m_dir, ""))
    , m_config("XDG_CONFIG_HOME", tempPath(m_dir, "/.config"))
    , m_data("XDG_DATA_HOME", tempPath(m_dir, "/.local/share"))
{
    QDir().mkpath(configPath());
    QDir().mkpath(dataPath());
}

QString TemporaryHome::preferencesPath() const
{
    const QString path = configPath() + QStringLiteral("/Library/Preferences");
    QDir().mkpath(path);
    return path;
}

QString dataFile(const QString &relativePath)
{
    return QStringLiteral(CORVANE_TEST_DATA "/") + relativePath;
}

QByteArray readDataFile(const QString &relativePath)
{
    QFile file(dataFile(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(relativePath));
    return file.readAll();
}

} // namespace TestSupport
