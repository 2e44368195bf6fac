// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusContext>
#include <QObject>

class SkypeDBusTransport;

// The object exported at /com/Skype/Client. The generated adaptor calls
// Notify(); it checks the sender on every call and forwards to the transport.
class SkypeClientObject : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    explicit SkypeClientObject(SkypeDBusTransport *transport);

public Q_SLOTS:
    void Notify(const QString &line);

private:
    SkypeDBusTransport *m_transport;
};
