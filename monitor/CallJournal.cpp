// SPDX-License-Identifier: MIT
#include "CallJournal.h"

#include "Clock.h"

CallJournal::CallJournal(QObject *parent)
    : QObject(parent)
{ }

void CallJournal::start(CallEntry entry)
{
    if (entry.identifier.isEmpty() || m_open.contains(entry.identifier))
        return;
    if (!entry.start.isValid())
        entry.start = Clock::currentDateTimeUtc();
    if (entry.direction == CallModel::Direction::Outgoing)
        entry.corvane = CallModel::CorvaneState::NotSent;
    const QString identifier = entry.identifier;
    if (auto evicted = m_open.insert(identifier, std::move(entry)))
        finish(evicted->value, CallModel::Outcome::Unknown, std::nullopt);
    Q_EMIT callStarted(*m_open.find(identifier));
}

void CallJournal::answer(const QString &identifier)
{
    CallEntry *call = m_open.find(identifier);
    if (!call || call->answered.isValid())
        return;
    call->answered = Clock::currentDateTimeUtc();
    Q_EMIT callAnswered(*call);
}

void CallJournal::end(const QString &identifier, CallModel::Outcome outcome, std::optional<qint64> serviceDuration)
{
    std::optional<CallEntry> call = m_open.take(identifier);
    if (call)
        finish(*call, outcome, serviceDuration);
}

void CallJournal::finish(CallEntry &call, CallModel::Outcome outcome, std::optional<qint64> serviceDuration)
{
    call.end = Clock::currentDateTimeUtc();
    call.outcome = outcome;
    if (serviceDuration)
        call.duration = std::max<qint64>(0, *serviceDuration);
    else if (call.answered.isValid())
        call.duration = std::max<qint64>(0, call.answered.secsTo(call.end));
    Q_EMIT callEnded(call);
}

void CallJournal::setPreparedNumber(const QString &identifier, const QString &preparedNumber)
{
    if (CallEntry *call = m_open.find(identifier); call && call->preparedNumber != preparedNumber) {
        call->preparedNumber = preparedNumber;
        Q_EMIT callChanged(*call);
    }
}

void CallJournal::setContactName(const QString &identifier, const QString &contactName)
{
    if (CallEntry *call = m_open.find(identifier); call && call->contactName != contactName) {
        call->contactName = contactName;
        Q_EMIT callChanged(*call);
    }
}

void CallJournal::setCorvaneState(const QString &identifier, CallModel::CorvaneState state, const QString &problem,
    bool detectionScriptFailed, bool endScriptFailed)
{
    if (CallEntry *call = m_open.find(identifier)) {
        call->corvane = state;
        call->corvaneProblem = problem;
        call->detectionScriptFailed = detectionScriptFailed;
        call->endScriptFailed = endScriptFailed;
    }
    Q_EMIT corvaneStateChanged(identifier, state, problem, detectionScriptFailed, endScriptFailed);
}
