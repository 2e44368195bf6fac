// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>

class QDBusMessage;

// Follows who owns a well-known name on a bus, so that a client can take a
// signal, a reply or a call only from the name's current owner without asking
// the bus each time (a blocking call). The owner comes from the bus's
// NameOwnerChanged, taken only when the bus itself sent it, and from one
// asynchronous GetNameOwner when watching starts, unless a change came first.
//
// It lives in the thread it was made in (or moved to), and answers there:
// a client that takes calls in a thread of its own follows the owner there.
class DBusServiceOwner : public QObject
{
    Q_OBJECT

public:
    DBusServiceOwner(const QDBusConnection &bus, const QString &service, QObject *parent = nullptr);
    ~DBusServiceOwner() override;

    // Starts following the name; ownerChanged() tells the first answer, even
    // when nobody owns the name. Does nothing when already watching.
    void start();
    // Stops following it; the owner is forgotten, answers still due are not
    // handed on.
    void stop();
    bool isWatching() const { return m_watching; }

    QString service() const { return m_service; }
    // The owner's unique name; empty while the name has none, or before the
    // first answer.
    QString owner() const { return m_owner; }
    // The first answer since start() is in: owner() says who owns the name.
    bool isOwnerKnown() const { return m_known; }
    // Whether message (a signal, a reply or a call) came from the current owner.
    bool isFromOwner(const QDBusMessage &message) const;

    // Asks the bus again who owns the name: for a message from an unknown
    // sender that may be the new owner, while the news of the change may not
    // have reached us yet. One question at a time: false, and nothing asked,
    // while one is out (the first included). A change the bus tells before
    // the answer is newer and wins; a question that fails otherwise than with
    // "no owner" leaves the owner as it was. answered() follows.
    bool askAgain();
    bool isAsking() const { return m_asking; }
    // How long a question may take (default: Qt's).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

Q_SIGNALS:
    // owner() changed, or became known (the first answer since start()).
    void ownerChanged(const QString &owner);
    // Each NameOwnerChanged the bus sent for the name, as it said it, once
    // owner() has taken it: also when an answer had told the change already.
    void nameOwnerChanged(const QString &oldOwner, const QString &newOwner);
    // A question was answered (the first, or one of askAgain()), whatever the
    // answer and whether a change seen first made it stale; after
    // ownerChanged() when it changed the owner.
    void answered();

private Q_SLOTS:
    void onNameOwnerChanged(const QDBusMessage &message);

private:
    void ask(bool first);
    void setOwner(const QString &owner);

    QDBusConnection m_bus;
    QString m_service;
    QString m_owner;
    int m_timeoutMs = -1;
    bool m_watching = false;
    bool m_known = false;
    bool m_asking = false;
    // Changes with every start and stop: an answer to an older start is stale.
    std::uint64_t m_generation = 0;
    // Counts the changes the bus told: an answer to a question asked before
    // the latest of them is stale.
    std::uint64_t m_changesTold = 0;
};
