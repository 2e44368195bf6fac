// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A step of a stand-in's scenario (modem-simulator, kdeconnect-simulator):
// one line of its file. A stand-in's own kinds of step count from 0; the
// steps every stand-in plays the same way have the kinds below:
//
//   # comment       blank lines and comments are skipped
//   pause MS        MS milliseconds of scenario time pass
//   attach          wait until a client has read what the service holds
//   quit            the service leaves the bus
//   start           it comes back under a new unique name
//   scale FACTOR    real time = scenario time x FACTOR
struct StandInStep
{
    enum Common : int { Pause = -1, Attach = -2, Quit = -3, Start = -4, Scale = -5 };

    int kind = Pause;
    QStringList words; // the step's arguments, as written
    double number = 0; // pause, scale; whatever else a stand-in reads into it
    int lineNumber = 0;
};

struct StandInScenario
{
    QString fileName;
    QList<StandInStep> steps;
};

// A stand-in's own step: its kind and how many arguments it takes.
struct StandInStepForm
{
    int kind;
    int minWords;
    int maxWords; // -1: any number
};

// Reads a scenario of the common steps and of forms, the stand-in's own by
// keyword; check (if set) reads more of a step of the stand-in's and gives
// why it is malformed, or nothing. On a malformed line, error says where and
// why.
std::optional<StandInScenario> parseStandInScenario(const QString &fileName, const QByteArray &contents,
                                                    const QHash<QString, StandInStepForm> &forms,
                                                    const std::function<QString(StandInStep &)> &check,
                                                    QString *error);
