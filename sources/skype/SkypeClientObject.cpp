// SPDX-License-Identifier: MIT
#include "SkypeClientObject.h"

#include "SkypeClientAdaptor.h"
#include "SkypeDBusNames.h"
#include "SkypeDBusTransport.h"

#include <QMetaObject>

SkypeClientObject::SkypeClientObject(SkypeDBusTransport *transport, const QDBusConnection &connection,
                                     std::atomic<int> *ownerQueries, std::atomic<qint64> *taken)
    : m_transport(transport)
    , m_connection(connection)
    , m_ownerQueries(ownerQueries)
    , m_taken(taken)
    , m_owner(connection, QString::fromUtf16(SkypeDBus::service), this)
{
    new SkypeClientAdaptor(this);
    m_owner.setTimeout(SkypeDBusTransport::commandTimeoutMs);
    // Whatever the bus says of the owner, what is held is judged by it.
    QObject::connect(&m_owner, &DBusServiceOwner::answered, this, &SkypeClientObject::judgeHeld);
    QObject::connect(&m_owner, &DBusServiceOwner::nameOwnerChanged, this, &SkypeClientObject::onNameOwnerChanged);
}

void SkypeClientObject::start()
{
    m_owner.start();
}

void SkypeClientObject::stop()
{
    m_owner.stop();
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
    if (m_owner.isFromOwner(message())) {
        forward(line);
        return;
    }
    // Before the first answer, or soon after an owner change, the news may
    // not have reached us yet.
    const bool firstAnswerDue = m_owner.isWatching() && !m_owner.isOwnerKnown();
    if (!message().service().isEmpty() && (firstAnswerDue || !m_ownerUnsettled.hasExpired())
        && qsizetype(m_held.size()) < SkypeDBusTransport::maxHeldNotifies) {
        setDelayedReply(true);
        m_held.push_back({message(), line});
        if (!firstAnswerDue && m_owner.askAgain())
            ++*m_ownerQueries;
        return;
    }
    sendErrorReply(QString::fromUtf16(SkypeDBus::accessDenied), QString::fromUtf16(SkypeDBus::notifyRefused));
}

void SkypeClientObject::onNameOwnerChanged(const QString &oldOwner, const QString &newOwner)
{
    m_ownerUnsettled = QDeadlineTimer(SkypeDBusTransport::ownerChangeGraceMs);
    // What is held is judged by this newer word at once: a Notify sent before
    // its sender owned the name is refused, and the new owner's later lines
    // cannot overtake its held ones.
    judgeHeld();
    SkypeDBusTransport *transport = m_transport;
    const QString service = m_owner.service();
    QMetaObject::invokeMethod(
        transport, [transport, service, oldOwner, newOwner] { transport->ownerChanged(service, oldOwner, newOwner); },
        Qt::QueuedConnection);
}

void SkypeClientObject::judgeHeld()
{
    for (const Held &held : std::exchange(m_held, {})) {
        if (m_owner.isFromOwner(held.message)) {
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
