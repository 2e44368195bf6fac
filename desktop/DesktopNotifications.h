// SPDX-License-Identifier: MIT
#pragma once

#include "DBusServiceOwner.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;

// A client of the desktop's notification server (org.freedesktop.Notifications
// on the session bus). Every call is asynchronous: nothing here waits for the
// server, so a slow or hung server never stalls the GUI thread.
//
// Notifications are shown under a key chosen by the caller: showing again
// under the same key replaces what the server shows for it, even while the
// first request is still on its way. release() forgets a key, so the client
// keeps nothing for a notification nobody will replace.
//
// Bodies are plain text. The server's capabilities are asked once (again
// after the server changes): when it renders markup, '&', '<' and '>' are
// escaped so that a caller's name cannot add markup.
//
// A notification may offer actions ("default" is a click on it); the
// server's ActionInvoked and NotificationClosed are taken only from its
// current owner and reach the caller under the notification's key, also
// after release(), for the last maxRememberedIds notifications shown.
//
// Without a server (or a bus) nothing is shown; one system-log line says so,
// and no further line until a notification has been shown again.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    struct Action
    {
        QString key; // "default": a click on the notification
        QString label;
    };
    struct Notification
    {
        QString summary;
        QString body;
        // The "category" hint, e.g. "call.incoming".
        QString category;
        // -1: the server's default; 0: stays until dismissed.
        int expireTimeoutMs = -1;
        QList<Action> actions = {};
    };

    static constexpr qsizetype maxRememberedIds = 128;

    // appName and appIcon go with every notification, desktopEntry as the
    // "desktop-entry" hint.
    DesktopNotifications(const QString &appName, const QString &appIcon, const QString &desktopEntry,
        const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~DesktopNotifications() override;

    void show(const QString &key, const Notification &notification);
    // The notification stays on screen; a later show(key) starts a new one.
    void release(const QString &key);
    // The notification goes from the screen (CloseNotification), also when
    // its request is still on its way, and the key is released.
    void close(const QString &key);

    // Keys still held: shown and not released, or with a request on its way.
    qsizetype trackedCount() const { return m_entries.size(); }

    // text with '&', '<' and '>' written as entities.
    static QString escapeMarkup(const QString &text);

Q_SIGNALS:
    // The server answered a Notify for key with id (for tests and callers
    // that want to know it was shown).
    void shown(const QString &key, quint32 id);
    // The first failure after a success (or since the start); reason is the
    // D-Bus error's text.
    void unavailable(const QString &reason);
    // The user chose action of the notification shown under key.
    void actionInvoked(const QString &key, const QString &action);
    // The server closed the notification of key (dismissed, expired, or on
    // our request).
    void closed(const QString &key);

private Q_SLOTS:
    void onActionInvoked(const QDBusMessage &message);
    void onNotificationClosed(const QDBusMessage &message);

private:
    struct Entry
    {
        quint32 id = 0;
        bool inFlight = false;
        bool released = false;
        bool closing = false; // close once the id is known
        std::optional<Notification> queued;
    };
    enum class Capabilities { Unknown, Asking, Known };

    void askCapabilities();
    void sendQueued();
    void send(const QString &key, Entry &entry, const Notification &notification);
    void notifyFinished(const QString &key, QDBusPendingCallWatcher *watcher);
    void reportFailure(const QString &reason);
    void serverChanged();
    void closeId(quint32 id);
    void remember(quint32 id, const QString &key);

    const QString m_appName;
    const QString m_appIcon;
    const QString m_desktopEntry;
    QDBusConnection m_bus;
    DBusServiceOwner m_server;
    QHash<QString, Entry> m_entries;
    // The server's ids of the notifications shown lately, oldest first, and
    // their keys: where its signals go.
    QHash<quint32, QString> m_keysById;
    QList<quint32> m_idOrder;
    Capabilities m_capabilities = Capabilities::Unknown;
    bool m_bodyMarkup = false;
    bool m_reportedFailure = false;
    // Bumped when the server changes, so that answers of the old one are
    // recognised and dropped.
    quint64 m_generation = 0;
};
