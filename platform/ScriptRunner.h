// SPDX-License-Identifier: MIT
#pragma once

#include "ScriptResult.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <deque>
#include <map>

class QTimer;
class SpawnedProcess;

// Runs scripts with `osascript` found in PATH's absolute folders, never waiting
// on the thread it lives on (the GUI thread): each runner is started without a
// shell, in a process group of its own, with the script on its standard input.
// Its output is ignored; what became of the script (its exit status, the first
// line of its standard error, a signal, the timeout, quit) goes to the
// handler handed over with it.
//
// Each script comes with the identifier of the call it is about. The scripts
// of one call run in the order handed over, each only once the one before has
// ended (an end script never overtakes its detection script); scripts of
// different calls run side by side, at most maxRunning runners at once, the
// others waiting in the order handed over. A runner still going after the
// timeout (120 s) is ended with its whole process group, so that nothing it
// started is left behind.
//
// System-log entries, one each: a runner that is missing or cannot be started
// (the script is not run), a runner ended at the timeout, and at quit every
// script that did not run to its end, with its call's identifier.
class ScriptRunner : public QObject
{
    Q_OBJECT
public:
    static constexpr int timeoutMs = 120'000;
    static constexpr int maxRunning = 8;
    // What quit grants the running and waiting scripts, together.
    static constexpr int shutdownBudgetMs = 5'000;
    static constexpr char16_t runnerName[] = u"osascript";

    explicit ScriptRunner(QObject *parent = nullptr);
    // Ends every runner still going, with its group; drops what waits.
    ~ScriptRunner() override;

    // Hands over a script of the call identifier; returns at once. onResult,
    // when set, hears once what became of it, always from the event loop
    // (never from inside run()), before scriptEnded().
    void run(const QString &identifier, const QString &source, ScriptResultHandler onResult = {});
    // Another limit per runner, in milliseconds (for tests).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    int runningCount() const { return int(m_running.size()); }
    qsizetype waitingCount() const { return m_waitingCount; }
    // Nothing runs or waits, and every result has been handed on.
    bool isIdle() const { return m_running.isEmpty() && m_waitingCount == 0 && m_unrunCount == 0; }

    // For quit: the scripts running and waiting get budgetMs together; then
    // every runner still going is ended with its group and the waiting ones
    // are dropped, each leaving one system-log entry. shutdownDone() follows
    // (from the event loop) once no runner of ours is left. Scripts handed
    // over after the budget are dropped the same way.
    void beginShutdown(int budgetMs = shutdownBudgetMs);
    bool isShutdownDone() const { return m_phase == Phase::Done; }

Q_SIGNALS:
    // A script's runner has ended, or the script could not be run.
    void scriptEnded(const QString &identifier);
    // Nothing runs or waits any more.
    void idle();
    // The shutdown begun is over.
    void shutdownDone();

private:
    // Open; Closing: quit's budget runs; Ending: the rest was ended, its
    // runners are being reaped; Done: shutdownDone() sent.
    enum class Phase { Open, Closing, Ending, Done };
    struct Waiting
    {
        quint64 order;
        QString source;
        ScriptResultHandler onResult;
    };
    struct Call
    {
        std::deque<Waiting> scripts;
        bool running = false;
    };
    struct Running
    {
        QString identifier;
        QTimer *timer = nullptr;
        bool timedOut = false;
        bool endedAtQuit = false;
        ScriptResultHandler onResult;
    };

    void startWaiting();
    void start(const QString &identifier, const QString &source, ScriptResultHandler onResult);
    // Hands result to onResult from the event loop, then ends the call's
    // script as callEnded() does.
    void endUnrun(const QString &identifier, ScriptResultHandler onResult, ScriptResult result);
    void finish(SpawnedProcess *process);
    void callEnded(const QString &identifier);
    void markReady(const QString &identifier);
    void endAll();
    void done();

    int m_timeoutMs = timeoutMs;
    quint64 m_nextOrder = 0;
    qsizetype m_waitingCount = 0;
    // Scripts that could not run, whose result is on its way.
    qsizetype m_unrunCount = 0;
    QHash<QString, Call> m_calls;
    // The calls whose next script may start, by that script's place in line.
    std::map<quint64, QString> m_ready;
    QHash<SpawnedProcess *, Running> m_running;
    Phase m_phase = Phase::Open;
    QTimer *m_shutdownTimer = nullptr;
};
