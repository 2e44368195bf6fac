// SPDX-License-Identifier: MIT
#pragma once

#include "DBusServiceOwner.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QObject>

#include <atomic>
#include <deque>

class SkypeDBusTransport;

// The object exported at /com/Skype/Client. It lives in a thread of its own
// (the transport's intake), so that Notify calls, and refusing the spoofed
// ones, cost the GUI thread nothing. The generated adaptor calls Notify(),
// which checks the sender against the owner of com.Skype.API that a
// DBusServiceOwner in the same thread follows, and hands each accepted line,
// and each owner change, to the transport through its event loop, in the
// order the bus gave them.
//
// Until the bus has first said who owns the name, and while an owner change
// may still be on its way (soon after one), a Notify from an unknown sender
// is held, with a delayed reply; in the second case the bus is asked again
// who owns the name (one question at a time). At most maxHeld calls are
// held. Anything else from anyone but the owner is refused at once with
// AccessDenied.
class SkypeClientObject : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    // The two counters are the transport's, kept here.
    SkypeClientObject(SkypeDBusTransport *transport, const QDBusConnection &connection,
                      std::atomic<int> *ownerQueries, std::atomic<qint64> *taken);

    // In the intake thread, before any call: follows the owner of com.Skype.API.
    void start();
    // In the intake thread, last: refuses what is held.
    void stop();

public Q_SLOTS:
    void Notify(const QString &line);

private:
    struct Held
    {
        QDBusMessage message;
        QString line;
    };

    void onNameOwnerChanged(const QString &oldOwner, const QString &newOwner);
    void judgeHeld();
    void refuse(const QDBusMessage &message);
    void forward(const QString &line);

    SkypeDBusTransport *m_transport;
    QDBusConnection m_connection;
    std::atomic<int> *m_ownerQueries;
    std::atomic<qint64> *m_taken;
    // A child: it moves to the intake thread with us.
    DBusServiceOwner m_owner;
    // Until when an owner change may still be on its way to us.
    QDeadlineTimer m_ownerUnsettled;
    std::deque<Held> m_held;
};
