// SPDX-License-Identifier: MIT
#include "StandInMain.h"

#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

int runStandIn(int argc, char **argv, const StandInProgram &program)
{
    QCoreApplication app(argc, argv);
    const QString name = program.names.program;
    QCoreApplication::setApplicationName(name);
    const auto usage = [&name](const QString &text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(text));
        return 2;
    };

    QCommandLineParser parser;
    parser.setApplicationDescription(program.description);
    if (program.standardOptions)
        CommandLine::addStandardOptions(parser);
    else
        parser.addHelpOption();
    const QCommandLineOption scaleOption(u"scale"_s, u"Real time per scenario time (overrides the files)."_s,
                                         u"factor"_s);
    const QCommandLineOption timeoutOption(program.timeoutOption,
        u"How long "_s + program.timeoutBounds + u" may wait, in milliseconds ("_s + QString::number(program.timeoutMs)
            + u")."_s,
        u"ms"_s);
    const QCommandLineOption holdOption(u"hold"_s, u"Keep serving after the last step, until terminated."_s);
    const QCommandLineOption quietOption(u"quiet"_s, u"Do not print the transcript."_s);
    const QCommandLineOption checkOption(u"check"_s, u"Only read the scenario files and report errors."_s);
    const QCommandLineOption stampOption(u"stamp"_s, program.stampHelp, u"file"_s);
    // The order in which options are added is the order in which the help lists them.
    parser.addOptions({ scaleOption, timeoutOption, holdOption, quietOption });
    if (program.stampBeforeCheck)
        parser.addOptions({ stampOption, checkOption });
    else
        parser.addOptions({ checkOption, stampOption });
    parser.addPositionalArgument(u"scenario"_s, u"Scenario files, played in order."_s, u"[scenario...]"_s);
    if (!program.standardOptions)
        parser.process(app);
    else if (const std::optional<int> exitCode = CommandLine::parse(parser, QCoreApplication::arguments(), name))
        return *exitCode;

    QList<StandInScenario> scenarios;
    // The first file that cannot be read or parsed ends the run.
    for (const QString &fileName : parser.positionalArguments()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return usage(u"cannot read "_s + fileName);
        QString error;
        const std::optional<StandInScenario> scenario
            = parseStandInScenario(fileName, file.readAll(), program.format, &error);
        if (!scenario)
            return usage(error);
        scenarios.append(*scenario);
    }
    // Comes before the bus variable and the values of the scale and timeout options are looked at,
    // so files can be checked without a bus.
    if (parser.isSet(checkOption))
        return 0;

    StandInPlayer::Options options;
    if (program.busVariable) {
        // Only a bus named for it: never one found by autolaunch, nor the
        // system's own, where the real service may live.
        options.busAddress = qEnvironmentVariable(program.busVariable);
        if (options.busAddress.isEmpty() || (program.isPrivateBus && !program.isPrivateBus(options.busAddress)))
            return usage(program.busHelp);
    }
    bool ok = true;
    if (parser.isSet(scaleOption)) {
        // A factor given here also makes the player ignore Scale steps in the files. Zero is
        // allowed, negative is not.
        options.scale = parser.value(scaleOption).toDouble(&ok);
        if (!ok || options.scale < 0)
            return usage(u"--scale needs a factor of 0 or more"_s);
    }
    options.waitTimeoutMs = program.timeoutMs;
    if (parser.isSet(timeoutOption)) {
        options.waitTimeoutMs = parser.value(timeoutOption).toInt(&ok);
        if (!ok || options.waitTimeoutMs <= 0)
            return usage(u"--"_s + program.timeoutOption + u" needs milliseconds"_s);
    }
    options.hold = parser.isSet(holdOption) || scenarios.isEmpty();
    options.quiet = parser.isSet(quietOption);
    options.stampFile = parser.value(stampOption);

    // Declared after the application object and therefore destroyed before it.
    const std::unique_ptr<StandInPlayer> standIn = program.make(scenarios, options);
    QObject::connect(standIn.get(), &StandInPlayer::finished, &app, [](int code) { QCoreApplication::exit(code); });
    // A step that fails inside start() still returns true here; its finished signal is queued and
    // ends the event loop below with status 1.
    if (!standIn->start())
        return 2;
    return app.exec();
}
