// SPDX-License-Identifier: MIT
#include "MonitorCommandLine.h"

#include "CommandLine.h"

using namespace Qt::StringLiterals;

namespace {

// Turns argv into either the options to run with or an exit status. parse() declares the standard
// options, --minimized and Qt's own on one parser, lets CommandLine::parse() deal with whatever
// ends the program, and then rejects leftover arguments.
const QString programName = u"corvane-skype-monitor"_s;

// Qt's own options: accepted here so that they are no usage error, and left
// out of --help.
void addQtOptions(QCommandLineParser &parser)
{
    // These take a value, so in "-platform offscreen" the second word belongs to the option;
    // without the value name it would be left over as a positional argument and parse() would
    // refuse it.
    for (const char16_t *name : { u"platform", u"platformpluginpath", u"platformtheme", u"plugin", u"qwindowgeometry",
             u"qwindowicon", u"qwindowtitle", u"session", u"display", u"geometry", u"name", u"title", u"visual",
             u"style", u"stylesheet", u"qmljsdebugger" }) {
        QCommandLineOption option(QString::fromUtf16(name), QString(), u"value"_s);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // Plain switches: declared with a value, they would swallow the argument that follows.
    for (const char16_t *name : { u"reverse", u"widgetcount", u"nograb", u"dograb", u"sync" }) {
        QCommandLineOption option(QString::fromUtf16(name), QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace

namespace MonitorCommandLine {

std::variant<Options, int> parse(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Watches Skype for incoming calls and tells Corvane, the call-log application, "
                                     u"about each one."_s);
    // Qt's options are single-dash words (-platform offscreen).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    CommandLine::addStandardOptions(parser);
    const QCommandLineOption minimizedOption(
        u"minimized"_s, u"Start with the window minimized, or hidden in the tray when it keeps running there."_s);
    parser.addOption(minimizedOption);
    const QCommandLineOption exportOption(
        u"export-calls"_s, u"Write the call history as CSV to <file> (- for standard output) and exit."_s, u"file"_s);
    parser.addOption(exportOption);
    addQtOptions(parser);
    if (const std::optional<int> exitCode = CommandLine::parse(parser, arguments, programName))
        return *exitCode;
    if (!parser.positionalArguments().isEmpty())
        return CommandLine::usageError(
            parser, programName, u"Unexpected argument '%1'."_s.arg(parser.positionalArguments().constFirst()));
    Options options { parser.isSet(minimizedOption), std::nullopt };
    if (parser.isSet(exportOption))
        options.exportCallsTo = parser.value(exportOption);
    return options;
}

} // namespace MonitorCommandLine
