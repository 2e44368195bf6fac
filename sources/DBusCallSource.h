// SPDX-License-Identifier: MIT
#pragma once

#include "CallSource.h"
#include "DBusServiceOwner.h"

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QDBusMessage;

// What the call sources on D-Bus (ModemManager, KDE Connect) share: following
// a service by its well-known name. Started, the source follows the
// service's signals and the name's owner (DBusServiceOwner). A signal reaches
// its handler only when the current owner sent it, checked on the message:
// the matches name no sender, since Qt would then look the owner up with a
// blocking call. Each new owner is handed to serviceFound(); an owner that
// goes is forgotten (forgetService()) with one log line, and the source waits
// for the next one (Waiting drops its open calls: CallSourceReporter).
// Without the bus the source stays Disconnected and says so.
class DBusCallSource : public CallSource
{
    Q_OBJECT

public:
    ~DBusCallSource() override;

    void start() override;
    void stop() override;

protected:
    // The source's log texts ("ui" keys).
    struct Texts
    {
        QString noBus; // no bus to follow the service on: the source stays off
        QString waiting; // the service is not there when the source starts
        QString wentAway; // the service left
    };
    // A signal followed: on any path when path is empty; arguments match the
    // signal's first arguments.
    struct Match
    {
        QString path;
        QString interface;
        QString member;
        QStringList arguments;
        std::function<void(const QDBusMessage &)> handler;
    };

    DBusCallSource(const QDBusConnection &bus, const QString &service, const Texts &texts, QObject *parent);

    // The signals to follow, asked for at each start.
    virtual QList<Match> matches() = 0;
    // The service has an owner, serviceOwner(): learn what it has, and say
    // Connected once that is done.
    virtual void serviceFound() = 0;
    // Forget all that was learned of the service: its owner left (wentAway;
    // say what went with it), or the source stops.
    virtual void forgetService(bool wentAway) = 0;

    const QDBusConnection &bus() const { return m_bus; }
    // The owner followed (a unique name); empty while the service is away.
    QString serviceOwner() const { return m_following; }
    // Changes with each owner and each stop: an answer to a question asked
    // before is stale.
    std::uint64_t generation() const { return m_generation; }
    // Started, and generation is the current one.
    bool isCurrent(std::uint64_t generation) const { return m_started && generation == m_generation; }
    // Started, and message (a signal or a reply) came from the current owner.
    bool isFromService(const QDBusMessage &message) const { return m_started && m_owner.isFromOwner(message); }

private Q_SLOTS:
    void onSignal(const QDBusMessage &message);

private:
    bool subscribe();
    void unsubscribe();
    void onOwnerChanged(const QString &owner);

    QDBusConnection m_bus;
    DBusServiceOwner m_owner;
    Texts m_texts;
    QList<Match> m_matches; // those subscribed to
    bool m_started = false;
    bool m_waitingAnnounced = false;
    bool m_ownerAnswered = false;
    QString m_following;
    std::uint64_t m_generation = 0;
};
