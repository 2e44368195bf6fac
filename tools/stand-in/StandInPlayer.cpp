// SPDX-License-Identifier: MIT
#include "StandInPlayer.h"

#include <QFile>

#include <ctime>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A long run of steps that finish at once (a flood of lines) lets the event
// loop serve the bus between every so many of them.
constexpr int stepsBeforeServing = 64;

} // namespace

StandInPlayer::StandInPlayer(const Names &names, const QList<StandInScenario> &scenarios, const Options &options,
                             QObject *parent)
    : QObject(parent)
    , m_names(names)
    , m_scenarios(scenarios)
    , m_options(options)
{
    if (options.scale >= 0)
        m_scale = options.scale;
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, [this] {
        m_now = m_pauseStop;
        timeReached();
        if (m_failed)
            return;
        if (m_now < m_pauseEnd)
            passTime();
        else
            next();
    });
    m_waitTimer.setSingleShot(true);
    connect(&m_waitTimer, &QTimer::timeout, this, [this] { fail(m_waitWhy); });
}

StandInPlayer::~StandInPlayer()
{
    if (m_stamps)
        std::fclose(m_stamps);
}

bool StandInPlayer::start()
{
    if (!m_options.stampFile.isEmpty()) {
        m_stamps = std::fopen(QFile::encodeName(m_options.stampFile).constData(), "w");
        if (!m_stamps) {
            std::fprintf(stderr, "%s: cannot write %s\n", qPrintable(m_names.program),
                         qPrintable(m_options.stampFile));
            return false;
        }
    }
    if (!appear())
        return false;
    m_present = true;
    // What the first scenario sets up before it first waits is there before
    // a client can ask for it: calls reach the stand-in through the event
    // loop, which has not run yet.
    while (m_scenarioIndex < m_scenarios.size() && m_stepIndex < m_scenarios.at(m_scenarioIndex).steps.size()) {
        const StandInStep &step = currentStep();
        if (step.kind < 0 && step.kind != StandInStep::Scale)
            break;
        if (!play(step))
            return true; // it waits, or failed: finished(1) is on its way
        ++m_stepIndex;
    }
    QTimer::singleShot(0, this, &StandInPlayer::runSteps);
    return true;
}

const StandInStep &StandInPlayer::currentStep() const
{
    return m_scenarios.at(m_scenarioIndex).steps.at(m_stepIndex);
}

void StandInPlayer::runSteps()
{
    for (int played = 0; !m_failed; ++played) {
        if (m_scenarioIndex >= m_scenarios.size()) {
            lastStepPlayed();
            return;
        }
        if (m_stepIndex >= m_scenarios.at(m_scenarioIndex).steps.size()) {
            ++m_scenarioIndex;
            m_stepIndex = 0;
            // A file's scale holds for the rest of that file.
            m_scale = m_options.scale >= 0 ? m_options.scale : 1;
            continue;
        }
        if (played == stepsBeforeServing) {
            QTimer::singleShot(0, this, &StandInPlayer::runSteps);
            return;
        }
        if (!play(currentStep()))
            return;
        ++m_stepIndex;
    }
}

void StandInPlayer::next()
{
    ++m_stepIndex;
    runSteps();
}

bool StandInPlayer::play(const StandInStep &step)
{
    switch (step.kind) {
    case StandInStep::Pause:
        m_pauseEnd = m_now + qint64(step.number);
        passTime();
        return false;
    case StandInStep::Scale:
        if (m_options.scale < 0)
            m_scale = step.number;
        return true;
    case StandInStep::Attach:
        if (isAttached())
            return true;
        if (!m_present) {
            fail(u"attach while "_s + m_names.service + u" is away"_s);
            return false;
        }
        return waitFor([this] { return isAttached(); }, m_names.attachTimedOut);
    case StandInStep::Start:
        if (m_present) {
            fail(m_names.service + u" is already there"_s);
            return false;
        }
        if (!appear()) {
            Q_EMIT finished(2);
            return false;
        }
        m_present = true;
        return true;
    case StandInStep::Quit:
        if (!m_present) {
            fail(m_names.service + u" is away"_s);
            return false;
        }
        disappear();
        m_present = false;
        return true;
    default:
        if (!m_present && needsService(step)) {
            fail(m_names.service + u" is away"_s);
            return false;
        }
        return runStep(step);
    }
}

// A pause stops at each moment the stand-in acts by itself on the way.
void StandInPlayer::passTime()
{
    m_pauseStop = qMin(nextMoment().value_or(m_pauseEnd), m_pauseEnd);
    m_stepTimer.start(qMax(0, scaled(double(m_pauseStop - m_now))));
}

void StandInPlayer::lastStepPlayed()
{
    if (!m_options.hold)
        Q_EMIT finished(0);
}

bool StandInPlayer::waitFor(
    const std::function<bool()> &condition, const QString &why, const std::function<bool()> &then)
{
    if (condition())
        return !then || then();
    m_waitCondition = condition;
    m_waitThen = then;
    m_waitWhy = why;
    m_waitTimer.start(m_options.waitTimeoutMs);
    return false;
}

void StandInPlayer::clientActed()
{
    if (!m_waitCondition || m_failed || !m_waitCondition())
        return;
    m_waitTimer.stop();
    m_waitCondition = nullptr;
    // After the answer that the client is reading, or that its command gets,
    // has gone.
    QTimer::singleShot(0, this, [this, then = std::exchange(m_waitThen, nullptr)] {
        if (!m_failed && (!then || then()))
            next();
    });
}

void StandInPlayer::stepDone()
{
    if (!m_failed)
        next();
}

void StandInPlayer::note(const QString &text)
{
    if (!m_options.quiet)
        std::printf("%s: %s\n", qPrintable(m_names.program), qPrintable(text));
    std::fflush(stdout);
}

void StandInPlayer::fail(const QString &why)
{
    if (m_failed)
        return;
    m_failed = true;
    m_stepTimer.stop();
    m_waitTimer.stop();
    m_waitCondition = nullptr;
    std::fprintf(stderr, "%s: %s:%d: %s\n", qPrintable(m_names.program),
        qPrintable(m_scenarios.at(m_scenarioIndex).fileName), currentStep().lineNumber, qPrintable(why));
    // Queued, so that a step failed before the event loop runs still ends it.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(1); }, Qt::QueuedConnection);
}

void StandInPlayer::stamp(const QString &text)
{
    if (!m_stamps)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(
        m_stamps, "%lld\t%s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, qPrintable(text));
    std::fflush(m_stamps);
}
