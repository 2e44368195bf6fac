// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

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
    // The reply line, or nothing.
    virtual std::optional<QString> sendSkypeCommand(const QString &command) = 0;
    // Sends command without waiting for its reply; the reply of a GET CALL
    // command still reaches the delegate as a notification.
    virtual void postSkypeCommand(const QString &command) { sendSkypeCommand(command); }
};
