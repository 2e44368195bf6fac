// SPDX-License-Identifier: MIT
#include "StandInMain.h"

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
    const auto usage = [&name](const char *text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), text);
        return 2;
    };

    QCommandLineParser parser;
    parser.setApplicationDescription(program.description);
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

    QList<StandInScenario> scenarios;
    for (const QString &fileName : parser.positionalArguments()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return usage(qPrintable(u"cannot read "_s + fileName));
        QString error;
        const std::optional<StandInScenario> scenario
            = parseStandInScenario(fileName, file.readAll(), program.format, &error);
        if (!scenario)
            return usage(qPrintable(error));
        scenarios.append(*scenario);
    }
    if (parser.isSet(checkOption))
        return 0;

    StandInPlayer::Options options;
    // Only a bus named for it: never one found by autolaunch, nor the
    // system's own, where the real service may live.
    options.busAddress = qEnvironmentVariable(program.busVariable);
    if (options.busAddress.isEmpty() || (program.isPrivateBus && !program.isPrivateBus(options.busAddress)))
        return usage(qPrintable(program.busHelp));
    bool ok = true;
    if (parser.isSet(scaleOption)) {
        options.scale = parser.value(scaleOption).toDouble(&ok);
        if (!ok || options.scale < 0)
            return usage("--scale needs a factor of 0 or more");
    }
    if (parser.isSet(timeoutOption)) {
        options.waitTimeoutMs = parser.value(timeoutOption).toInt(&ok);
        if (!ok || options.waitTimeoutMs <= 0)
            return usage("--attach-timeout needs milliseconds");
    }
    options.hold = parser.isSet(holdOption) || scenarios.isEmpty();
    options.quiet = parser.isSet(quietOption);
    options.stampFile = parser.value(stampOption);

    const std::unique_ptr<StandInPlayer> standIn = program.make(scenarios, options);
    QObject::connect(standIn.get(), &StandInPlayer::finished, &app, [](int code) { QCoreApplication::exit(code); });
    if (!standIn->start())
        return 2;
    return app.exec();
}
