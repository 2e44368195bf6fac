// SPDX-License-Identifier: MIT
// kdeconnect-simulator: a stand-in for KDE Connect's daemon on a session bus,
// for tests, the demo, and development without a paired phone.
#include "KdeConnectScenario.h"
#include "KdeConnectSimulator.h"
#include "StandInMain.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    StandInProgram program;
    program.names = KdeConnectSimulator::names();
    program.description = u"Owns org.kde.kdeconnect on the session bus of DBUS_SESSION_BUS_ADDRESS and plays "
                          "scenario files of phones and their calls."_s;
    // Only a bus named for it (dbus-run-session, or a test's own): never one
    // found by autolaunch, where a real daemon may live.
    program.busVariable = "DBUS_SESSION_BUS_ADDRESS";
    program.busHelp = u"set DBUS_SESSION_BUS_ADDRESS to a private bus (dbus-run-session)"_s;
    program.format.forms = kdeConnectStepForms();
    program.make = [](const QList<StandInScenario> &scenarios, const StandInPlayer::Options &options) {
        return std::make_unique<KdeConnectSimulator>(scenarios, options);
    };
    return runStandIn(argc, argv, program);
}
