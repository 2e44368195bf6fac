// SPDX-License-Identifier: MIT
// Fixtures of the call-source tests: a source played by the test, a
// controller that records what it logs and runs.
#pragma once

#include "AppController.h"
#include "CallSource.h"

#include <QSet>
#include <QStringList>

#include <optional>

namespace CallSourceFixtures {

using namespace Qt::StringLiterals;

// A call source whose service the test plays; start() and stop() are noted
// in events (when given).
class FakeCallSource : public CallSource
{
public:
    explicit FakeCallSource(QStringList *events = nullptr, const QString &name = u"SIP"_s)
        : m_events(events)
        , m_name(name)
    { }

    QString sourceName() const override { return m_name; }
    QString detectedFormat() const override { return m_name + u" detected incoming call from \"%@\" (\"%@\")."_s; }
    void start() override
    {
        note(u"start "_s + m_name);
        if (isStarted())
            return;
        if (!refusal.isEmpty()) {
            Q_EMIT message(refusal);
            setState(State::Disconnected, refusal);
            return;
        }
        setState(State::Waiting);
    }
    void stop() override
    {
        note(u"stop "_s + m_name);
        setState(State::Disconnected);
    }

    void connectService() { setState(State::Connected); }
    void loseService() { setState(State::Waiting); }
    void ring(const QString &id, const QString &number = u"+15555550100"_s, const QString &name = u"Ann Lee"_s)
    {
        Q_EMIT incoming(id, number, name, m_name);
    }
    void dial(const QString &id, const QString &number = u"+15555550100"_s, const QString &name = u"Ann Lee"_s)
    {
        Q_EMIT outgoing(id, number, name, m_name);
    }
    void answer(const QString &id)
    {
        m_answered.insert(id);
        Q_EMIT answered(id);
    }
    // Answered or missed, as the source's own table would say it.
    void end(const QString &id, std::optional<CallModel::Outcome> outcome = std::nullopt)
    {
        Q_EMIT ended(
            id, outcome.value_or(m_answered.contains(id) ? CallModel::Outcome::Answered : CallModel::Outcome::Missed));
    }
    void drop(const QStringList &ids) { Q_EMIT dropped(ids); }
    void say(const QString &text) { Q_EMIT message(text); }

    // Non-empty: start() cannot work and says this.
    QString refusal;

private:
    void note(const QString &event)
    {
        if (m_events)
            *m_events << event;
    }
    QStringList *m_events;
    QString m_name;
    QSet<QString> m_answered;
};

// Notes each log line, and each script the controller would run.
class RecordingController : public AppController
{
public:
    explicit RecordingController(QStringList *events)
        : m_events(events)
    {
        setScriptHandler([this](const QString &identifier, const QString &source, ScriptResultHandler done) {
            scripts << source;
            scriptCalls << identifier;
            results << std::move(done);
        });
    }
    void log(const QString &text) override
    {
        *m_events << u"log "_s + text;
        AppController::log(text);
    }
    void logError(const QString &text) override
    {
        *m_events << u"error "_s + text;
        AppController::logError(text);
    }

    QStringList scripts;
    QStringList scriptCalls;
    // Where to say what became of each script, in the order handed over.
    QList<ScriptResultHandler> results;

private:
    QStringList *m_events;
};

} // namespace CallSourceFixtures
