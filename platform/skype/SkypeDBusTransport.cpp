// SPDX-License-Identifier: MIT
#include "SkypeDBusTransport.h"

#include "SkypeClientObject.h"
#include "SkypeDBusNames.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace {

const QString clientNameCommand = u"NAME "_s;
const QString protocolCommand = u"PROTOCOL 5"_s;
const QString pingCommand = u"PING"_s;
const QString okReply = u"OK"_s;

QString skypeService() { return QString::fromUtf16(SkypeDBus::service); }

QDBusMessage invokeMessage(const QString &command)
{
    QDBusMessage message = QDBusMessage::createMethodCall(skypeService(), QString::fromUtf16(SkypeDBus::skypePath),
                                                          QString::fromUtf16(SkypeDBus::skypeInterface),
                                                          QString::fromUtf16(SkypeDBus::invokeMethod));
    message << command;
    return message;
}

// The code of an "ERROR <code> <optional text>" reply; the text differs
// between Skype versions, so only the code counts.
std::optional<int> errorCode(const QString &reply)
{
    if (!reply.startsWith(u"ERROR "_s))
        return std::nullopt;
    const QString rest = reply.mid(6);
    const qsizetype end = rest.indexOf(u' ');
    bool ok = false;
    const int code = rest.left(end < 0 ? rest.size() : end).toInt(&ok);
    return ok ? std::optional<int>(code) : std::nullopt;
}

std::optional<QString> stringReply(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value.toString();
}

} // namespace

SkypeDBusTransport::SkypeDBusTransport(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
    m_clientObject = new SkypeClientObject(this);
    if (!m_connection.isConnected())
        return;
    m_exported = m_connection.registerObject(QString::fromUtf16(SkypeDBus::clientPath), m_clientObject,
                                             QDBusConnection::ExportAdaptors);
    m_watcher = new QDBusServiceWatcher(skypeService(), m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    QObject::connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                     &SkypeDBusTransport::onOwnerChanged);
    refreshOwner();
}

SkypeDBusTransport::~SkypeDBusTransport()
{
    if (m_exported)
        m_connection.unregisterObject(QString::fromUtf16(SkypeDBus::clientPath));
}

void SkypeDBusTransport::setSkypeDelegate(SkypeApiDelegate *delegate)
{
    m_delegate = delegate;
}

QString SkypeDBusTransport::refreshOwner()
{
    if (!m_connection.isConnected() || !m_connection.interface())
        return m_owner = QString();
    const QDBusReply<QString> owner = m_connection.interface()->serviceOwner(skypeService());
    m_owner = owner.isValid() ? owner.value() : QString();
    return m_owner;
}

bool SkypeDBusTransport::isSkypeRunning()
{
    return !refreshOwner().isEmpty();
}

bool SkypeDBusTransport::isSkypeAvailable()
{
    if (!m_connection.isConnected())
        return false;
    return stringReply(m_connection.call(invokeMessage(pingCommand), QDBus::Block, pingTimeoutMs)).has_value();
}

void SkypeDBusTransport::connect()
{
    m_connectWanted = true;
    startAttach();
}

void SkypeDBusTransport::disconnect()
{
    m_connectWanted = false;
    m_phase = Phase::Idle;
    ++m_attempt;
    m_pending.clear();
    m_replies.clear();
}

void SkypeDBusTransport::startAttach()
{
    const quint64 attempt = ++m_attempt;
    m_phase = Phase::Naming;
    m_attachCall.clear();
    if (!m_connection.isConnected()) {
        // Reported from the event loop, as every other outcome.
        QMetaObject::invokeMethod(
            this, [this, attempt] { if (attempt == m_attempt) finishAttach(0); }, Qt::QueuedConnection);
        return;
    }
    // Skype shows the name only up to its first space.
    QString name = m_delegate ? m_delegate->clientApplicationName() : QString();
    name.replace(u' ', u'-');
    const QDBusPendingCall call = m_connection.asyncCall(invokeMessage(clientNameCommand + name), m_attachTimeoutMs);
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this, attempt](QDBusPendingCallWatcher *w) { onNameReply(w, attempt); });
    m_attachCall = watcher;
}

void SkypeDBusTransport::onNameReply(QDBusPendingCallWatcher *watcher, quint64 attempt)
{
    watcher->deleteLater();
    if (attempt != m_attempt || m_phase != Phase::Naming)
        return;
    const std::optional<QString> reply = stringReply(watcher->reply());
    if (!reply || errorCode(*reply) == SkypeDBus::errorNotAuthorised) {
        finishAttach(0);
        return;
    }
    if (*reply != okReply) {
        // "CONNSTATUS OFFLINE" and the like: Skype runs but cannot take us yet.
        finishAttach(2);
        return;
    }
    m_phase = Phase::Protocol;
    const QDBusPendingCall call = m_connection.asyncCall(invokeMessage(protocolCommand), commandTimeoutMs);
    auto *next = new QDBusPendingCallWatcher(call, this);
    QObject::connect(next, &QDBusPendingCallWatcher::finished, this,
                     [this, attempt](QDBusPendingCallWatcher *w) { onProtocolReply(w, attempt); });
    m_attachCall = next;
}

void SkypeDBusTransport::onProtocolReply(QDBusPendingCallWatcher *watcher, quint64 attempt)
{
    watcher->deleteLater();
    if (attempt != m_attempt || m_phase != Phase::Protocol)
        return;
    const std::optional<QString> reply = stringReply(watcher->reply());
    if (!reply) {
        finishAttach(0);
        return;
    }
    finishAttach(reply->startsWith(u"PROTOCOL"_s) ? 1 : 2);
}

void SkypeDBusTransport::finishAttach(std::uint32_t responseCode)
{
    m_phase = responseCode == 1 ? Phase::Attached : Phase::Idle;
    if (m_delegate)
        m_delegate->skypeAttachResponse(responseCode);
    if (!m_pending.empty() || !m_replies.empty())
        scheduleDelivery();
}

void SkypeDBusTransport::onOwnerChanged(const QString &service, const QString &oldOwner, const QString &newOwner)
{
    Q_UNUSED(oldOwner);
    // A reply the old owner sent before this change still counts.
    takeFinishedAttachReply();
    m_owner = newOwner;
    if (newOwner.isEmpty()) {
        // Whatever was under way was with the Skype that has gone.
        ++m_attempt;
        m_phase = Phase::Idle;
        if (m_delegate)
            m_delegate->skypeBecameUnavailable(QVariant(service));
        return;
    }
    if (m_delegate)
        m_delegate->skypeBecameAvailable(QVariant(service));
    // A monitor that shows "Stop" must hear the restarted Skype too.
    if (m_connectWanted)
        startAttach();
}

void SkypeDBusTransport::takeFinishedAttachReply()
{
    // QtDBus may hand on a reply well after messages that came later: when
    // the call finishes before its watcher exists (a busy machine), the
    // watcher's signal goes through the event queue twice. Left there, the
    // reply would be dropped as stale once the owner change is handled.
    QDBusPendingCallWatcher *watcher = m_attachCall;
    if (!watcher || !watcher->isFinished())
        return;
    if (m_phase == Phase::Naming)
        onNameReply(watcher, m_attempt);
    else if (m_phase == Phase::Protocol)
        onProtocolReply(watcher, m_attempt);
}

bool SkypeDBusTransport::isSkypeSender(const QString &sender)
{
    if (sender.isEmpty())
        return false;
    if (sender == m_owner)
        return true;
    // The cached owner may lag behind a restart: ask the bus before refusing.
    return sender == refreshOwner();
}

void SkypeDBusTransport::receiveNotification(const QString &line)
{
    // Skype has no detach command: after disconnect() its lines are dropped.
    if (!m_connectWanted)
        return;
    enqueue(line);
}

std::optional<QString> SkypeDBusTransport::sendSkypeCommand(const QString &command)
{
    if (!m_connection.isConnected())
        return std::nullopt;
    // Blocking: notifications that come meanwhile wait in the event queue and
    // are handled afterwards, in order.
    const std::optional<QString> reply =
        stringReply(m_connection.call(invokeMessage(command), QDBus::Block, commandTimeoutMs));
    // Skype answers GET only here; the tracker reads call properties from
    // notifications, so the answer is handed on as one.
    if (reply && m_connectWanted && command.trimmed().startsWith(u"GET CALL "_s, Qt::CaseInsensitive)
        && reply->startsWith(u"CALL "_s)) {
        m_replies.push_back(*reply);
        scheduleDelivery();
    }
    return reply;
}

void SkypeDBusTransport::enqueue(const QString &line)
{
    m_pending.push_back(line);
    scheduleDelivery();
}

void SkypeDBusTransport::scheduleDelivery()
{
    if (m_deliveryScheduled)
        return;
    m_deliveryScheduled = true;
    QMetaObject::invokeMethod(this, &SkypeDBusTransport::deliverPending, Qt::QueuedConnection);
}

void SkypeDBusTransport::deliverPending()
{
    m_deliveryScheduled = false;
    // A delegate that spins the event loop must not see lines out of order.
    if (m_delivering)
        return;
    // Skype may send its first lines before the PROTOCOL reply has been
    // handled here: they wait for the attach response, so that the delegate
    // always hears of the attach first.
    if (m_phase == Phase::Naming || m_phase == Phase::Protocol)
        return;
    m_delivering = true;
    for (;;) {
        // Replies asked for while handling a line come right after that line,
        // ahead of lines that were already waiting.
        m_pending.insert(m_pending.begin(), m_replies.begin(), m_replies.end());
        m_replies.clear();
        if (m_pending.empty())
            break;
        const QString line = m_pending.front();
        m_pending.pop_front();
        if (m_delegate && m_connectWanted)
            m_delegate->skypeNotificationReceived(line);
    }
    m_delivering = false;
}
