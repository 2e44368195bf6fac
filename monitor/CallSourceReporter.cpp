// SPDX-License-Identifier: MIT
#include "CallSourceReporter.h"

#include "AppController.h"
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
            onIncoming(source, id, number, name, device);
        });
    connect(source, &CallSource::answered, this, [this, source](const QString &id) { onAnswered(source, id); });
    connect(source, &CallSource::ended, this, [this, source](const QString &id) { onEnded(source, id); });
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

void CallSourceReporter::onIncoming(
    CallSource *source, const QString &id, const QString &number, const QString &name, const QString &device)
{
    Calls &calls = m_calls.try_emplace(source, maxOpenCalls).first->second;
    if (calls.contains(id))
        return;
    const QString identifier = KVE_NSStringAdditions::uuidString();
    if (source->reportsCallEnds()) {
        if (const auto evicted = calls.insert(id, OpenCall { identifier, std::nullopt })) {
            std::unique_ptr<BurstLog> &log = m_dropLogs[source];
            if (!log)
                log = std::make_unique<BurstLog>(source->sourceName() + u": %1 more calls dropped without an end"_s);
            log->happened([&]() -> QString {
                return source->sourceName() + u": more than "_s + QString::number(maxOpenCalls)
                    + u" calls open at once; call "_s + evicted->value.identifier + u" dropped without an end"_s;
            });
        }
    }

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
    if (call && !call->answeredAt)
        call->answeredAt = Clock::monotonicMs();
}

void CallSourceReporter::onEnded(CallSource *source, const QString &id)
{
    const auto calls = m_calls.find(source);
    if (calls == m_calls.end())
        return;
    const std::optional<OpenCall> ended = calls->second.take(id);
    if (!ended)
        return;
    if (ended->answeredAt) {
        m_controller.incomingCallEnded(
            ended->identifier, std::max<qint64>(0, Clock::monotonicMs() - *ended->answeredAt) / 1000);
    } else {
        m_controller.incomingCallMissed(ended->identifier);
    }
}

void CallSourceReporter::onStateChanged(CallSource *source, CallSource::State state)
{
    if (state == CallSource::State::Connected)
        return;
    const auto calls = m_calls.find(source);
    if (calls == m_calls.end() || calls->second.isEmpty())
        return;
    const qsizetype dropped = calls->second.size();
    calls->second.clear();
    logDropped(source, dropped);
}

void CallSourceReporter::onDropped(CallSource *source, const QStringList &ids)
{
    const auto calls = m_calls.find(source);
    if (calls == m_calls.end())
        return;
    qsizetype dropped = 0;
    for (const QString &id : ids)
        dropped += calls->second.remove(id) ? 1 : 0;
    if (dropped > 0)
        logDropped(source, dropped);
}

void CallSourceReporter::logDropped(const CallSource *source, qsizetype count)
{
    m_controller.log(UiText::fill(UiText::ui_(droppedKey), {source->sourceName(), QString::number(count)}));
}
