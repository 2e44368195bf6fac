// SPDX-License-Identifier: MIT
#pragma once

#include "DBusMock.h"
#include "PrivateBus.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class FakeAtModem;

// Debian's ModemManager on a test's private bus, which it takes for the
// system bus, run as its own plugin tests run it: its Test interface on, no
// udev, no QRTR, no sleep handling, no scan for devices. python3-dbusmock's
// polkitd on the same bus allows every action (Enable, Accept and Hangup
// ask it). Its modems are FakeAtModems, added through the test profile.
// Its log goes to a file of the test's own (without --log-file it would go
// to the machine's system log). Ended with SIGTERM, its own pid only, when
// the object goes.
class RealModemManager
{
public:
    struct Call
    {
        QString path;
        int state = 0; // MMCallState
        QString number;
    };

    // $MODEMMANAGER, else /usr/sbin/ModemManager.
    static QString program();

    explicit RealModemManager(const PrivateBus &bus);
    ~RealModemManager();
    RealModemManager(const RealModemManager &) = delete;
    RealModemManager &operator=(const RealModemManager &) = delete;

    // Starts polkitd's stand-in (once) and ModemManager, and waits until
    // ModemManager owns its name.
    bool start();
    // The object path of modem once ModemManager has exported and enabled
    // it, or nothing.
    QString addModem(const FakeAtModem &modem);
    // The calls of a modem, as ListCalls gives them.
    QList<Call> calls(const QString &modem) const;
    bool accept(const QString &call);
    bool hangUp(const QString &call);
    // SIGTERM, then waits: true when it ended by itself, with exit code 0,
    // and its name is gone from the bus.
    bool stop();

    // Why the last step failed.
    QString error() const { return m_error; }
    // Its log so far.
    QString log() const;

private:
    bool callMethod(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
        QVariantList *results = nullptr, int timeoutMs = 30000) const;

    const PrivateBus &m_bus;
    DBusMock m_polkit;
    QTemporaryDir m_dir;
    QProcess m_process;
    mutable QString m_error;
};
