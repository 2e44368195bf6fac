// SPDX-License-Identifier: MIT
#include "StandInPlayer.h"

#include <QFile>

#include <ctime>

using namespace Qt::StringLiterals;

// Plays scenario steps in order and reports the result through finished. start makes the service
// appear and plays the opening steps at once; runSteps then goes on until play returns false,
// which means that a step has failed or must wait. A pause resumes through m_stepTimer and an
// attach through clientRead, and both reach runSteps with m_stepIndex already moved on. A failed
// step ends in finished(1), or finished(2) when a Start step cannot bring the service up.
StandInPlayer::StandInPlayer(const Names &names, const QList<StandInScenario> &scenarios, const Options &options,
                             QObject *parent)
    : QObject(parent)
    , m_names(names)
    , m_scenarios(scenarios)
    , m_options(options)
{
    // A negative scale means that none was given and leaves Scale steps free to set m_scale; a
    // given 0 counts and overrides them.
    if (options.scale >= 0)
        m_scale = options.scale;
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &StandInPlayer::runSteps);
    m_attachTimer.setSingleShot(true);
    connect(&m_attachTimer, &QTimer::timeout, this, [this] {
        m_waitingForAttach = false;
        // A waiting attach leaves m_stepIndex on its own step, so currentStep gives the message
        // the right line.
        fail(currentStep(), u"no client read "_s + m_names.attachRead + u" in time"_s);
    });
}

StandInPlayer::~StandInPlayer()
{
    if (m_stamps)
        std::fclose(m_stamps);
}

bool StandInPlayer::start()
{
    // Opened before appear, so a file that cannot be written stops the start before the service
    // shows up.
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
        // Stops at the first negative kind other than Scale and leaves it to runSteps.
        // m_scenarioIndex does not move in this loop, so a second scenario waits for the event
        // loop too.
        if (step.kind < 0 && step.kind != StandInStep::Scale)
            break;
        if (!play(step))
            return true; // failed: finished(1) is on its way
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
    while (m_scenarioIndex < m_scenarios.size()) {
        // This also passes over a scenario without steps. With scenarios of 2 and 0 steps, the
        // scenario and step indexes go from 0 and 2 to 1 and 0, then to 2 and 0, where the loop
        // ends.
        if (m_stepIndex >= m_scenarios.at(m_scenarioIndex).steps.size()) {
            ++m_scenarioIndex;
            m_stepIndex = 0;
            continue;
        }
        if (!play(currentStep()))
            return;
        ++m_stepIndex;
    }
    if (!m_options.hold)
        Q_EMIT finished(0);
}

bool StandInPlayer::play(const StandInStep &step)
{
    switch (step.kind) {
    case StandInStep::Pause:
        // Moved on before the wait, since runSteps begins with the current step and would
        // otherwise play the same pause again and again.
        ++m_stepIndex;
        m_stepTimer.start(scaled(step.number));
        return false;
    case StandInStep::Scale:
        if (m_options.scale < 0)
            m_scale = step.number;
        return true;
    case StandInStep::Attach:
        if (isAttached())
            return true;
        if (!m_present) {
            fail(step, u"attach while "_s + m_names.service + u" is away"_s);
            return false;
        }
        m_waitingForAttach = true;
        m_attachTimer.start(m_options.attachTimeoutMs);
        return false;
    case StandInStep::Start:
        if (m_present) {
            fail(step, m_names.service + u" is already there"_s);
            return false;
        }
        if (!appear()) {
            Q_EMIT finished(2);
            return false;
        }
        m_present = true;
        return true;
    default:
        if (!m_present) {
            fail(step, m_names.service + u" is away"_s);
            return false;
        }
        if (step.kind != StandInStep::Quit)
            return runStep(step);
        disappear();
        m_present = false;
        return true;
    }
}

void StandInPlayer::clientRead()
{
    if (!m_waitingForAttach || !isAttached())
        return;
    // Cleared at once, so a second read before the queued call runs cannot advance the step twice.
    m_waitingForAttach = false;
    m_attachTimer.stop();
    // After the answer that the client is reading has gone.
    QTimer::singleShot(0, this, [this] {
        ++m_stepIndex;
        runSteps();
    });
}

void StandInPlayer::note(const QString &text)
{
    if (!m_options.quiet)
        std::printf("%s: %s\n", qPrintable(m_names.program), qPrintable(text));
    std::fflush(stdout);
}

void StandInPlayer::fail(const StandInStep &step, const QString &why)
{
    std::fprintf(stderr, "%s: %s:%d: %s\n", qPrintable(m_names.program),
                 qPrintable(m_scenarios.at(m_scenarioIndex).fileName), step.lineNumber, qPrintable(why));
    // Keeps a pending pause from playing further steps after the failure.
    m_stepTimer.stop();
    // Queued, so that a step failed before the event loop runs still ends it.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(1); }, Qt::QueuedConnection);
}

void StandInPlayer::stamp(const QString &number)
{
    if (!m_stamps)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before the multiplication, so a 32-bit time_t cannot overflow: 12 s and 345 ns give
    // 12000000345.
    std::fprintf(m_stamps, "%lld\t%s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                 qPrintable(number));
    // Flushed for each line, so what is written so far survives a signal that ends the process
    // without running the destructor.
    std::fflush(m_stamps);
}
