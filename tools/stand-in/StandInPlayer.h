// SPDX-License-Identifier: MIT
#pragma once

#include "StandInScenario.h"

#include <QObject>
#include <QTimer>

#include <cstdio>

// What the stand-ins for the phone services share: playing their scenarios
// step by step on the event loop, the steps every stand-in knows (pause,
// attach, quit, start, scale), the transcript on standard output, errors on
// standard error and the stamps of the rings for the benchmarks. A stand-in
// serves its objects and plays its own steps.
class StandInPlayer : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString busAddress;
        double scale = -1; // < 0: as the scenarios say
        int attachTimeoutMs = 20000;
        bool hold = false; // keep serving after the last step
        bool quiet = false; // no transcript
        QString stampFile; // empty: no stamps
    };

    // The stand-in's texts: its program name ("modem-simulator"), the
    // service in messages ("ModemManager"), what attach waits for a client
    // to read ("the modems and their calls").
    struct Names
    {
        QString program;
        QString service;
        QString attachRead;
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

    // Owns the service on a new connection to options().busAddress; false
    // (with a message) when it cannot. A quit leaves it (disappear()); a
    // stand-in leaves it itself when it is destroyed while present.
    virtual bool appear() = 0;
    virtual void disappear() = 0;
    // Whether a client has read what attach waits for.
    virtual bool isAttached() const = 0;
    // Plays one of the stand-in's own steps (the service is there); false
    // once it failed (after fail()).
    virtual bool runStep(const StandInStep &step) = 0;

    // To be called when a client has read something attach may wait for.
    void clientRead();
    bool isPresent() const { return m_present; }
    const Options &options() const { return m_options; }
    // Milliseconds of scenario time in real time.
    int scaled(double ms) const { return int(ms * m_scale); }
    void note(const QString &text);
    void fail(const StandInStep &step, const QString &why);
    // Writes the CLOCK_MONOTONIC time (ns) and the number of a ring.
    void stamp(const QString &number);

private:
    void runSteps();
    // Plays a step; false when the scenario waits (a pause, attach) or stops.
    bool play(const StandInStep &step);
    const StandInStep &currentStep() const;

    Names m_names;
    QList<StandInScenario> m_scenarios;
    Options m_options;
    double m_scale = 1;
    qsizetype m_scenarioIndex = 0;
    qsizetype m_stepIndex = 0;
    bool m_present = false;
    bool m_waitingForAttach = false;
    std::FILE *m_stamps = nullptr;
    QTimer m_stepTimer;
    QTimer m_attachTimer;
};
