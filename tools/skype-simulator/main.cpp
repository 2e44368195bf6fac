// SPDX-License-Identifier: MIT
// skype-simulator: a stand-in for Skype's desktop client on the session bus,
// for tests, the demo, and development without Skype.
#include "CommandLine.h"
#include "Scenario.h"
#include "SkypeSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

// Plays scenario files on a simulated Skype client and turns the outcome into an exit code. All
// the files are parsed before anything is played, then the options are checked and the event loop
// takes over. The simulator's finished signal ends that loop with its code, while an unreadable or
// faulty file, a bad factor or timeout and a failed start return 2 before the loop runs.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"skype-simulator"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Owns com.Skype.API on the session bus, answers as Skype does and plays scenario files."_s);
    CommandLine::addStandardOptions(parser);
    const QCommandLineOption scaleOption(u"scale"_s, u"Real time per scenario time (overrides the files)."_s,
                                         u"factor"_s);
    const QCommandLineOption timeoutOption(u"expect-timeout"_s,
                                           u"How long an expectation may wait, in milliseconds (10000)."_s, u"ms"_s);
    const QCommandLineOption holdOption(u"hold"_s, u"Keep serving after the last step, until terminated."_s);
    const QCommandLineOption quietOption(u"quiet"_s, u"Do not print the transcript."_s);
    const QCommandLineOption stampOption(u"stamp"_s,
                                         u"Write each Notify's CLOCK_MONOTONIC time (ns) and line to a file."_s,
                                         u"file"_s);
    const QCommandLineOption checkOption(u"check"_s, u"Only read the scenario files and report errors."_s);
    parser.addOptions({scaleOption, timeoutOption, holdOption, quietOption, stampOption, checkOption});
    parser.addPositionalArgument(u"scenario"_s, u"Scenario files, played in order."_s, u"[scenario...]"_s);
    if (const std::optional<int> exitCode = CommandLine::parse(parser, QCoreApplication::arguments(),
                                                               QCoreApplication::applicationName()))
        return *exitCode;

    QList<Scenario> scenarios;
    for (const QString &fileName : parser.positionalArguments()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "skype-simulator: cannot read %s\n", qPrintable(fileName));
            return 2;
        }
        ScenarioError error;
        const std::optional<Scenario> scenario = parseScenario(fileName, file.readAll(), &error);
        if (!scenario) {
            std::fprintf(stderr, "skype-simulator: %s\n", qPrintable(error.message));
            return 2;
        }
        scenarios.append(*scenario);
    }
    // Reaching this point means that no file had an error. The factor and timeout are read further
    // down, so --check does not look at their values.
    if (parser.isSet(checkOption))
        return 0;

    SkypeSimulator::Options options;
    bool ok = true;
    if (parser.isSet(scaleOption)) {
        options.scale = parser.value(scaleOption).toDouble(&ok);
        // 0 is accepted, while -1 and text such as 2x are refused. Without the option the optional
        // stays empty, which tells no factor apart from a factor of 0.
        if (!ok || *options.scale < 0) {
            std::fprintf(stderr, "skype-simulator: --scale needs a factor of 0 or more\n");
            return 2;
        }
    }
    if (parser.isSet(timeoutOption)) {
        options.expectTimeoutMs = parser.value(timeoutOption).toInt(&ok);
        // toInt clears ok for 10s and for 3000000000, which does not fit an int; 0 and negative
        // numbers do parse and are refused by the second test.
        if (!ok || options.expectTimeoutMs <= 0) {
            std::fprintf(stderr, "skype-simulator: --expect-timeout needs milliseconds\n");
            return 2;
        }
    }
    // With no scenario there is no last step to end on, so the program serves on as if --hold had
    // been given.
    options.hold = parser.isSet(holdOption) || scenarios.isEmpty();
    options.quiet = parser.isSet(quietOption);
    options.stampFile = parser.value(stampOption);

    SkypeSimulator simulator(scenarios, options);
    // Connected before start, so that no finished signal is missed. The simulator is declared
    // after app and so is destroyed before it.
    QObject::connect(&simulator, &SkypeSimulator::finished, &app, [](int code) { QCoreApplication::exit(code); });
    if (!simulator.start())
        return 2;
    return app.exec();
}
