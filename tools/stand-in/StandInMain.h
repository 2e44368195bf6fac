// SPDX-License-Identifier: MIT
#pragma once

#include "StandInPlayer.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The command line every stand-in has: [--scale F] [--<wait>-timeout MS]
// [--hold] [--quiet] [--check] [--stamp FILE] SCENARIO..., the scenarios read
// first, then the stand-in played until it has finished (or, held, until it
// is terminated: SIGTERM and SIGINT end it as they end any program).
struct StandInProgram
{
    StandInPlayer::Names names;
    QString description;
    // The option that bounds every wait, what it bounds in its help, and its
    // default.
    QString timeoutOption = QStringLiteral("attach-timeout");
    QString timeoutBounds = QStringLiteral("attach");
    int timeoutMs = 20000;
    // What --stamp writes, in its help.
    QString stampHelp = QStringLiteral("Write each ring's CLOCK_MONOTONIC time (ns) and number to a file.");
    // --version, and usage errors that end with status 2 (CommandLine.h),
    // as skype-simulator has them; otherwise Qt's own handling.
    bool standardOptions = false;
    // Its help lists --stamp before --check, as its man page does.
    bool stampBeforeCheck = false;
    // The environment variable that names the bus to serve on, and what to
    // tell a user who has not set it to a bus of their own; none: the
    // stand-in finds its bus itself.
    const char *busVariable = nullptr;
    QString busHelp;
    // False for an address that must not be used (the system's own bus);
    // unset, any address is taken.
    std::function<bool(const QString &address)> isPrivateBus;
    StandInFormat format;
    std::function<std::unique_ptr<StandInPlayer>(const QList<StandInScenario> &, const StandInPlayer::Options &)>
        make;
};

int runStandIn(int argc, char **argv, const StandInProgram &program);
