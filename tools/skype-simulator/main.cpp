// SPDX-License-Identifier: MIT
// skype-simulator: a stand-in for Skype's desktop client on the session bus,
// for tests, the demo, and development without Skype.
#include "SkypeScenario.h"
#include "SkypeSimulator.h"
#include "StandInMain.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    StandInProgram program;
    program.names = SkypeSimulator::names();
    program.description = u"Owns com.Skype.API on the session bus, answers as Skype does and plays scenario files."_s;
    program.timeoutOption = u"expect-timeout"_s;
    program.timeoutBounds = u"an expectation"_s;
    program.timeoutMs = 10000;
    program.stampHelp = u"Write each Notify's CLOCK_MONOTONIC time (ns) and line to a file."_s;
    program.standardOptions = true;
    program.stampBeforeCheck = true;
    program.format = skypeScenarioFormat();
    program.make = [](const QList<StandInScenario> &scenarios, const StandInPlayer::Options &options) {
        return std::make_unique<SkypeSimulator>(scenarios, options);
    };
    return runStandIn(argc, argv, program);
}
