// SPDX-License-Identifier: MIT
#include "ScriptRunner.h"

#include "SpawnedProcess.h"
#include "SystemLog.h"

#include <QDir>
#include <QMetaObject>
#include <QStandardPaths>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// After the kill at quit: how long the runners' ends may take to be reaped.
constexpr int reapGraceMs = 500;

// The runner's folders: PATH's absolute entries only. A relative entry (or an
// empty one, which means ".") would let whatever folder the monitor was
// started in supply the program that receives every caller's details.
QStringList searchPaths()
{
    QStringList paths;
    const QString path = qEnvironmentVariable("PATH");
    for (const QString &entry : path.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(entry))
            paths.append(entry);
    }
    return paths;
}

// The first line of a runner's standard error as the user reads it: UTF-8,
// without a carriage return, cut to maxDetailLength without splitting a
// surrogate pair.
QString errorDetail(const QByteArray &line)
{
    QString text = QString::fromUtf8(line);
    while (text.endsWith(u'\r'))
        text.chop(1);
    if (text.size() > ScriptResult::maxDetailLength) {
        qsizetype cut = ScriptResult::maxDetailLength;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

ScriptResult resultOf(const SpawnedProcess &process, bool timedOut, bool endedAtQuit)
{
    using Status = ScriptResult::Status;
    if (endedAtQuit)
        return { Status::Dropped, 0, {} };
    if (timedOut)
        return { Status::TimedOut, 0, {} };
    if (process.termSignal() != 0)
        return { Status::Killed, process.termSignal(), {} };
    if (process.exitStatus() != 0)
        return { Status::Exited, process.exitStatus(), errorDetail(process.errorFirstLine()) };
    return {};
}

QString findRunner()
{
    const QStringList paths = searchPaths();
    // findExecutable() falls back to PATH itself when given no folders.
    if (paths.isEmpty())
        return QString();
    return QStandardPaths::findExecutable(QString::fromUtf16(ScriptRunner::runnerName), paths);
}

} // namespace

ScriptRunner::ScriptRunner(QObject *parent)
    : QObject(parent)
{
}

ScriptRunner::~ScriptRunner()
{
    // Nothing of ours outlives us: each runner, a child object, is ended with
    // its group and reaped as it is destroyed.
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it)
        it.key()->disconnect(this);
}

void ScriptRunner::run(const QString &identifier, const QString &source, ScriptResultHandler onResult)
{
    if (m_phase == Phase::Ending || m_phase == Phase::Done) {
        SystemLog::write(u"script runner: quit came first; the script for call %1 was not run"_s.arg(identifier));
        if (onResult) {
            QMetaObject::invokeMethod(
                this,
                [onResult] {
                    onResult({ ScriptResult::Status::Dropped, 0, {} });
                },
                Qt::QueuedConnection);
        }
        return;
    }
    Call &call = m_calls[identifier];
    call.scripts.push_back({ m_nextOrder++, source, std::move(onResult) });
    ++m_waitingCount;
    if (call.scripts.size() == 1 && !call.running)
        markReady(identifier);
    startWaiting();
}

void ScriptRunner::markReady(const QString &identifier)
{
    const auto found = m_calls.constFind(identifier);
    if (found != m_calls.cend() && !found->running && !found->scripts.empty())
        m_ready.emplace(found->scripts.front().order, identifier);
}

void ScriptRunner::startWaiting()
{
    while (m_running.size() < maxRunning && !m_ready.empty()) {
        const QString identifier = m_ready.begin()->second;
        m_ready.erase(m_ready.begin());
        Call &call = m_calls[identifier];
        const QString source = std::move(call.scripts.front().source);
        ScriptResultHandler onResult = std::move(call.scripts.front().onResult);
        call.scripts.pop_front();
        --m_waitingCount;
        call.running = true;
        start(identifier, source, std::move(onResult));
    }
}

void ScriptRunner::endUnrun(const QString &identifier, ScriptResultHandler onResult, ScriptResult result)
{
    // From the event loop, as for a script that ran: the caller handing
    // over scripts is never called back in the middle.
    ++m_unrunCount;
    QMetaObject::invokeMethod(
        this,
        [this, identifier, onResult = std::move(onResult), result = std::move(result)] {
            --m_unrunCount;
            if (onResult)
                onResult(result);
            callEnded(identifier);
        },
        Qt::QueuedConnection);
}

void ScriptRunner::start(const QString &identifier, const QString &source, ScriptResultHandler onResult)
{
    const QString program = findRunner();
    if (program.isEmpty()) {
        SystemLog::write(u"script runner: no %1 on PATH; the script was not run"_s.arg(QString::fromUtf16(runnerName)));
        endUnrun(identifier, std::move(onResult), { ScriptResult::Status::RunnerMissing, 0, {} });
        return;
    }

    auto *process = new SpawnedProcess(this);
    auto *timer = new QTimer(process);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, process] {
        const auto found = m_running.find(process);
        if (found == m_running.end())
            return;
        found->timedOut = true;
        process->killGroup();
    });
    connect(process, &SpawnedProcess::finished, this, [this, process] { finish(process); });
    // The program is executed directly, never through a shell, and the script
    // travels on standard input, so nothing in it reaches a command line.
    // It runs in a process group of its own, so that the timeout and quit can
    // end everything it started.
    if (!process->start(program, source.toUtf8())) {
        SystemLog::write(u"script runner: %1 could not be started: %2"_s.arg(program, process->errorString()));
        const QString why = process->errorString();
        delete process;
        endUnrun(identifier, std::move(onResult), { ScriptResult::Status::NotStarted, 0, why });
        return;
    }
    m_running.insert(process, Running { identifier, timer, false, false, std::move(onResult) });
    timer->start(m_timeoutMs);
}

void ScriptRunner::finish(SpawnedProcess *process)
{
    const auto found = m_running.find(process);
    if (found == m_running.end())
        return;
    const Running ended = *found;
    m_running.erase(found);
    ended.timer->stop();
    process->disconnect(this);
    process->deleteLater();
    if (ended.timedOut) {
        SystemLog::write(u"script runner: %1 did not end within %2 ms and was killed (call %3)"_s
                             .arg(process->program())
                             .arg(m_timeoutMs)
                             .arg(ended.identifier));
    }
    if (ended.onResult)
        ended.onResult(resultOf(*process, ended.timedOut, ended.endedAtQuit));
    callEnded(ended.identifier);
}

void ScriptRunner::callEnded(const QString &identifier)
{
    const auto call = m_calls.find(identifier);
    if (call != m_calls.end()) {
        call->running = false;
        if (call->scripts.empty())
            m_calls.erase(call);
        else
            markReady(identifier);
    }
    startWaiting();
    Q_EMIT scriptEnded(identifier);
    if (isIdle())
        Q_EMIT idle();
    if ((m_phase == Phase::Closing && isIdle()) || (m_phase == Phase::Ending && m_running.isEmpty()))
        done();
}

void ScriptRunner::beginShutdown(int budgetMs)
{
    if (m_phase != Phase::Open)
        return;
    m_phase = Phase::Closing;
    if (isIdle()) {
        done();
        return;
    }
    m_shutdownTimer = new QTimer(this);
    m_shutdownTimer->setSingleShot(true);
    // The budget is part of quit's 6 s: not a coarse timer, which may fire late.
    m_shutdownTimer->setTimerType(Qt::PreciseTimer);
    connect(m_shutdownTimer, &QTimer::timeout, this, &ScriptRunner::endAll);
    m_shutdownTimer->start(budgetMs);
}

void ScriptRunner::endAll()
{
    m_phase = Phase::Ending;
    const auto dropped = [this](ScriptResultHandler onResult) {
        if (onResult) {
            QMetaObject::invokeMethod(
                this,
                [onResult = std::move(onResult)] {
                    onResult({ ScriptResult::Status::Dropped, 0, {} });
                },
                Qt::QueuedConnection);
        }
    };
    // Each call's scripts are told in their order: the one running first.
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        SystemLog::write(u"script runner: quit came first; the script for call %1 was ended"_s.arg(it->identifier));
        it->endedAtQuit = true;
        dropped(std::exchange(it->onResult, {}));
        it.key()->killGroup();
    }
    for (auto call = m_calls.begin(); call != m_calls.end(); ++call) {
        for (Waiting &waiting : call->scripts) {
            SystemLog::write(u"script runner: quit came first; the script for call %1 was not run"_s.arg(call.key()));
            dropped(std::move(waiting.onResult));
        }
        call->scripts.clear();
    }
    m_ready.clear();
    m_waitingCount = 0;
    if (m_running.isEmpty()) {
        done();
        return;
    }
    // The killed runners are reaped through the event loop; should one not
    // be (a process stuck in the kernel), quit goes on all the same.
    QTimer::singleShot(reapGraceMs, this, &ScriptRunner::done);
}

void ScriptRunner::done()
{
    if (m_phase == Phase::Done)
        return;
    m_phase = Phase::Done;
    if (m_shutdownTimer) {
        m_shutdownTimer->stop();
        m_shutdownTimer->deleteLater();
        m_shutdownTimer = nullptr;
    }
    // Always from the event loop: beginShutdown() returns before anyone hears of it.
    QMetaObject::invokeMethod(this, &ScriptRunner::shutdownDone, Qt::QueuedConnection);
}
