// SPDX-License-Identifier: MIT
#pragma once

#include "SkypeApi.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class SkypeClientObject;

// Skype's client framework over the Skype Desktop API on D-Bus. Skype owns
// com.Skype.API and serves Invoke(s)->s at /com/Skype; this transport exports
// /com/Skype/Client with Notify(s) on the same connection, and takes Notify
// only from the current owner of com.Skype.API.
//
// Everything reaches the delegate on the thread of the transport (the GUI
// thread), through the event loop: notification lines in the order they came,
// after the handling in progress has returned.
class SkypeDBusTransport : public QObject, public SkypeApi
{
    Q_OBJECT
public:
    // NAME waits for the user to answer Skype's prompt: a long timeout.
    static constexpr int defaultAttachTimeoutMs = 10 * 60 * 1000;
    static constexpr int commandTimeoutMs = 5000;
    static constexpr int pingTimeoutMs = 2000;

    explicit SkypeDBusTransport(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                                QObject *parent = nullptr);
    ~SkypeDBusTransport() override;

    void setSkypeDelegate(SkypeApiDelegate *delegate) override;
    // com.Skype.API has an owner.
    bool isSkypeRunning() override;
    // Any reply to PING within 2 s, "ERROR 68" included.
    bool isSkypeAvailable() override;
    // NAME <client name with hyphens for spaces>, then PROTOCOL 5, without
    // blocking; the outcome comes through skypeAttachResponse(). While
    // connected, a Skype that comes back under a new owner is attached again.
    void connect() override;
    // Stops delivering notifications; Skype has no detach command.
    void disconnect() override;
    // A blocking Invoke with a 5 s timeout; nothing on any failure. The reply
    // to a GET CALL command that begins with "CALL " is also queued as a
    // notification.
    std::optional<QString> sendSkypeCommand(const QString &command) override;

    // For tests: the NAME timeout (default 10 minutes).
    void setAttachTimeout(int milliseconds) { m_attachTimeoutMs = milliseconds; }
    // False when /com/Skype/Client could not be exported.
    bool isExported() const { return m_exported; }

    // Used by the exported object: whether sender (a unique bus name) is the
    // current owner of com.Skype.API, and a line that passed that check.
    bool isSkypeSender(const QString &sender);
    void receiveNotification(const QString &line);

private:
    enum class Phase { Idle, Naming, Protocol, Attached };

    void startAttach();
    void finishAttach(std::uint32_t responseCode);
    void onNameReply(QDBusPendingCallWatcher *watcher, quint64 attempt);
    void onProtocolReply(QDBusPendingCallWatcher *watcher, quint64 attempt);
    void onOwnerChanged(const QString &service, const QString &oldOwner, const QString &newOwner);
    void takeFinishedAttachReply();
    void enqueue(const QString &line);
    void scheduleDelivery();
    void deliverPending();
    QString refreshOwner();

    QDBusConnection m_connection;
    SkypeApiDelegate *m_delegate = nullptr;
    SkypeClientObject *m_clientObject = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    QString m_owner;
    bool m_exported = false;
    bool m_connectWanted = false;
    Phase m_phase = Phase::Idle;
    // Bumped whenever an attach is abandoned, so that late replies are dropped.
    quint64 m_attempt = 0;
    int m_attachTimeoutMs = defaultAttachTimeoutMs;
    // The NAME or PROTOCOL call under way.
    QPointer<QDBusPendingCallWatcher> m_attachCall;
    std::deque<QString> m_pending;
    std::deque<QString> m_replies;
    bool m_deliveryScheduled = false;
    bool m_delivering = false;
};
