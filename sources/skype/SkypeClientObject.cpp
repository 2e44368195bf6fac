// SPDX-License-Identifier: MIT
#include "SkypeClientObject.h"

#include "SkypeClientAdaptor.h"
#include "SkypeDBusNames.h"
#include "SkypeDBusTransport.h"

#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace {

QString skypeService() { return QString::fromUtf16(SkypeDBus::service); }

QDBusMessage ownerQuery()
{
    return QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                          u"org.freedesktop.DBus"_s, u"GetNameOwner"_s)
        << skypeService();
}

} // namespace

SkypeClientObject::SkypeClientObject(SkypeDBusTransport *transport, const QDBusConnection &connection,
                                     std::atomic<int> *ownerQueries, std::atomic<qint64> *taken)
    : m_transport(transport)
    , m_connection(connection)
    , m_ownerQueries(ownerQueries)
    , m_taken(taken)
{
    new SkypeClientAdaptor(this);
}

void SkypeClientObject::start()
{
    m_watcher = new QDBusServiceWatcher(skypeService(), m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    QObject::connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &SkypeClientObject::onOwnerChanged);
    // Asked once, after the watch is in place: from here on NameOwnerChanged
    // keeps it current. This thread is the only one that waits for it.
    const QDBusReply<QString> owner = m_connection.call(ownerQuery(), QDBus::Block, SkypeDBusTransport::commandTimeoutMs);
    m_owner = owner.isValid() ? owner.value() : QString();
}

void SkypeClientObject::stop()
{
    for (const Held &held : std::exchange(m_held, {}))
        refuse(held.message);
}

void SkypeClientObject::Notify(const QString &line)
{
    if (!calledFromDBus()) {
        forward(line);
        return;
    }
    // Any peer on the bus can call us; only Skype may speak for Skype.
    const QString sender = message().service();
    if (!sender.isEmpty() && sender == m_owner) {
        forward(line);
        return;
    }
    // Soon after an owner change, the news may not have reached us yet.
    if (!sender.isEmpty() && !m_ownerUnsettled.hasExpired() && qsizetype(m_held.size()) < SkypeDBusTransport::maxHeldNotifies) {
        setDelayedReply(true);
        m_held.push_back({message(), line});
        if (!m_ownerQuery)
            askOwner();
        return;
    }
    sendErrorReply(QString::fromUtf16(SkypeDBus::accessDenied), QString::fromUtf16(SkypeDBus::notifyRefused));
}

void SkypeClientObject::onOwnerChanged(const QString &service, const QString &oldOwner, const QString &newOwner)
{
    m_owner = newOwner;
    ++m_ownerChanges;
    m_ownerUnsettled = QDeadlineTimer(SkypeDBusTransport::ownerChangeGraceMs);
    // What is held is judged by this newer word at once: a Notify sent before
    // its sender owned the name is refused, and the new owner's later lines
    // cannot overtake its held ones.
    judgeHeld();
    SkypeDBusTransport *transport = m_transport;
    QMetaObject::invokeMethod(
        transport, [transport, service, oldOwner, newOwner] { transport->ownerChanged(service, oldOwner, newOwner); },
        Qt::QueuedConnection);
}

void SkypeClientObject::askOwner()
{
    ++*m_ownerQueries;
    auto *watcher = new QDBusPendingCallWatcher(
        m_connection.asyncCall(ownerQuery(), SkypeDBusTransport::commandTimeoutMs), this);
    m_ownerQuery = watcher;
    const quint64 changes = m_ownerChanges;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, changes](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // Answered: the next call held asks anew (the watcher goes only later).
        m_ownerQuery.clear();
        // A NameOwnerChanged handled meanwhile is at least as new as this
        // answer, and has judged what was held then.
        if (changes == m_ownerChanges) {
            const QDBusMessage reply = w->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                m_owner = reply.arguments().constFirst().toString();
            else if (reply.errorName() == u"org.freedesktop.DBus.Error.NameHasNoOwner"_s)
                m_owner.clear();
        }
        judgeHeld();
    });
}

void SkypeClientObject::judgeHeld()
{
    for (const Held &held : std::exchange(m_held, {})) {
        if (!m_owner.isEmpty() && held.message.service() == m_owner) {
            m_connection.send(held.message.createReply());
            forward(held.line);
        } else {
            refuse(held.message);
        }
    }
}

void SkypeClientObject::refuse(const QDBusMessage &message)
{
    m_connection.send(
        message.createErrorReply(QString::fromUtf16(SkypeDBus::accessDenied), QString::fromUtf16(SkypeDBus::notifyRefused)));
}

void SkypeClientObject::forward(const QString &line)
{
    ++*m_taken;
    SkypeDBusTransport *transport = m_transport;
    QMetaObject::invokeMethod(
        transport, [transport, line] { transport->receiveNotification(line); }, Qt::QueuedConnection);
}
