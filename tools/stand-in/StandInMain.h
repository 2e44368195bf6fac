// SPDX-License-Identifier: MIT
#pragma once

#include "StandInPlayer.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The command line every stand-in has: [--scale F] [--attach-timeout MS]
// [--hold] [--quiet] [--check] [--stamp FILE] SCENARIO..., the scenarios read
// first, then the stand-in played until it has finished (or, held, until it
// is terminated: SIGTERM and SIGINT end it as they end any program).
struct StandInProgram
{
    StandInPlayer::Names names;
    QString description;
    // The environment variable that names the bus to serve on, and what to
    // tell a user who has not set it to a bus of their own.
    const char *busVariable;
    QString busHelp;
    // False for an address that must not be used (the system's own bus);
    // unset, any address is taken.
    std::function<bool(const QString &address)> isPrivateBus;
    StandInFormat format;
    std::function<std::unique_ptr<StandInPlayer>(const QList<StandInScenario> &, const StandInPlayer::Options &)>
        make;
};

int runStandIn(int argc, char **argv, const StandInProgram &program);
