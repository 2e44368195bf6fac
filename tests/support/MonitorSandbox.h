// SPDX-License-Identifier: MIT
#pragma once

#include "PrivateBus.h"

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>
#include <sys/types.h>

// Where the real monitor runs in the end-to-end suites and the benchmarks:
// private session and system buses, a bin/ folder first on PATH with
// osascript linked to a stand-in (corvane-stub, a benchmark's probe), and a
// home of its own for each test, the monitor's settings in it.
class MonitorSandbox
{
public:
    // Starts both buses and links bin/osascript to osascript.
    bool start(const QString &osascript);
    // Before start(): the monitor runs as the user name, who may use both
    // buses; shareWith() then hands the user bin/ and each new home.
    void allowUser(const QString &name);
    bool shareWith(uid_t uid, gid_t gid) const;
    // A new, empty home; the one before goes with what was left in it, and
    // so do the changes made with setVariable() and putFirstOnPath().
    bool newHome();
    // The monitor's own settings domain in the home, replacing what was there.
    bool writeSettings(const QVariantMap &values) const;

    QString home() const;
    QString homeFile(const QString &name) const;
    // A file of the test's own in the home (a scenario, say): its path, or
    // nothing when it could not be written.
    QString writeHomeFile(const QString &name, const QByteArray &contents) const;
    const PrivateBus &sessionBus() const { return m_sessionBus; }
    const PrivateBus &systemBus() const { return m_systemBus; }

    // The environment of the programs under test: HOME, XDG_CONFIG_HOME and
    // XDG_DATA_HOME in the home, the stub's call log there too, bin/ first on
    // PATH, the two buses, offscreen, C.UTF-8; then the changes below.
    QProcessEnvironment environment() const;
    // Until the next home: name set to value in the programs' environment.
    void setVariable(const QString &name, const QString &value);
    // Until the next home: folder on PATH before bin/.
    void putFirstOnPath(const QString &folder);

private:
    PrivateBus m_sessionBus;
    PrivateBus m_systemBus;
    QTemporaryDir m_bin;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_variables;
    QString m_firstOnPath;
};
