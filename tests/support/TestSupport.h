// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <optional>

namespace TestSupport {

// Sets an environment variable for the guard's lifetime, then restores it
// (or unsets it when it was unset before). A null value unsets it.
class EnvGuard
{
public:
    EnvGuard(const char *name, const QByteArray &value);
    ~EnvGuard();
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_old;
};

// A fresh temporary folder that HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point
// at while the guard lives. Paths under it: path(), configPath(), dataPath().
class TemporaryHome
{
public:
    TemporaryHome();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString configPath() const { return m_dir.path() + QStringLiteral("/.config"); }
    QString dataPath() const { return m_dir.path() + QStringLiteral("/.local/share"); }
    // $XDG_CONFIG_HOME/Library/Preferences, created.
    QString preferencesPath() const;

private:
    QTemporaryDir m_dir;
    EnvGuard m_home;
    EnvGuard m_config;
    EnvGuard m_data;
};

// Sends standard error (where the system log goes) to a temporary file while
// the guard lives. text() gives what was written so far, take() stops the
// capture and gives all of it, entries() the system-log texts.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    QByteArray text();
    QByteArray take();
    // Each entry is "<date> <time> <name>[<pid>] <text>"; these are the texts.
    QList<QByteArray> entries();

private:
    void restore();
    QTemporaryFile m_file;
    int m_saved = -1;
};

// One line of `corvane-stub list` split into its fields, escapes undone
// (\t \n \r \\, and \xHH or \u{HHHH} for other control characters).
QStringList stubListFields(const QByteArray &line);

// Runs the test again under a private X server of its own (xvfb-run -a, with
// serverArguments for Xvfb), never the user's display: returns true in that
// copy, false when xvfb-run is missing (the platform is then offscreen). Call
// it first in main, before the application object.
bool runUnderXvfb(int argc, char **argv, const QByteArray &serverArguments);

// Makes a desktop entry "dialer.desktop" the default handler of
// x-scheme-handler/<scheme> in XDG_DATA_HOME and XDG_CONFIG_HOME (the test's
// own), as xdg-mime reads them; removeSchemeHandlers() takes it away again.
bool installSchemeHandler(const QString &scheme);
void removeSchemeHandlers();

// The absolute path of a fixture under tests/data.
QString dataFile(const QString &relativePath);
QByteArray readDataFile(const QString &relativePath);

} // namespace TestSupport
