// SPDX-License-Identifier: MIT
#pragma once

#include "PrivateBus.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QVariantList>

// A python3-dbusmock service on a test's private bus, whichever bus the
// template names: a template (such as notification_daemon) or a bare name with an object and an interface. The
// calls it received are read back through its org.freedesktop.DBus.Mock
// interface. Stopped (its own pid only) when the object goes.
class DBusMock
{
public:
    explicit DBusMock(const PrivateBus &bus);
    ~DBusMock();
    DBusMock(const DBusMock &) = delete;
    DBusMock &operator=(const DBusMock &) = delete;

    // Starts a template with its parameters (a JSON object, or empty), and
    // waits until service has an owner. objectPath is where the mock's
    // interface is served.
    bool startTemplate(const QString &templateName, const QString &service, const QString &objectPath,
        const QString &parametersJson = QString());
    // A bare mock: service owned, objectPath serving interface with no methods.
    bool startBare(const QString &service, const QString &objectPath, const QString &interface);
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // The arguments of each call of method, oldest first.
    QList<QVariantList> calls(const QString &method) const;
    bool clearCalls() const;
    // A method a template adds to the mock interface (polkitd's AllowUnknown).
    bool callMock(const QString &method, const QVariantList &arguments) const;
    // The mock sends the signal name of interface from its object, as the
    // service's owner, with arguments of the given D-Bus signature.
    bool emitSignal(
        const QString &interface, const QString &name, const QString &signature, const QVariantList &arguments) const;

private:
    bool start(const QStringList &arguments, const QString &service);

    const PrivateBus &m_bus;
    QProcess m_process;
    QString m_service;
    QString m_objectPath;
};
