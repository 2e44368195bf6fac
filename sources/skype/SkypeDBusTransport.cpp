// SPDX-License-Identifier: MIT
#include "SkypeDBusTransport.h"

#include "SkypeClientObject.h"
#include "SkypeDBusNames.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString clientNameCommand = u"NAME "_s;
const QString protocolCommand = u"PROTOCOL 5"_s;
const QString pingCommand = u"PING"_s;
const QString okReply = u"OK"_s;

// A long run of lines is handed on in slices of at most this length, so that
// the window, the console and timers are served in between; and in cycles
// (a slice with what its lines queued) of about this length.
constexpr int deliverySliceMs = 20;
constexpr qint64 cycleTargetNs = 50'000'000;
constexpr qsizetype maxSliceLines = 100'000;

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
    m_intake = new QThread(this);
    m_intake->setObjectName(u"Skype intake"_s);
    m_clientObject = new SkypeClientObject(this, m_connection, &m_ownerQueries, &m_taken);
    if (!m_connection.isConnected()) {
        delete m_clientObject;
        m_clientObject = nullptr;
        return;
    }
    m_clientObject->moveToThread(m_intake);
    QObject::connect(m_intake, &QThread::finished, m_clientObject, &QObject::deleteLater);
    m_intake->start();
    // Queued first, so that it runs before any Notify reaches the object.
    SkypeClientObject *client = m_clientObject;
    QMetaObject::invokeMethod(client, [client] { client->start(); }, Qt::QueuedConnection);
    m_exported = m_connection.registerObject(QString::fromUtf16(SkypeDBus::clientPath), m_clientObject,
                                             QDBusConnection::ExportAdaptors);
}

SkypeDBusTransport::~SkypeDBusTransport()
{
    if (m_exported)
        m_connection.unregisterObject(QString::fromUtf16(SkypeDBus::clientPath));
    if (m_clientObject) {
        SkypeClientObject *client = m_clientObject;
        QMetaObject::invokeMethod(client, [client] { client->stop(); }, Qt::BlockingQueuedConnection);
        m_intake->quit();
        m_intake->wait();
    }
}

void SkypeDBusTransport::setSkypeDelegate(SkypeApiDelegate *delegate)
{
    m_delegate = delegate;
}

bool SkypeDBusTransport::isSkypeRunning()
{
    if (!m_connection.isConnected() || !m_connection.interface())
        return false;
    const QDBusReply<QString> owner = m_connection.interface()->serviceOwner(skypeService());
    return owner.isValid() && !owner.value().isEmpty();
}

bool SkypeDBusTransport::isSkypeAvailable()
{
    if (!m_connection.isConnected())
        return false;
    return stringReply(m_connection.call(invokeMessage(pingCommand), QDBus::Block, pingTimeoutMs)).has_value();
}

void SkypeDBusTransport::askSkypeState(QObject *context, StateAnswer onAnswer)
{
    const bool hasContext = context != nullptr;
    const QPointer<QObject> guard(context);
    const auto answer = [hasContext, guard, onAnswer = std::move(onAnswer)](bool running, bool available) {
        if (onAnswer && (!hasContext || guard))
            onAnswer(running, available);
    };
    if (!m_connection.isConnected()) {
        QMetaObject::invokeMethod(
            this, [answer] { answer(false, false); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage ownerCall = QDBusMessage::createMethodCall(
        u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"GetNameOwner"_s);
    ownerCall << skypeService();
    auto *owner = new QDBusPendingCallWatcher(m_connection.asyncCall(ownerCall), this);
    QObject::connect(owner, &QDBusPendingCallWatcher::finished, this, [this, answer](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QString> reply = *w;
        const bool running = !reply.isError() && !reply.value().isEmpty();
        // Asked whatever the owner's answer, as the blocking pair is.
        auto *ping
            = new QDBusPendingCallWatcher(m_connection.asyncCall(invokeMessage(pingCommand), pingTimeoutMs), this);
        QObject::connect(ping, &QDBusPendingCallWatcher::finished, this, [answer, running](QDBusPendingCallWatcher *p) {
            p->deleteLater();
            answer(running, stringReply(p->reply()).has_value());
        });
    });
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
    // Lines are dropped; changes of owner and answers are still told.
    std::erase_if(m_pending, [](const Incoming &incoming) { return incoming.isLine(); });
    if (!m_pending.empty())
        scheduleDelivery();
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
    if (!m_pending.empty())
        scheduleDelivery();
}

void SkypeDBusTransport::ownerChanged(const QString &service, const QString &oldOwner, const QString &newOwner)
{
    Incoming change { QString(), true, service, oldOwner, newOwner, {}, {} };
    // In order with the lines that came before it; but an attach under way
    // (which holds the lines back) hears of it at once.
    if (m_pending.empty() || m_phase == Phase::Naming || m_phase == Phase::Protocol)
        handleOwnerChange(change);
    else
        enqueue(std::move(change));
}

void SkypeDBusTransport::handleOwnerChange(const Incoming &change)
{
    const QString &service = change.service;
    const QString &newOwner = change.newOwner;
    // A reply the old owner sent before this change still counts.
    takeFinishedAttachReply();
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

void SkypeDBusTransport::receiveNotification(const QString &line)
{
    // Skype has no detach command: after disconnect() its lines are dropped.
    if (!m_connectWanted)
        return;
    enqueue(Incoming::lineOf(line));
}

std::optional<QString> SkypeDBusTransport::sendSkypeCommand(const QString &command)
{
    if (!m_connection.isConnected())
        return std::nullopt;
    // Blocking: notifications that come meanwhile wait in the event queue and
    // are handled afterwards, in order.
    const std::optional<QString> reply =
        stringReply(m_connection.call(invokeMessage(command), QDBus::Block, m_commandTimeoutMs));
    handOnGetReply(command, reply);
    return reply;
}

void SkypeDBusTransport::postSkypeCommand(const QString &command)
{
    invokeAsync(command, nullptr, nullptr);
}

void SkypeDBusTransport::sendSkypeCommandAsync(const QString &command, QObject *context, CommandReply onReply)
{
    invokeAsync(command, context, std::move(onReply));
}

SkypeApi::CommandReply SkypeDBusTransport::guarded(QObject *context, CommandReply onReply)
{
    const bool hasContext = context != nullptr;
    const QPointer<QObject> guard(context);
    return [hasContext, guard, onReply = std::move(onReply)](const std::optional<QString> &reply) {
        if (onReply && (!hasContext || guard))
            onReply(reply);
    };
}

void SkypeDBusTransport::requestCallProperty(const QString &command, QObject *context, CommandReply onAnswer)
{
    PropertyRequest request { command, guarded(context, std::move(onAnswer)), {} };
    request.queued.start();
    m_propertyRequests.push_back(std::move(request));
    sendPropertyRequests();
}

void SkypeDBusTransport::sendPropertyRequests()
{
    while (m_propertyRequestsOut < maxPropertyRequests && !m_propertyRequests.empty()) {
        PropertyRequest request = std::move(m_propertyRequests.front());
        m_propertyRequests.pop_front();
        if (!m_connection.isConnected() || request.queued.hasExpired(m_commandTimeoutMs)) {
            answerInTurn(request.answer, std::nullopt);
            continue;
        }
        ++m_propertyRequestsOut;
        auto *watcher = new QDBusPendingCallWatcher(
            m_connection.asyncCall(invokeMessage(request.command), m_commandTimeoutMs), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, answer = std::move(request.answer)](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                --m_propertyRequestsOut;
                answerInTurn(answer, stringReply(w->reply()));
                sendPropertyRequests();
            });
    }
}

void SkypeDBusTransport::answerInTurn(const CommandReply &answer, const std::optional<QString> &reply)
{
    // Behind the lines that came before the reply, as a notification would be.
    Incoming incoming;
    incoming.answer = answer;
    incoming.reply = reply;
    enqueue(std::move(incoming));
}

void SkypeDBusTransport::invokeAsync(const QString &command, QObject *context, CommandReply onReply)
{
    const CommandReply answer = guarded(context, std::move(onReply));
    if (!m_connection.isConnected()) {
        QMetaObject::invokeMethod(this, [answer] { answer(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    auto *watcher =
        new QDBusPendingCallWatcher(m_connection.asyncCall(invokeMessage(command), m_commandTimeoutMs), this);
    ++m_pendingCommands;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this, command, answer](QDBusPendingCallWatcher *w) {
                         w->deleteLater();
                         --m_pendingCommands;
                         const std::optional<QString> reply = stringReply(w->reply());
                         handOnGetReply(command, reply);
                         answer(reply);
                     });
}

void SkypeDBusTransport::handOnGetReply(const QString &command, const std::optional<QString> &reply)
{
    // Skype answers GET only through Invoke; the tracker reads call
    // properties from notifications, so the answer is handed on as one.
    if (reply && m_connectWanted && command.trimmed().startsWith(u"GET CALL "_s, Qt::CaseInsensitive)
        && reply->startsWith(u"CALL "_s))
        enqueue(Incoming::lineOf(*reply));
}

qsizetype SkypeDBusTransport::handleReceivedLines(QDeadlineTimer deadline)
{
    // What has reached the intake first passes it (the intake is quick, but
    // bounded by the deadline all the same)...
    if (m_clientObject) {
        const auto passed = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(m_clientObject, [passed] { passed->release(); }, Qt::QueuedConnection);
        passed->tryAcquire(1, int(deadline.remainingTime()));
    }
    // ...then waits in our event queue: gathered, then handled until the
    // deadline, a slice at a time, each followed by what its handling queued
    // (the log view's entries), so that the deadline bounds all of it.
    m_gathering = true;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    while (!m_pending.empty() && !deadline.hasExpired()) {
        QElapsedTimer cycle;
        cycle.start();
        const QDeadlineTimer slice(deliverySliceMs);
        const qsizetype lines = deliver(slice.deadline() < deadline.deadline() ? slice : deadline, m_sliceLines);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        adaptSlice(cycle.nsecsElapsed(), lines);
    }
    m_gathering = false;
    const auto dropped = std::count_if(
        m_pending.cbegin(), m_pending.cend(), [](const Incoming &incoming) { return incoming.isLine(); });
    m_pending.clear();
    return qsizetype(dropped);
}

void SkypeDBusTransport::enqueue(Incoming incoming)
{
    m_pending.push_back(std::move(incoming));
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
    if (m_gathering)
        return;
    // Since the last slice of a backlog the event loop ran what its lines
    // queued: that cycle's cost sets this slice's size.
    if (m_cycle.isValid())
        adaptSlice(m_cycle.nsecsElapsed(), m_lastSliceLines);
    m_cycle.start();
    m_lastSliceLines = deliver(QDeadlineTimer(deliverySliceMs), m_sliceLines);
    if (!m_pending.empty() && !m_delivering && m_phase != Phase::Naming && m_phase != Phase::Protocol)
        scheduleDelivery();
    else
        m_cycle.invalidate();
}

void SkypeDBusTransport::adaptSlice(qint64 cycleNs, qsizetype lines)
{
    if (lines <= 0)
        return;
    const qint64 perLine = std::max<qint64>(1, cycleNs / lines);
    m_sliceLines = qsizetype(std::clamp<qint64>(cycleTargetNs / perLine, 1, maxSliceLines));
}

qsizetype SkypeDBusTransport::deliver(QDeadlineTimer until, qsizetype maxLines)
{
    // A delegate that spins the event loop must not see lines out of order.
    if (m_delivering)
        return 0;
    m_delivering = true;
    qsizetype delivered = 0;
    while (!m_pending.empty() && !until.hasExpired() && (maxLines < 0 || delivered < maxLines)) {
        // Skype may send its first lines before the PROTOCOL reply has been
        // handled here: they wait for the attach response, so that the
        // delegate always hears of the attach first.
        if (m_phase == Phase::Naming || m_phase == Phase::Protocol)
            break;
        const Incoming incoming = std::move(m_pending.front());
        m_pending.pop_front();
        if (incoming.ownerChange) {
            handleOwnerChange(incoming);
        } else if (incoming.answer) {
            // After a detach the reply is no line of ours any more.
            incoming.answer(m_connectWanted ? incoming.reply : std::nullopt);
            ++delivered;
        } else if (m_delegate && m_connectWanted) {
            m_delegate->skypeNotificationReceived(incoming.line);
            ++delivered;
        }
    }
    m_delivering = false;
    return delivered;
}
