// SPDX-License-Identifier: MIT
// kdeconnect-simulator: a stand-in for KDE Connect's daemon on a session bus,
// for tests, the demo, and development without a paired phone.
#include "KdeConnectScenario.h"
#include "KdeConnectSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"kdeconnect-simulator"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Owns org.kde.kdeconnect on the session bus of DBUS_SESSION_BUS_ADDRESS and plays scenario files of "
        "phones and their calls."_s);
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

    QList<KdeConnectScenario> scenarios;
    for (const QString &fileName : parser.positionalArguments()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "kdeconnect-simulator: cannot read %s\n", qPrintable(fileName));
            return 2;
        }
        QString error;
        const std::optional<KdeConnectScenario> scenario = parseKdeConnectScenario(fileName, file.readAll(), &error);
        if (!scenario) {
            std::fprintf(stderr, "kdeconnect-simulator: %s\n", qPrintable(error));
            return 2;
        }
        scenarios.append(*scenario);
    }
    if (parser.isSet(checkOption))
        return 0;

    KdeConnectSimulator::Options options;
    // Only a bus named for it (dbus-run-session, or a test's own): never one
    // found by autolaunch, where a real daemon may live.
    options.busAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (options.busAddress.isEmpty()) {
        std::fprintf(stderr, "kdeconnect-simulator: set DBUS_SESSION_BUS_ADDRESS to a private bus "
                             "(dbus-run-session)\n");
        return 2;
    }
    bool ok = true;
    if (parser.isSet(scaleOption)) {
        options.scale = parser.value(scaleOption).toDouble(&ok);
        if (!ok || options.scale < 0) {
            std::fprintf(stderr, "kdeconnect-simulator: --scale needs a factor of 0 or more\n");
            return 2;
        }
    }
    if (parser.isSet(timeoutOption)) {
        options.attachTimeoutMs = parser.value(timeoutOption).toInt(&ok);
        if (!ok || options.attachTimeoutMs <= 0) {
            std::fprintf(stderr, "kdeconnect-simulator: --attach-timeout needs milliseconds\n");
            return 2;
        }
    }
    options.hold = parser.isSet(holdOption) || scenarios.isEmpty();
    options.quiet = parser.isSet(quietOption);
    options.stampFile = parser.value(stampOption);

    // SIGTERM and SIGINT end a held simulator cleanly.
    for (int signalNumber : {SIGTERM, SIGINT})
        std::signal(signalNumber, [](int) { QCoreApplication::exit(0); });

    KdeConnectSimulator simulator(scenarios, options);
    QObject::connect(&simulator, &KdeConnectSimulator::finished, &app, [](int code) { QCoreApplication::exit(code); });
    if (!simulator.start())
        return 2;
    return app.exec();
}
