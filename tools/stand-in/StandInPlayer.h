// SPDX-License-Identifier: MIT
#pragma once

#include "StandInScenario.h"

#include <QObject>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>

// What the stand-ins share: playing their scenarios step by step on the
// event loop, the steps every stand-in knows (pause, attach, quit, start,
// scale), waits for a client bounded by one timeout, the scenario clock,
// errors on standard error and the stamps for the benchmarks. A stand-in
// serves its objects, plays its own steps and writes its transcript.
class StandInPlayer : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString busAddress; // empty: the stand-in finds its bus itself
        double scale = -1; // < 0: as the scenarios say
        int waitTimeoutMs = 20000; // how long attach, or any other wait, may take
        bool hold = false; // keep serving after the last step
        bool quiet = false; // no transcript
        QString stampFile; // empty: no stamps
    };

    // The stand-in's texts: its program name ("modem-simulator"), the
    // service in messages ("ModemManager"), what an attach that timed out is
    // told ("no client read the modems and their calls in time").
    struct Names
    {
        QString program;
        QString service;
        QString attachTimedOut;
    };

    ~StandInPlayer() override;

    // Takes the service (appear()) and starts playing; false (with a
    // message) when it cannot.
    bool start();

Q_SIGNALS:
    // The last step was played (0), or one failed (1), or the service
    // could not come back (2).
    void finished(int exitCode);

protected:
    StandInPlayer(const Names &names, const QList<StandInScenario> &scenarios, const Options &options,
                  QObject *parent);

    // Owns the service on a new connection to the bus; false (with a
    // message) when it cannot. A quit leaves it (disappear()); a stand-in
    // leaves it itself when it is destroyed while present.
    virtual bool appear() = 0;
    virtual void disappear() = 0;
    // Whether a client has read what attach waits for.
    virtual bool isAttached() const = 0;
    // Plays one of the stand-in's own steps. True: done, the next one
    // follows. False: it waits (through waitFor(), or until stepDone()) or
    // it failed (after fail()).
    virtual bool runStep(const StandInStep &step) = 0;
    // Whether an own step needs the service there; one played while it is
    // away fails. A Skype that is not running can still be told how to
    // answer once it starts.
    virtual bool needsService(const StandInStep &) const { return true; }
    // The scenario time (ms) of the next moment the stand-in acts by itself
    // (Skype's DURATION lines): a pause stops there for timeReached().
    virtual std::optional<qint64> nextMoment() const { return std::nullopt; }
    virtual void timeReached() { }
    // After the last step: ends with finished(0) unless held.
    virtual void lastStepPlayed();

    // The step in hand goes on once condition holds, checked now and at
    // each clientActed(): then (if any) runs, and the next step follows
    // unless then gives false (the step goes on by itself). After the
    // timeout it fails with why. True when condition held at once and then
    // gave true.
    bool waitFor(
        const std::function<bool()> &condition, const QString &why, const std::function<bool()> &then = nullptr);
    // To be called when a client has read or sent something a wait may be
    // waiting for.
    void clientActed();
    // An own step that went on by itself is done.
    void stepDone();

    bool isPresent() const { return m_present; }
    const Options &options() const { return m_options; }
    // The scenario time, in milliseconds since the start.
    qint64 now() const { return m_now; }
    // Milliseconds of scenario time in real time.
    int scaled(double ms) const { return int(qRound64(ms * m_scale)); }
    // A transcript line: "<program>: text".
    void note(const QString &text);
    // The step in hand failed: "<program>: <file>:<line>: why", finished(1).
    void fail(const QString &why);
    // Writes the CLOCK_MONOTONIC time (ns) and a text: a ring's number, a
    // Notify's line.
    void stamp(const QString &text);

private:
    void runSteps();
    // Plays a step; false when the scenario waits (a pause, attach) or stops.
    bool play(const StandInStep &step);
    void passTime();
    void next();
    const StandInStep &currentStep() const;

    Names m_names;
    QList<StandInScenario> m_scenarios;
    Options m_options;
    double m_scale = 1;
    qsizetype m_scenarioIndex = 0;
    qsizetype m_stepIndex = 0;
    qint64 m_now = 0;
    qint64 m_pauseEnd = 0;
    qint64 m_pauseStop = 0; // where the running timer takes the clock
    bool m_present = false;
    bool m_failed = false;
    std::function<bool()> m_waitCondition;
    std::function<bool()> m_waitThen;
    QString m_waitWhy;
    std::FILE *m_stamps = nullptr;
    QTimer m_stepTimer;
    QTimer m_waitTimer;
};
