// SPDX-License-Identifier: MIT
// The call sources beyond Skype: started and stopped beside it.
#include "AppController.h"

#include "CallSource.h"
#include "CallSourceReporter.h"
#include "KVE_UserDefaults.h"
#include "SkypeSettings.h"

#include <algorithm>

// Keeps a list of call sources beside Skype and starts, stops and queries them as a group.
// addCallSource() files a source under the settings key that enables it, with an optional
// configure step, hands it to a reporter made on first use, and passes its state changes on under
// that key. startCallSources() reads the keys afresh and runs configure before start. The walks
// over the list test the source pointer first, so an entry with a null source is passed over.
void AppController::addCallSource(CallSource *source, const QString &enabledKey, std::function<void()> configure)
{
    if (!m_callSourceReporter)
        m_callSourceReporter = new CallSourceReporter(*this, this);
    m_callSourceReporter->addSource(source);
    m_callSources.push_back({ source, enabledKey, std::move(configure) });
    connect(source, &CallSource::stateChanged, this, &AppController::updateConnected);
    connect(
        source, &CallSource::stateChanged, this, [this, enabledKey](CallSource::State state, const QString &reason) {
            Q_EMIT callSourceStateChanged(enabledKey, state, reason);
        });
}

CallSource::State AppController::callSourceState(const QString &enabledKey, QString *reason) const
{
    // Cleared before the search, so a caller's old text does not survive when the key is Skype's
    // or matches no entry.
    if (reason)
        reason->clear();
    if (enabledKey == QString::fromUtf16(SkypeSettings::enabledKey))
        return m_skypeState;
    for (const CallSourceEntry &entry : m_callSources) {
        if (entry.enabledKey == enabledKey && entry.source) {
            if (reason)
                *reason = entry.source->stateReason();
            return entry.source->state();
        }
    }
    return CallSource::State::Disconnected;
}

bool AppController::startCallSources()
{
    bool started = false;
    for (const CallSourceEntry &entry : m_callSources) {
        if (!entry.source || !KVE_UserDefaults::readBoolDefault(entry.enabledKey))
            continue;
        if (entry.configure)
            entry.configure();
        // A source that cannot work (a bad address) says why and stays stopped.
        entry.source->start();
        // One started source is enough for true; a later one that stays stopped does not undo it.
        started = entry.source->isStarted() || started;
    }
    return started;
}

void AppController::stopCallSources()
{
    for (const CallSourceEntry &entry : m_callSources) {
        // Goes by what is running, not by the setting: a source whose key was switched off since
        // the start is still stopped.
        if (entry.source && entry.source->isStarted())
            entry.source->stop();
    }
}

bool AppController::anyCallSourceStarted() const
{
    return std::any_of(m_callSources.begin(), m_callSources.end(),
        [](const CallSourceEntry &entry) { return entry.source && entry.source->isStarted(); });
}

bool AppController::anyCallSourceConnected() const
{
    return std::any_of(m_callSources.begin(), m_callSources.end(), [](const CallSourceEntry &entry) {
        return entry.source && entry.source->state() == CallSource::State::Connected;
    });
}

bool AppController::anyCallSourceEnabled() const
{
    // Asks the settings alone, so a source that is enabled but not started counts too.
    return std::any_of(m_callSources.begin(), m_callSources.end(), [](const CallSourceEntry &entry) {
        return entry.source && KVE_UserDefaults::readBoolDefault(entry.enabledKey);
    });
}
