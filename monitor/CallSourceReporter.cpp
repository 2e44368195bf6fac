// SPDX-License-Identifier: MIT
#include "CallSourceReporter.h"

#include "AppController.h"
#include "Clock.h"
#include "KVE_NSStringAdditions.h"
#include "SystemLog.h"
#include "UiText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString unknownKey = u"Unknown"_s;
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
            onIncoming(source, id, number, name, device);
        });
    connect(source, &CallSource::answered, this, [this, source](const QString &id) { onAnswered(source, id); });
    connect(source, &CallSource::ended, this, [this, source](const QString &id) { onEnded(source, id); });
    connect(source, &CallSource::dropped, this, [this, source](const QStringList &ids) { onDropped(source, ids); });
    connect(source, &CallSource::stateChanged, this,
        [this, source](CallSource::State state) { onStateChanged(source, state); });
    connect(source, &CallSource::message, this, [this](const QString &text) { m_controller.log(text); });
    connect(source, &QObject::destroyed, this, [this, source] { m_calls.remove(source); });
}

qsizetype CallSourceReporter::openCallCount() const
{
    qsizetype count = 0;
    for (const Calls &calls : m_calls)
        count += calls.size();
    return count;
}

void CallSourceReporter::onIncoming(
    CallSource *source, const QString &id, const QString &number, const QString &name, const QString &device)
{
    Calls &calls = m_calls[source];
    if (calls.contains(id))
        return;
    if (calls.size() >= maxOpenCalls) {
        const auto oldest = std::min_element(
            calls.cbegin(), calls.cend(), [](const OpenCall &a, const OpenCall &b) { return a.order < b.order; });
        SystemLog::write(source->sourceName() + u": more than "_s + QString::number(maxOpenCalls)
            + u" calls open at once; call "_s + oldest->identifier + u" dropped without an end"_s);
        calls.erase(oldest);
    }
    const QString identifier = KVE_NSStringAdditions::uuidString();
    if (source->reportsCallEnds())
        calls.insert(id, OpenCall{identifier, std::nullopt, m_nextOrder++});

    const QString unknown = UiText::ui_(unknownKey);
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
    const auto call = calls->find(id);
    if (call != calls->end() && !call->answeredAt)
        call->answeredAt = Clock::monotonicMs();
}

void CallSourceReporter::onEnded(CallSource *source, const QString &id)
{
    const auto calls = m_calls.find(source);
    if (calls == m_calls.end())
        return;
    const auto call = calls->find(id);
    if (call == calls->end())
        return;
    const OpenCall ended = *call;
    calls->erase(call);
    if (ended.answeredAt)
        m_controller.incomingCallEnded(
            ended.identifier, std::max<qint64>(0, Clock::monotonicMs() - *ended.answeredAt) / 1000);
    else
        m_controller.incomingCallMissed(ended.identifier);
}

void CallSourceReporter::onStateChanged(CallSource *source, CallSource::State state)
{
    if (state == CallSource::State::Connected)
        return;
    const auto calls = m_calls.find(source);
    if (calls == m_calls.end() || calls->isEmpty())
        return;
    const qsizetype dropped = calls->size();
    calls->clear();
    logDropped(source, dropped);
}

void CallSourceReporter::onDropped(CallSource *source, const QStringList &ids)
{
    const auto calls = m_calls.find(source);
    if (calls == m_calls.end())
        return;
    qsizetype dropped = 0;
    for (const QString &id : ids)
        dropped += calls->remove(id) ? 1 : 0;
    if (dropped > 0)
        logDropped(source, dropped);
}

void CallSourceReporter::logDropped(const CallSource *source, qsizetype count)
{
    m_controller.log(UiText::fill(UiText::ui_(droppedKey), {source->sourceName(), QString::number(count)}));
}
