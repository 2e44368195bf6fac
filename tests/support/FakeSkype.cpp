// SPDX-License-Identifier: MIT
#include "FakeSkype.h"

using namespace Qt::StringLiterals;

// Plays the client by recording what is asked of it and answering from the script fields the test
// sets. Operations go to the optional events list through note(), and commands also to calls.
// Replies to posted commands queue in m_notifications until deliverNotifications() passes them to
// the delegate. The events list is not owned and must outlive this object.
FakeSkype::FakeSkype(QStringList *events)
    : m_events(events)
{ }

void FakeSkype::setSkypeDelegate(SkypeApiDelegate *delegate)
{
    this->delegate = delegate;
    note(delegate ? u"setSkypeDelegate"_s : u"setSkypeDelegate(null)"_s);
}

bool FakeSkype::isSkypeRunning()
{
    note(u"isSkypeRunning"_s);
    return running;
}

bool FakeSkype::isSkypeAvailable()
{
    note(u"isSkypeAvailable"_s);
    return running && available;
}

void FakeSkype::connect()
{
    note(u"connect"_s);
    calls << u"connect"_s;
}

void FakeSkype::disconnect()
{
    note(u"disconnect"_s);
    calls << u"disconnect"_s;
}

std::optional<QString> FakeSkype::sendSkypeCommand(const QString &command)
{
    note(u"send "_s + command);
    calls << command;
    return replyTo(command);
}

void FakeSkype::postSkypeCommand(const QString &command)
{
    // The reply is looked up now, not at delivery, so later changes to the script do not alter it.
    // Without a reply nothing is queued.
    if (const std::optional<QString> reply = sendSkypeCommand(command))
        m_notifications.push_back(*reply);
}

void FakeSkype::sendSkypeCommandAsync(const QString &command, QObject *context, CommandReply onReply)
{
    if (!deferReplies) {
        SkypeApi::sendSkypeCommandAsync(command, context, std::move(onReply));
        return;
    }
    note(u"sent "_s + command);
    calls << command;
    // The context is not kept: whatever the callback uses must still exist when the test runs it.
    deferred.push_back(std::move(onReply));
}

void FakeSkype::requestCallProperty(const QString &command, QObject *context, CommandReply onAnswer)
{
    if (!holdPropertyAnswers) {
        SkypeApi::requestCallProperty(command, context, std::move(onAnswer));
        return;
    }
    note(u"send "_s + command);
    calls << command;
    propertyRequests.emplace_back(command, std::move(onAnswer));
}

void FakeSkype::askSkypeState(QObject *context, StateAnswer onAnswer)
{
    if (!deferState) {
        SkypeApi::askSkypeState(context, std::move(onAnswer));
        return;
    }
    stateAnswers.push_back(std::move(onAnswer));
}

void FakeSkype::respondToAttach(std::uint32_t responseCode)
{
    if (delegate)
        delegate->skypeAttachResponse(responseCode);
}

void FakeSkype::becomeUnavailable()
{
    if (delegate)
        delegate->skypeBecameUnavailable({});
}

void FakeSkype::deliverNotifications()
{
    // A delegate may post again while it reads.
    while (delegate && !m_notifications.empty()) {
        // Copied and removed before the call, as the delegate may add to the queue; the loop
        // delivers those lines too.
        const QString line = m_notifications.front();
        m_notifications.pop_front();
        delegate->skypeNotificationReceived(line);
    }
}

std::optional<QString> FakeSkype::replyTo(const QString &command) const
{
    // Once set, this decides alone: even when it gives no reply, replies and otherReply are not
    // consulted.
    if (answer)
        return answer(command);
    const auto reply = replies.constFind(command);
    return reply != replies.constEnd() ? std::optional<QString>(*reply) : otherReply;
}

void FakeSkype::note(const QString &event)
{
    if (m_events)
        *m_events << event;
}
