// SPDX-License-Identifier: MIT
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace TestSupport {

// Puts process-wide state under a test's control and gives it back afterwards: environment
// variables, a temporary home and standard error. The guards change that state in their
// constructors and restore it in their destructors, so guards on the same variable must end in
// reverse order. TemporaryHome builds on EnvGuard, and the scheme handler functions write wherever
// the XDG variables point, so a TemporaryHome should be alive around them.
EnvGuard::EnvGuard(const char *name, const QByteArray &value)
    : m_name(name)
{
    // A variable that is set but empty counts as set and comes back empty, not unset.
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    // Null and empty differ: QByteArray() unsets the variable, QByteArray("") sets it to nothing.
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

// m_dir is declared before the guards, so its path exists when they read it, and the folder is
// removed only after the variables are restored.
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
    // Text still in the buffer belongs to the old destination, so it goes out before the switch.
    std::fflush(stderr);
    // If the file can't be opened, m_saved stays -1 and standard error is left as it was.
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
    // Makes a second call harmless: after take() the destructor runs restore() again.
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
    // A second handle has its own read position, so reading doesn't move the offset at which
    // standard error goes on writing.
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
        // Cuts after the first "] ", so "app[12] a [b] c" gives "a [b] c"; lines without it are
        // dropped.
        const qsizetype start = line.indexOf("] ");
        if (start >= 0)
            result.append(line.mid(start + 2));
    }
    return result;
}

QStringList stubListFields(const QByteArray &line)
{
    QStringList fields{QString()};
    const QString text = QString::fromUtf8(line);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\t') {
            fields.append(QString());
        } else if (c == u'\\' && i + 1 < text.size()) {
            const QChar e = text.at(++i);
            if (e == u'x' && i + 2 < text.size()) {
                fields.last() += QChar(text.mid(i + 1, 2).toUShort(nullptr, 16));
                i += 2;
            } else if (e == u'u' && text.indexOf(u'}', i) > i) {
                const qsizetype close = text.indexOf(u'}', i);
                fields.last() += QChar(text.mid(i + 2, close - i - 2).toUShort(nullptr, 16));
                i = close;
            } else {
                // Any other escaped character stands for itself, which also covers the doubled
                // backslash.
                fields.last() += e == u't' ? u'\t' : e == u'n' ? u'\n' : e == u'r' ? u'\r' : e;
            }
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

bool runUnderXvfb(int argc, char **argv, const QByteArray &serverArguments)
{
    // Set for the copy of the test that runs under xvfb-run.
    static const char underXvfb[] = "CORVANE_TEST_UNDER_XVFB";
    if (qEnvironmentVariableIsSet(underXvfb))
        return true;
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return false;
    }
    qputenv(underXvfb, "1");
    std::vector<QByteArray> arguments{QFile::encodeName(xvfbRun), "-a", "-s", serverArguments};
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    std::vector<char *> pointers;
    for (QByteArray &argument : arguments)
        pointers.push_back(argument.data());
    // execv() needs a null pointer at the end. The pointers lead into the arrays in arguments,
    // which must not change from here on.
    pointers.push_back(nullptr);
    ::execv(pointers.front(), pointers.data());
    // Reached only when execv() failed, since success replaces the process.
    std::perror("xvfb-run");
    std::exit(1);
}

QString dataFile(const QString &relativePath)
{
    return QStringLiteral(CORVANE_TEST_DATA "/") + relativePath;
}

QByteArray readDataFile(const QString &relativePath)
{
    QFile file(dataFile(relativePath));
    // qFatal() ends the program, so a missing fixture can't pass for an empty one.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(relativePath));
    return file.readAll();
}

bool installSchemeHandler(const QString &scheme)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    if (config.isEmpty() || !QDir().mkpath(config) || !QDir().mkpath(applications))
        return false;
    const QByteArray type = "x-scheme-handler/" + scheme.toUtf8();
    QFile entry(applications + QStringLiteral("/dialer.desktop"));
    QFile list(config + QStringLiteral("/mimeapps.list"));
    return entry.open(QIODevice::WriteOnly)
        && entry.write("[Desktop Entry]\nType=Application\nName=Dialer\nExec=/bin/true %u\nMimeType=" + type + ";\n")
        > 0
        && list.open(QIODevice::WriteOnly) && list.write("[Default Applications]\n" + type + "=dialer.desktop\n") > 0;
}

void removeSchemeHandlers()
{
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"));
    QFile::remove(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/dialer.desktop"));
}

} // namespace TestSupport
