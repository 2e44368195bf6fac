// SPDX-License-Identifier: MIT
// modem-simulator: a stand-in for ModemManager on a private system bus, for
// tests, the demo, and development without a modem.
#include "ModemScenario.h"
#include "ModemSimulator.h"
#include "StandInMain.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    StandInProgram program;
    program.names = ModemSimulator::names();
    program.description = u"Owns org.freedesktop.ModemManager1 on the bus named by DBUS_SYSTEM_BUS_ADDRESS (never "
                          "the system's own) and plays scenario files of modems and calls."_s;
    program.busVariable = "DBUS_SYSTEM_BUS_ADDRESS";
    program.busHelp = u"set DBUS_SYSTEM_BUS_ADDRESS to a private bus (dbus-daemon --session --print-address); the "
                      "system's own bus is never used"_s;
    // Owning ModemManager's name on the real system bus would take the place
    // of the real one.
    program.isPrivateBus = [](const QString &address) {
        return !address.contains(u"/run/dbus/system_bus_socket"_s)
            && !address.contains(u"/var/run/dbus/system_bus_socket"_s);
    };
    program.format.forms = modemStepForms();
    program.format.check = checkModemStep;
    program.make = [](const QList<StandInScenario> &scenarios, const StandInPlayer::Options &options) {
        return std::make_unique<ModemSimulator>(scenarios, options);
    };
    return runStandIn(argc, argv, program);
}
