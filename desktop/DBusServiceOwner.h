// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>

class QDBusMessage;

// Follows who owns a well-known name on a bus, so that a source can take a
// signal or a reply only from the name's current owner without asking the
// bus each time (a blocking call on the GUI thread). The owner comes from the
// bus's NameOwnerChanged, taken only when the bus itself sent it, and from
// one asynchronous GetNameOwner when watching starts, unless a change came
// first.
class DBusServiceOwner : public QObject
{
    Q_OBJECT

public:
    DBusServiceOwner(const QDBusConnection &bus, const QString &service, QObject *parent = nullptr);
    ~DBusServiceOwner() override;

    // Starts following the name; ownerChanged() tells the first answer, even
    // when nobody owns the name. Does nothing when already watching.
    void start();
    // Stops following it; the owner is forgotten.
    void stop();
    bool isWatching() const { return m_watching; }

    QString service() const { return m_service; }
    // The owner's unique name; empty while the name has none, or before the
    // first answer.
    QString owner() const { return m_owner; }
    // Whether message (a signal or a reply) came from the current owner.
    bool isFromOwner(const QDBusMessage &message) const;

Q_SIGNALS:
    void ownerChanged(const QString &owner);

private Q_SLOTS:
    void onNameOwnerChanged(const QDBusMessage &message);

private:
    void setOwner(const QString &owner);

    QDBusConnection m_bus;
    QString m_service;
    QString m_owner;
    bool m_watching = false;
    bool m_known = false;
    // Changes with every start and stop: an answer to an older start is stale.
    std::uint64_t m_generation = 0;
};
