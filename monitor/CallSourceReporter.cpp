// SPDX-License-Identifier: MIT
#include "CallSourceReporter.h"

#include "AppController.h"
#include "CallJournal.h"
#include "Clock.h"
#include "KVE_NSStringAdditions.h"
#include "SystemLog.h"
#include "UiText.h"
#include "UnknownCaller.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString droppedKey = u"Open %@ calls dropped without an end: %ld."_s;

} // namespace

CallSourceReporter::CallSourceReporter(AppController &controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
{ }

void CallSourceReporter::addSource(CallSource *source)
{
    connect(source, &CallSource::incoming, this,
        [this, source](const QString &id, const QString &number, const QString &name, const QString &device) {
            onCall(source, CallModel::Direction::Incoming, id, number, name, device);
        });
    connect(source, &CallSource::outgoing, this,
        [this, source](const QString &id, const QString &number, const QString &name, const QString &device) {
            onCall(source, CallModel::Direction::Outgoing, id, number, name, device);
        });
    connect(source, &CallSource::answered, this, [this, source](const QString &id) { onAnswered(source, id); });
    connect(source, &CallSource::ended, this,
        [this, source](const QString &id, CallModel::Outcome outcome) { onEnded(source, id, outcome); });
    connect(source, &CallSource::dropped, this, [this, source](const QStringList &ids) { onDropped(source, ids); });
    connect(source, &CallSource::stateChanged, this,
        [this, source](CallSource::State state) { onStateChanged(source, state); });
    connect(source, &CallSource::message, this, [this](const QString &text) { m_controller.log(text); });
    connect(source, &QObject::destroyed, this, [this, source] { m_calls.erase(source); });
}

qsizetype CallSourceReporter::openCallCount() const
{
    qsizetype count = 0;
    for (const auto &[source, calls] : m_calls)
        count += calls.size();
    return count;
}

void CallSourceReporter::onCall(CallSource *source, CallModel::Direction direction, const QString &id,
    const QString &number, const QString &name, const QString &device)
{
    Calls &calls = m_calls.try_emplace(source, maxOpenCalls).first->second;
    if (calls.contains(id))
        return;
    const QString identifier = KVE_NSStringAdditions::uuidString();
    if (const auto evicted = calls.insert(id, OpenCall { identifier, direction, std::nullopt })) {
        SystemLog::write(source->sourceName() + u": more than "_s + QString::number(maxOpenCalls)
            + u" calls open at once; call "_s + evicted->value.identifier + u" dropped without an end"_s);
        endUnknown({ evicted->value.identifier });
    }

    // The journal has the call before anything can happen to it.
    CallEntry entry;
    entry.identifier = identifier;
    entry.source = source->sourceId();
    entry.device = device;
    entry.direction = direction;
    entry.number = number;
    entry.name = name;
    m_controller.callJournal().start(std::move(entry));
    if (direction == CallModel::Direction::Outgoing)
        return;

    const QString unknown = UnknownCaller::text();
    const QString shownNumber = number.isEmpty() ? unknown : number;
    const QString shownName = name.isEmpty() ? unknown : name;
    // Only a number is prepared: an address or the placeholder goes as it is.
    if (CallSource::isDialable(number))
        m_controller.incomingCallDetected(shownNumber, shownName, identifier, device);
    else
        m_controller.incomingCallDetectedAsIs(shownNumber, shownName, identifier, device);
    m_controller.log(UiText::fill(source->detectedFormat(), { shownNumber, shownName }));
}

void CallSourceReporter::onAnswered(CallSource *source, const QString &id)
{
    const auto calls = m_calls.find(source);
    if (calls == m_calls.end())
        return;
    OpenCall *call = calls->second.find(id);
    if (!call || call->answeredAt)
        return;
    call->answeredAt = Clock::monotonicMs();
    m_controller.callJournal().answer(call->identifier);
}

void CallSourceReporter::onEnded(CallSource *source, const QString &id, CallModel::Outcome outcome)
{
    const auto calls = m_calls.find(source);
    if (calls == m_calls.end())
        return;
    const std::optional<OpenCall> ended = calls->second.take(id);
    if (!ended)
        return;
    std::optional<qint64> duration;
    if (ended->answeredAt)
        duration = std::max<qint64>(0, Clock::monotonicMs() - *ended->answeredAt) / 1000;
    // Corvane first: the controller then knows, as the journal ends the
    // call, that no script of it is to come.
    if (ended->direction == CallModel::Direction::Incoming) {
        if (duration)
            m_controller.incomingCallEnded(ended->identifier, *duration);
        else if (outcome == CallModel::Outcome::Missed)
            m_controller.incomingCallMissed(ended->identifier);
    }
    m_controller.callJournal().end(ended->identifier, outcome, duration);
}

void CallSourceReporter::endUnknown(const QList<QString> &identifiers)
{
    for (const QString &identifier : identifiers)
        m_controller.callJournal().end(identifier, CallModel::Outcome::Unknown);
}

void CallSourceReporter::onStateChanged(CallSource *source, CallSource::State state)
{
    if (state == CallSource::State::Connected)
        return;
    const auto calls = m_calls.find(source);
    if (calls == m_calls.end() || calls->second.isEmpty())
        return;
    QList<QString> identifiers;
    for (const auto &call : calls->second)
        identifiers << call.value.identifier;
    calls->second.clear();
    endUnknown(identifiers);
    logDropped(source, identifiers.size());
}

void CallSourceReporter::onDropped(CallSource *source, const QStringList &ids)
{
    const auto calls = m_calls.find(source);
    if (calls == m_calls.end())
        return;
    QList<QString> identifiers;
    for (const QString &id : ids) {
        if (const std::optional<OpenCall> call = calls->second.take(id))
            identifiers << call->identifier;
    }
    endUnknown(identifiers);
    if (!identifiers.isEmpty())
        logDropped(source, identifiers.size());
}

void CallSourceReporter::logDropped(const CallSource *source, qsizetype count)
{
    m_controller.log(UiText::fill(UiText::ui_(droppedKey), {source->sourceName(), QString::number(count)}));
}
