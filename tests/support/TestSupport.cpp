// SPDX-License-Identifier: MIT
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <unistd.h>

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

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    if (m_file.open()) {
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
}

StderrCapture::~StderrCapture()
{
    restore();
}

void StderrCapture::restore()
{
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    m_saved = -1;
}

QByteArray StderrCapture::text()
{
    std::fflush(stderr);
    QFile reader(m_file.fileName());
    return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray();
}

QByteArray StderrCapture::take()
{
    restore();
    return text();
}

QList<QByteArray> StderrCapture::entries()
{
    QList<QByteArray> result;
    const QList<QByteArray> lines = text().split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype start = line.indexOf("] ");
        if (start >= 0)
            result.append(line.mid(start + 2));
    }
    return result;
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
