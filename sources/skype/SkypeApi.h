// SPDX-License-Identifier: MIT
#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>

class QObject;

// What the monitor needs of a Skype client framework: the operations below
// and the delegate callbacks, all delivered on the GUI thread's event loop.
// The D-Bus transport (SkypeDBusTransport) is the real one; tests use fakes.

class SkypeApiDelegate
{
public:
    virtual ~SkypeApiDelegate() = default;

    // The name under which the client asks Skype for access.
    virtual QString clientApplicationName() const = 0;
    // 1 attached, 0 refused or failed, 2 Skype not ready (nobody logged in).
    virtual void skypeAttachResponse(std::uint32_t responseCode) = 0;
    // One line of Skype's text protocol.
    virtual void skypeNotificationReceived(const QString &notification) = 0;
    virtual void skypeBecameAvailable(const QVariant &notification) = 0;
    virtual void skypeBecameUnavailable(const QVariant &notification) = 0;
};

class SkypeApi
{
public:
    virtual ~SkypeApi() = default;

    // From then on the framework calls delegate's operations; nullptr stops it.
    virtual void setSkypeDelegate(SkypeApiDelegate *delegate) = 0;
    virtual bool isSkypeRunning() = 0;
    virtual bool isSkypeAvailable() = 0;
    // Starts attaching; the outcome comes through skypeAttachResponse().
    virtual void connect() = 0;
    virtual void disconnect() = 0;
    // The reply line, or nothing. Waits for the reply.
    virtual std::optional<QString> sendSkypeCommand(const QString &command) = 0;
    // Sends command without waiting for its reply; the reply of a GET CALL
    // command still reaches the delegate as a notification.
    virtual void postSkypeCommand(const QString &command) { sendSkypeCommand(command); }
    // Sends command without waiting; onReply gets the reply line, or nothing
    // (no reply, an error, the command timeout), unless context is gone by
    // then. A real transport calls back from the event loop; this default,
    // for frameworks that answer at once, calls back before it returns.
    using CommandReply = std::function<void(const std::optional<QString> &reply)>;
    virtual void sendSkypeCommandAsync(const QString &command, QObject *context, CommandReply onReply)
    {
        Q_UNUSED(context);
        onReply(sendSkypeCommand(command));
    }
    // Asks Skype for a call's property (a GET CALL command) without waiting.
    // onAnswer gets the reply line, or nothing (no reply, an error, the
    // command timeout), in order with the notifications, unless context is
    // gone by then; the reply reaches the delegate only through onAnswer.
    // This default, for frameworks whose replies come as notifications,
    // posts the command and answers nothing at once.
    virtual void requestCallProperty(const QString &command, QObject *context, CommandReply onAnswer)
    {
        Q_UNUSED(context);
        postSkypeCommand(command);
        onAnswer(std::nullopt);
    }
    // isSkypeRunning(), then isSkypeAvailable(), both always asked, without
    // waiting: onAnswer gets the two outcomes, unless context is gone by
    // then. A real transport calls back from the event loop; this default
    // asks the blocking ones and calls back before it returns.
    using StateAnswer = std::function<void(bool running, bool available)>;
    virtual void askSkypeState(QObject *context, StateAnswer onAnswer)
    {
        Q_UNUSED(context);
        const bool running = isSkypeRunning();
        const bool available = isSkypeAvailable();
        onAnswer(running, available);
    }
    // At quit: hands the delegate the lines that have come in but are not yet
    // handled, until deadline; drops the rest and returns how many.
    virtual qsizetype handleReceivedLines(QDeadlineTimer deadline)
    {
        Q_UNUSED(deadline);
        return 0;
    }
};
