// SPDX-License-Identifier: MIT
#include "DesktopNotifications.h"

#include "DesktopNames.h"
#include "SystemLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::StringLiterals;

namespace {

// Drives the Notify, GetCapabilities and CloseNotification calls of the notification server and
// routes its two signals back to the caller's keys. A text passed to show() goes out through
// send() at once, or waits in its entry's queued slot until the capabilities are known and the
// previous Notify for that key has been answered. Reply handlers then carry on what was put off: a
// close, the queued text or a release. The generation counter ties each answer to the server it
// was asked of, so serverChanged() must bump it before anything new is asked.
QString name(const char16_t *text)
{
    return QString::fromUtf16(text);
}

QDBusMessage serverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(name(DesktopNames::notificationsService),
        name(DesktopNames::notificationsPath), name(DesktopNames::notificationsInterface), method);
}

} // namespace

DesktopNotifications::DesktopNotifications(const QString &appName, const QString &appIcon, const QString &desktopEntry,
    const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_appName(appName)
    , m_appIcon(appIcon)
    , m_desktopEntry(desktopEntry)
    , m_bus(bus)
    , m_server(bus, name(DesktopNames::notificationsService))
{
    // Connected before start(), so that no change it reports is missed. An empty old owner means
    // that the name had none until now.
    connect(&m_server, &DBusServiceOwner::nameOwnerChanged, this, [this](const QString &oldOwner, const QString &) {
        // A server that appears (often started by our own first call)
        // changes nothing; one that leaves takes its ids and its
        // capabilities with it.
        if (!oldOwner.isEmpty())
            serverChanged();
    });
    m_server.start();
    // Any sender here, checked in the slots: a match naming the service would
    // make Qt look its owner up, blocking.
    const QString path = name(DesktopNames::notificationsPath);
    const QString interface = name(DesktopNames::notificationsInterface);
    // SLOT() matches by text at run time: the slot's name and parameter type must stay as declared
    // in the header.
    m_bus.connect(QString(), path, interface, u"ActionInvoked"_s, this, SLOT(onActionInvoked(QDBusMessage)));
    m_bus.connect(QString(), path, interface, u"NotificationClosed"_s, this, SLOT(onNotificationClosed(QDBusMessage)));
}

DesktopNotifications::~DesktopNotifications() = default;

// One pass over the input, so the '&' of an entity just written is not escaped again: "a<b & c"
// becomes "a&lt;b &amp; c".
QString DesktopNotifications::escapeMarkup(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;"_s;
            break;
        case u'<':
            out += u"&lt;"_s;
            break;
        case u'>':
            out += u"&gt;"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

void DesktopNotifications::show(const QString &key, const Notification &notification)
{
    if (!m_bus.isConnected()) {
        reportFailure(m_bus.lastError().isValid() ? m_bus.lastError().message() : u"no session bus"_s);
        return;
    }
    // Creates the entry for a new key. Clearing released takes back an earlier release() that
    // still waits for an answer.
    Entry &entry = m_entries[key];
    entry.released = false;
    // Three quick calls with texts A, B and C before the capabilities are known leave only C
    // queued, and only C is sent.
    if (entry.inFlight || m_capabilities != Capabilities::Known) {
        // Only the newest text matters; it goes out once the server has
        // answered (and the entry has its id to replace).
        entry.queued = notification;
        // Only from Unknown: while Asking, the answer under way will send this text too.
        if (m_capabilities == Capabilities::Unknown)
            askCapabilities();
        return;
    }
    send(key, entry, notification);
}

void DesktopNotifications::release(const QString &key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    // The reply handler needs the entry to find the queued text and to store the id, so it has to
    // outlive this call.
    if (it->inFlight || it->queued)
        it->released = true; // dropped once the last text is out
    else
        m_entries.erase(it);
}

void DesktopNotifications::close(const QString &key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    it->queued.reset();
    // The server's id is not known before the reply, so the reply handler does the closing.
    if (it->inFlight) {
        it->closing = true;
        it->released = true;
        return;
    }
    // Copied first, since erase() ends the entry. Zero means the current server shows nothing for
    // this key.
    const quint32 id = it->id;
    m_entries.erase(it);
    if (id != 0)
        closeId(id);
}

void DesktopNotifications::closeId(quint32 id)
{
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(serverCall(u"CloseNotification"_s) << id), this);
    // Its answer says nothing we need: a notification already gone is gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

void DesktopNotifications::remember(quint32 id, const QString &key)
{
    if (id == 0)
        return;
    // A replaced notification keeps its id, which must not enter the order list twice. With 128
    // ids held, a new one pushes out the oldest from both containers, which have to stay in step.
    if (!m_keysById.contains(id)) {
        if (m_idOrder.size() >= maxRememberedIds)
            m_keysById.remove(m_idOrder.takeFirst());
        m_idOrder.append(id);
    }
    m_keysById.insert(id, key);
}

void DesktopNotifications::onActionInvoked(const QDBusMessage &message)
{
    // The signature check also guarantees that both arguments exist before at() reads them.
    if (!m_server.isFromOwner(message) || message.signature() != u"us"_s)
        return;
    const quint32 id = message.arguments().at(0).toUInt();
    // Looked up by id, not in m_entries, so a released key is still found. The id stays
    // remembered, as the server reports the closing separately.
    const auto found = m_keysById.constFind(id);
    if (found != m_keysById.cend())
        Q_EMIT actionInvoked(*found, message.arguments().at(1).toString());
}

void DesktopNotifications::onNotificationClosed(const QDBusMessage &message)
{
    if (!m_server.isFromOwner(message) || message.signature() != u"uu"_s)
        return;
    const quint32 id = message.arguments().at(0).toUInt();
    // take() returns a null string for an id that is not remembered, such as another application's
    // notification.
    const QString key = m_keysById.take(id);
    if (key.isNull())
        return;
    m_idOrder.removeOne(id);
    // A later show() of the key starts a new notification.
    const auto it = m_entries.find(key);
    // After a release the key may already stand for a newer notification: if 7 closes while the
    // entry holds 9, the entry is left alone.
    if (it != m_entries.end() && it->id == id) {
        it->id = 0;
        if (!it->inFlight && !it->queued)
            m_entries.erase(it);
    }
    Q_EMIT closed(key);
}

void DesktopNotifications::askCapabilities()
{
    m_capabilities = Capabilities::Asking;
    // Captured by value, to be compared with the member when the answer comes.
    const quint64 generation = m_generation;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(serverCall(u"GetCapabilities"_s)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // The server changed meanwhile: serverChanged() asks the new one.
        if (generation != m_generation)
            return;
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) {
            reportFailure(reply.error().message());
            // Back to Unknown, so that the next show() asks again.
            m_capabilities = Capabilities::Unknown;
            // Nothing can be shown: keep only the ids of what is on screen.
            for (auto it = m_entries.begin(); it != m_entries.end();) {
                it->queued.reset();
                // Entries in flight stay, because their own reply handler settles them.
                if (!it->inFlight && (it->released || it->id == 0))
                    it = m_entries.erase(it);
                else
                    ++it;
            }
            return;
        }
        m_capabilities = Capabilities::Known;
        m_bodyMarkup = reply.value().contains(u"body-markup"_s);
        sendQueued();
    });
}

void DesktopNotifications::sendQueued()
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->queued && !it->inFlight) {
            // Moved out of the slot before sending, so the reply handler does not take it for a
            // newer text. send() adds and removes no entries, which keeps the iterator valid.
            const Notification notification = *std::exchange(it->queued, std::nullopt);
            send(it.key(), *it, notification);
        }
    }
}

void DesktopNotifications::send(const QString &key, Entry &entry, const Notification &notification)
{
    QVariantMap hints { { u"desktop-entry"_s, m_desktopEntry } };
    if (!notification.category.isEmpty())
        hints.insert(u"category"_s, notification.category);
    // The server expects a flat list of pairs: key, label, key, label.
    QStringList actions;
    for (const Action &action : notification.actions)
        actions << action.key << action.label;
    QDBusMessage call = serverCall(u"Notify"_s);
    // The second argument is the id to replace; 0 asks for a new notification. The argument types
    // make up the D-Bus signature, hence the explicit qint32.
    call << m_appName << entry.id << m_appIcon << notification.summary
         << (m_bodyMarkup ? escapeMarkup(notification.body) : notification.body) << actions << hints
         << qint32(notification.expireTimeoutMs);
    entry.inFlight = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const quint64 generation = m_generation;
    // The key is captured by value and looked up again, since the hash may have moved or dropped
    // the entry by the time of the reply.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, key, generation] {
        watcher->deleteLater();
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return;
        Entry &entry = *it;
        entry.inFlight = false;
        const QDBusPendingReply<quint32> reply = *watcher;
        // Told last: whoever hears of it may show or close again.
        const auto tell = [this, key, reply] {
            if (reply.isError()) {
                reportFailure(reply.error().message());
            } else {
                m_reportedFailure = false;
                Q_EMIT shown(key, reply.value());
            }
        };
        if (!reply.isError()) {
            // An id of a server that has left replaces nothing on the next one.
            entry.id = generation == m_generation ? reply.value() : 0;
            remember(entry.id, key);
        }
        // The order matters: closing wins over everything, and a queued text goes out before a
        // release takes effect. The released flag survives that send, so the entry is dropped at
        // the next reply.
        if (entry.closing) {
            const quint32 id = entry.id;
            m_entries.erase(it);
            if (id != 0)
                closeId(id);
        } else if (entry.queued) {
            // After a server change during the flight the state can be Unknown, and
            // serverChanged() did not count this entry as waiting, so the question is asked here.
            // While Asking, sendQueued() will pick the text up.
            if (m_capabilities == Capabilities::Known) {
                const Notification next = *std::exchange(entry.queued, std::nullopt);
                send(key, entry, next);
            } else if (m_capabilities == Capabilities::Unknown) {
                askCapabilities();
            }
        } else if (entry.released) {
            m_entries.erase(it);
        }
        tell();
    });
}

void DesktopNotifications::reportFailure(const QString &reason)
{
    // Stays set until a Notify succeeds, so a run of failures gives one log line and one signal.
    if (m_reportedFailure)
        return;
    m_reportedFailure = true;
    SystemLog::write(u"Desktop notifications are not available: "_s + reason);
    Q_EMIT unavailable(reason);
}

void DesktopNotifications::serverChanged()
{
    ++m_generation;
    m_keysById.clear();
    m_idOrder.clear();
    m_capabilities = Capabilities::Unknown;
    // With its id at 0, the next text for a key starts a new notification instead of naming an id
    // of the old server.
    for (Entry &entry : m_entries)
        entry.id = 0;
    // The new server is asked only if a text is ready to go; otherwise the next show() does it.
    bool waiting = false;
    for (const Entry &entry : std::as_const(m_entries))
        waiting = waiting || (entry.queued && !entry.inFlight);
    if (waiting)
        askCapabilities();
}
