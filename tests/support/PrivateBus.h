// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A dbus-daemon of the test's own, never the user's bus. It starts no service
// by itself: a name nobody owns stays unowned, however it is called, so that no
// program installed on the machine (kdeconnectd, say) joins a test. Its
// standard error is the test's, so it cannot fill. Stopped (its own pid only)
// when the object goes.
class PrivateBus
{
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Before start(): the user name may connect too (only the daemon's own
    // user may, else).
    void allowUser(const QString &name) { m_allowedUsers << name; }
    // Starts the daemon and waits (with a deadline) for its address.
    bool start();
    QString address() const { return m_address; }
    // A new connection of the test to the bus, under its own name.
    QDBusConnection connect(const QString &connectionName) const;
    // Waits until name has an owner (or has none, when owned is false).
    bool waitForName(const QString &name, bool owned = true, int timeoutMs = 30000) const;

    // The child gets SIGTERM when the test process dies, even by a crash, so
    // that no daemon or helper outlives an aborted run.
    static void endWithTest(QProcess &process);

private:
    QStringList m_allowedUsers;
    QTemporaryDir m_configDir;
    QProcess m_daemon;
    QString m_address;
};
