// SPDX-License-Identifier: MIT
#include "DBusServiceOwner.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

using namespace Qt::StringLiterals;

namespace {
const QString busService = u"org.freedesktop.DBus"_s;
const QString busPath = u"/org/freedesktop/DBus"_s;
const QString busInterface = u"org.freedesktop.DBus"_s;
const QString nameOwnerChangedMember = u"NameOwnerChanged"_s;
const QString noOwnerError = u"org.freedesktop.DBus.Error.NameHasNoOwner"_s;
} // namespace

DBusServiceOwner::DBusServiceOwner(const QDBusConnection &bus, const QString &service, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_service(service)
{
}

DBusServiceOwner::~DBusServiceOwner()
{
    stop();
}

void DBusServiceOwner::start()
{
    if (m_watching || !m_bus.isConnected())
        return;
    // No sender in the match: naming the bus there would make Qt look its
    // owner up with a blocking call. The sender is checked in the slot. The
    // match goes out before GetNameOwner, so no change falls between them.
    m_watching = m_bus.connect(QString(), busPath, busInterface, nameOwnerChangedMember, { m_service }, u"sss"_s, this,
        SLOT(onNameOwnerChanged(QDBusMessage)));
    if (!m_watching)
        return;
    ++m_generation;
    ask(true);
}

bool DBusServiceOwner::askAgain()
{
    if (!m_watching || m_asking)
        return false;
    ask(false);
    return true;
}

void DBusServiceOwner::ask(bool first)
{
    m_asking = true;
    const std::uint64_t generation = m_generation;
    const std::uint64_t changesTold = m_changesTold;
    QDBusMessage call = QDBusMessage::createMethodCall(busService, busPath, busInterface, u"GetNameOwner"_s);
    call << m_service;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, generation, changesTold, first](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            if (generation != m_generation)
                return;
            m_asking = false;
            // A change seen first is at least as new as the answer: the bus
            // sent every change before the answer ahead of it, and Qt hands
            // on an answer that came before its watcher was made behind
            // later signals.
            const bool stale = first ? m_known : changesTold != m_changesTold;
            const QDBusMessage reply = w->reply();
            if (!stale) {
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                    setOwner(reply.arguments().constFirst().toString());
                else if (first || reply.errorName() == noOwnerError)
                    setOwner(QString()); // no owner comes back as an error
            }
            Q_EMIT answered();
        });
}

void DBusServiceOwner::stop()
{
    if (!m_watching)
        return;
    m_bus.disconnect(QString(), busPath, busInterface, nameOwnerChangedMember, { m_service }, u"sss"_s, this,
        SLOT(onNameOwnerChanged(QDBusMessage)));
    m_watching = false;
    m_known = false;
    m_asking = false;
    m_owner.clear();
    ++m_generation;
}

bool DBusServiceOwner::isFromOwner(const QDBusMessage &message) const
{
    return !m_owner.isEmpty() && message.service() == m_owner;
}

void DBusServiceOwner::onNameOwnerChanged(const QDBusMessage &message)
{
    // Anyone may send a signal that looks like the bus's own.
    if (message.service() != busService || message.arguments().size() != 3)
        return;
    if (message.arguments().at(0).toString() != m_service)
        return;
    ++m_changesTold;
    const QString newOwner = message.arguments().at(2).toString();
    setOwner(newOwner);
    Q_EMIT nameOwnerChanged(message.arguments().at(1).toString(), newOwner);
}

void DBusServiceOwner::setOwner(const QString &owner)
{
    if (m_known && owner == m_owner)
        return;
    m_known = true;
    m_owner = owner;
    Q_EMIT ownerChanged(owner);
}
