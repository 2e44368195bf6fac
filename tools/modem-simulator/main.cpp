// SPDX-License-Identifier: MIT
// modem-simulator: a stand-in for ModemManager on a private system bus, for
// tests, the demo, and development without a modem.
#include "ModemScenario.h"
#include "ModemSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"modem-simulator"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Owns org.freedesktop.ModemManager1 on the bus named by DBUS_SYSTEM_BUS_ADDRESS (never the system's "
        "own) and plays scenario files of modems and calls."_s);
    parser.addHelpOption();
    const QCommandLineOption scaleOption(u"scale"_s, u"Real time per scenario time (overrides the files)."_s,
                                         u"factor"_s);
    const QCommandLineOption timeoutOption(u"attach-timeout"_s,
                                           u"How long attach may wait, in milliseconds (20000)."_s, u"ms"_s);
    const QCommandLineOption holdOption(u"hold"_s, u"Keep serving after the last step, until terminated."_s);
    const QCommandLineOption quietOption(u"quiet"_s, u"Do not print the transcript."_s);
    const QCommandLineOption checkOption(u"check"_s, u"Only read the scenario files and report errors."_s);
    const QCommandLineOption stampOption(u"stamp"_s,
                                         u"Write each ring's CLOCK_MONOTONIC time (ns) and number to a file."_s,
                                         u"file"_s);
    parser.addOptions({scaleOption, timeoutOption, holdOption, quietOption, checkOption, stampOption});
    parser.addPositionalArgument(u"scenario"_s, u"Scenario files, played in order."_s, u"[scenario...]"_s);
    parser.process(app);

    QList<ModemScenario> scenarios;
    for (const QString &fileName : parser.positionalArguments()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "modem-simulator: cannot read %s\n", qPrintable(fileName));
            return 2;
        }
        QString error;
        const std::optional<ModemScenario> scenario = parseModemScenario(fileName, file.readAll(), &error);
        if (!scenario) {
            std::fprintf(stderr, "modem-simulator: %s\n", qPrintable(error));
            return 2;
        }
        scenarios.append(*scenario);
    }
    if (parser.isSet(checkOption))
        return 0;

    ModemSimulator::Options options;
    // Only a bus named for it: owning ModemManager's name on the real system
    // bus would take the place of the real one.
    options.busAddress = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (options.busAddress.isEmpty() || options.busAddress.contains(u"/run/dbus/system_bus_socket"_s)
        || options.busAddress.contains(u"/var/run/dbus/system_bus_socket"_s)) {
        std::fprintf(stderr, "modem-simulator: set DBUS_SYSTEM_BUS_ADDRESS to a private bus (dbus-daemon --session "
                             "--print-address); the system's own bus is never used\n");
        return 2;
    }
    bool ok = true;
    if (parser.isSet(scaleOption)) {
        options.scale = parser.value(scaleOption).toDouble(&ok);
        if (!ok || options.scale < 0) {
            std::fprintf(stderr, "modem-simulator: --scale needs a factor of 0 or more\n");
            return 2;
        }
    }
    if (parser.isSet(timeoutOption)) {
        options.attachTimeoutMs = parser.value(timeoutOption).toInt(&ok);
        if (!ok || options.attachTimeoutMs <= 0) {
            std::fprintf(stderr, "modem-simulator: --attach-timeout needs milliseconds\n");
            return 2;
        }
    }
    options.hold = parser.isSet(holdOption) || scenarios.isEmpty();
    options.quiet = parser.isSet(quietOption);
    options.stampFile = parser.value(stampOption);

    // SIGTERM and SIGINT end a held simulator cleanly.
    for (int signalNumber : {SIGTERM, SIGINT})
        std::signal(signalNumber, [](int) { QCoreApplication::exit(0); });

    ModemSimulator simulator(scenarios, options);
    QObject::connect(&simulator, &ModemSimulator::finished, &app, [](int code) { QCoreApplication::exit(code); });
    if (!simulator.start())
        return 2;
    return app.exec();
}
