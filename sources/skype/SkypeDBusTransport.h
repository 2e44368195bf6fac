// SPDX-License-Identifier: MIT
#pragma once

#include "SkypeApi.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <deque>

class QDBusPendingCallWatcher;
class QThread;
class SkypeClientObject;

// Skype's client framework over the Skype Desktop API on D-Bus. Skype owns
// com.Skype.API and serves Invoke(s)->s at /com/Skype; this transport exports
// /com/Skype/Client with Notify(s) on the same connection, and takes Notify
// only from the current owner of com.Skype.API. Notify calls are taken, and
// their senders checked, in a thread of its own (SkypeClientObject), so that
// refusing a flood of spoofed calls costs the GUI thread nothing.
//
// Everything reaches the delegate on the thread of the transport (the GUI
// thread), through the event loop: notification lines in the order they came,
// after the handling in progress has returned, a long run of them in slices so
// that the window stays served. Nothing the monitor does waits for Skype but
// the blocking calls it asks for (sendSkypeCommand(), isSkypeRunning(),
// isSkypeAvailable()); a start request asks through askSkypeState().
class SkypeDBusTransport : public QObject, public SkypeApi
{
    Q_OBJECT
public:
    // NAME waits for the user to answer Skype's prompt: a long timeout.
    static constexpr int defaultAttachTimeoutMs = 10 * 60 * 1000;
    static constexpr int commandTimeoutMs = 5000;
    static constexpr int pingTimeoutMs = 2000;
    // How long after com.Skype.API changed owner a Notify from an unknown
    // sender makes the transport ask the bus, rather than refuse at once: the
    // change may not have reached us yet.
    static constexpr int ownerChangeGraceMs = 5000;
    // Notify calls from unknown senders held while the bus is asked.
    static constexpr int maxHeldNotifies = 64;
    // Property requests out at once; the rest wait in order, so that a flood
    // of rings never piles up calls on the bus (each costs the event loop a
    // timer while it is out).
    static constexpr int maxPropertyRequests = 64;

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
    // A blocking Invoke with the command timeout; nothing on any failure.
    std::optional<QString> sendSkypeCommand(const QString &command) override;
    // An asynchronous Invoke with the command timeout.
    void postSkypeCommand(const QString &command) override;
    void sendSkypeCommandAsync(const QString &command, QObject *context, CommandReply onReply) override;
    // At most maxPropertyRequests out at once, the others sent in order as
    // replies come; one that waited longer than the command timeout before
    // its turn is answered nothing, as a timeout would be.
    void requestCallProperty(const QString &command, QObject *context, CommandReply onAnswer) override;
    // GetNameOwner, then PING (2 s at most), each asynchronously.
    void askSkypeState(QObject *context, StateAnswer onAnswer) override;
    // Whatever way a GET CALL command is sent, a reply that begins with
    // "CALL " is also handed on as a notification, in the order replies come.

    // Lines of Notify calls that have reached this process, and replies
    // already in; those the deadline leaves are dropped and counted. What the
    // handling of a line queues (log entries) is flushed within the deadline.
    qsizetype handleReceivedLines(QDeadlineTimer deadline) override;

    // For tests: the NAME timeout (default 10 minutes), the command timeout.
    void setAttachTimeout(int milliseconds) { m_attachTimeoutMs = milliseconds; }
    void setCommandTimeout(int milliseconds) { m_commandTimeoutMs = milliseconds; }
    // False when /com/Skype/Client could not be exported.
    bool isExported() const { return m_exported; }
    // Commands sent without waiting whose reply has not come yet.
    int pendingCommandCount() const { return m_pendingCommands; }
    // Property requests out, and waiting for their turn.
    int propertyRequestsOut() const { return m_propertyRequestsOut; }
    qsizetype propertyRequestsWaiting() const { return qsizetype(m_propertyRequests.size()); }
    // How often the bus was asked for the owner of com.Skype.API because of a
    // Notify from an unknown sender.
    int ownerQueryCount() const { return m_ownerQueries; }
    // Notify calls taken (the sender was Skype) so far, from any thread.
    qint64 takenNotifyCount() const { return m_taken; }

    // Used by the exported object, through the event loop: a line that passed
    // the sender check, and a change of owner of com.Skype.API, in bus order.
    void receiveNotification(const QString &line);
    void ownerChanged(const QString &service, const QString &oldOwner, const QString &newOwner);

private:
    enum class Phase { Idle, Naming, Protocol, Attached };
    // What the intake passed on, in bus order: a line, a change of owner,
    // or the answer to a property request.
    struct Incoming
    {
        static Incoming lineOf(const QString &text) { return { text, false, {}, {}, {}, {}, {} }; }
        QString line;
        bool ownerChange = false;
        QString service, oldOwner, newOwner;
        CommandReply answer;
        std::optional<QString> reply;
        bool isLine() const { return !ownerChange && !answer; }
    };
    struct PropertyRequest
    {
        QString command;
        CommandReply answer;
        QElapsedTimer queued;
    };

    void startAttach();
    void finishAttach(std::uint32_t responseCode);
    void onNameReply(QDBusPendingCallWatcher *watcher, quint64 attempt);
    void onProtocolReply(QDBusPendingCallWatcher *watcher, quint64 attempt);
    void takeFinishedAttachReply();
    void handleOwnerChange(const Incoming &change);
    void invokeAsync(const QString &command, QObject *context, CommandReply onReply);
    void handOnGetReply(const QString &command, const std::optional<QString> &reply);
    void sendPropertyRequests();
    void answerInTurn(const CommandReply &answer, const std::optional<QString> &reply);
    // The guarded form of onReply: called only while context (when given) lives.
    static CommandReply guarded(QObject *context, CommandReply onReply);
    void enqueue(Incoming incoming);
    void scheduleDelivery();
    void deliverPending();
    // Hands on lines until until, at most maxLines; how many were handed on.
    qsizetype deliver(QDeadlineTimer until, qsizetype maxLines = -1);
    // A cycle of a backlog took cycleNs for lines lines, with what they queued.
    void adaptSlice(qint64 cycleNs, qsizetype lines);

    QDBusConnection m_connection;
    SkypeApiDelegate *m_delegate = nullptr;
    // Notify calls are taken in a thread of their own (SkypeClientObject).
    QThread *m_intake = nullptr;
    SkypeClientObject *m_clientObject = nullptr;
    std::atomic<int> m_ownerQueries{0};
    std::atomic<qint64> m_taken{0};
    bool m_exported = false;
    bool m_connectWanted = false;
    Phase m_phase = Phase::Idle;
    // Bumped whenever an attach is abandoned, so that late replies are dropped.
    quint64 m_attempt = 0;
    int m_attachTimeoutMs = defaultAttachTimeoutMs;
    int m_commandTimeoutMs = commandTimeoutMs;
    // The NAME or PROTOCOL call under way.
    QPointer<QDBusPendingCallWatcher> m_attachCall;
    int m_pendingCommands = 0;
    std::deque<PropertyRequest> m_propertyRequests;
    int m_propertyRequestsOut = 0;

    std::deque<Incoming> m_pending;
    bool m_deliveryScheduled = false;
    bool m_delivering = false;
    // At quit, while what has come in is gathered: no delivery in slices.
    bool m_gathering = false;
    // In a backlog, the lines of a slice and what their handling queues (the
    // log view's entries, far dearer than reading the lines) make one cycle of
    // the event loop: the lines per slice follow the cost seen, so that each
    // cycle stays short and the window, the console and a quit are served.
    qsizetype m_sliceLines = 64;
    qsizetype m_lastSliceLines = 0;
    QElapsedTimer m_cycle;
};
