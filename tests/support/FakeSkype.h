// SPDX-License-Identifier: MIT
#pragma once

#include "SkypeApi.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// A Skype client the test plays. It notes what the monitor asks of it,
// answers commands from a script, and tells the delegate what the test makes
// Skype say.
class FakeSkype : public SkypeApi
{
public:
    // events, when given, gets one line per operation, in order:
    // "setSkypeDelegate" (or "setSkypeDelegate(null)"), "isSkypeRunning",
    // "isSkypeAvailable", "connect", "disconnect", "send <command>" (sent or
    // posted) and "sent <command>" (held back while deferReplies is on).
    explicit FakeSkype(QStringList *events = nullptr);

    void setSkypeDelegate(SkypeApiDelegate *delegate) override;
    bool isSkypeRunning() override;
    // A Skype that does not run is not available either.
    bool isSkypeAvailable() override;
    void connect() override;
    void disconnect() override;
    std::optional<QString> sendSkypeCommand(const QString &command) override;
    // As the D-Bus transport does: the reply comes later, as a notification
    // (held until deliverNotifications()).
    void postSkypeCommand(const QString &command) override;
    void sendSkypeCommandAsync(const QString &command, QObject *context, CommandReply onReply) override;
    // Posted and answered nothing at once, as the default does, unless
    // holdPropertyAnswers keeps the answers for the test (propertyRequests).
    void requestCallProperty(const QString &command, QObject *context, CommandReply onAnswer) override;
    // At once, unless deferState holds the answer back (in stateAnswers).
    void askSkypeState(QObject *context, StateAnswer onAnswer) override;

    // What Skype tells the delegate.
    void respondToAttach(std::uint32_t responseCode);
    void becomeUnavailable();
    // Hands the delegate the replies to posted commands, oldest first.
    void deliverNotifications();

    bool running = true;
    bool available = true;

    // The scripted replies: answer, when set, gives the reply to every
    // command; else replies holds it by command, and otherReply is the reply
    // to any other command (none: Skype says nothing).
    std::function<std::optional<QString>(const QString &command)> answer;
    QHash<QString, QString> replies;
    std::optional<QString> otherReply;

    // A Skype that answers console commands later: their callbacks wait here.
    bool deferReplies = false;
    std::vector<CommandReply> deferred;
    // A Skype that answers property requests when the test says: each
    // command with its answer.
    bool holdPropertyAnswers = false;
    std::vector<std::pair<QString, CommandReply>> propertyRequests;
    // A Skype slow to say whether it runs: the start request's answer waits here.
    bool deferState = false;
    std::vector<StateAnswer> stateAnswers;

    // "connect", "disconnect" and each command (sent, posted or held back),
    // in order.
    QStringList calls;
    SkypeApiDelegate *delegate = nullptr;

private:
    std::optional<QString> replyTo(const QString &command) const;
    void note(const QString &event);

    QStringList *m_events;
    std::deque<QString> m_notifications;
};
