// SPDX-License-Identifier: MIT
// corvane-skype-monitor: watches Skype for incoming calls and tells Corvane.
#include "Bundle.h"
#include "CommandLine.h"
#include "DesktopNames.h"
#include "DesktopNotifications.h"
#include "MainInterface.h"
#include "SingleInstance.h"
#include "SkypeDBusTransport.h"
#include "SleepWatcher.h"
#include "SystemLog.h"
#include "UiText.h"
#include "UnixSignalQuit.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString programName = u"corvane-skype-monitor"_s;

// Qt's own options, which QApplication takes from the command line itself:
// accepted here so that they are no usage error, and left out of --help.
void addQtOptions(QCommandLineParser &parser)
{
    for (const char16_t *name : {u"platform", u"platformpluginpath", u"platformtheme", u"plugin", u"qwindowgeometry",
                                 u"qwindowicon", u"qwindowtitle", u"session", u"display", u"geometry", u"name",
                                 u"title", u"visual", u"style", u"stylesheet", u"qmljsdebugger"}) {
        QCommandLineOption option(QString::fromUtf16(name), QString(), u"value"_s);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char16_t *name : {u"reverse", u"widgetcount", u"nograb", u"dograb", u"sync"}) {
        QCommandLineOption option(QString::fromUtf16(name), QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Read before there is an application object, so that --help and
    // --version answer without a display.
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
    addQtOptions(parser);
    if (const std::optional<int> exitCode = CommandLine::parse(parser, arguments, programName))
        return *exitCode;
    if (!parser.positionalArguments().isEmpty())
        return CommandLine::usageError(parser, programName,
                                       u"Unexpected argument '%1'."_s.arg(parser.positionalArguments().first()));
    const bool minimized = parser.isSet(minimizedOption);

    QApplication app(argc, argv);
    QApplication::setApplicationName(programName);
    QApplication::setApplicationVersion(CommandLine::version());
    const QString bundleName = Bundle::infoValue(u"CFBundleName"_s).toString();
    QApplication::setApplicationDisplayName(bundleName.isEmpty() ? u"Corvane Skype Monitor"_s : bundleName);
    const QString applicationId = QString::fromUtf16(DesktopNames::applicationId);
    QApplication::setDesktopFileName(applicationId);
    QApplication::setWindowIcon(QIcon(u":/icons/"_s + applicationId + u".png"_s));
    UiText::installTranslators();

    // One monitor per session, or calls would be reported twice. A start at
    // login (--minimized) leaves a running monitor's window alone.
    SingleInstance instance;
    const SingleInstance::Result claim = instance.claim(!minimized);
    switch (claim.outcome) {
    case SingleInstance::Outcome::Primary:
        break;
    case SingleInstance::Outcome::OtherRunning:
        return 0;
    case SingleInstance::Outcome::OtherUnreachable:
        std::fprintf(stderr, "%s: another monitor is running but does not answer: %s\n", qPrintable(programName),
                     qPrintable(claim.error));
        return 1;
    case SingleInstance::Outcome::NoBus:
        SystemLog::write(u"Running without a session bus name, so a second start is not detected: "_s + claim.error);
        break;
    }

    UnixSignalQuit signalQuit;
    QObject::connect(&signalQuit, &UnixSignalQuit::quitRequested, &app, [] { QCoreApplication::quit(); });

    SkypeDBusTransport skype;
    SleepWatcher sleepWatcher;
    DesktopNotifications notifications(QApplication::applicationDisplayName(), applicationId, applicationId);
    MainInterface mainInterface(&skype, &sleepWatcher, {&notifications, makeSystemTrayBackend()});
    QObject::connect(&instance, &SingleInstance::activationRequested, &app, [&mainInterface] {
        SystemLog::write(u"Another start asked for the window."_s);
        mainInterface.raiseMainWindow();
    });
    mainInterface.awake(minimized);
    const int exitCode = app.exec();
    mainInterface.terminate();
    return exitCode;
}
