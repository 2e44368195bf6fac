// SPDX-License-Identifier: MIT
// corvane-skype-monitor: watches Skype for incoming calls and tells Corvane.
#include "CallHistoryExport.h"
#include "CallSource.h"
#include "CallSources.h"
#include "CommandLine.h"
#include "DesktopNames.h"
#include "DesktopNotifications.h"
#include "MainInterface.h"
#include "MonitorCommandLine.h"
#include "PaintThreads.h"
#include "SingleInstance.h"
#include "SkypeDBusTransport.h"
#include "SleepWatcher.h"
#include "SystemLog.h"
#include "UiText.h"
#include "UnixSignalQuit.h"

#include <QApplication>
#include <QIcon>

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    const std::variant<MonitorCommandLine::Options, int> options = MonitorCommandLine::parse(argc, argv);
    if (const int *exitCode = std::get_if<int>(&options))
        return *exitCode;
    const bool minimized = std::get<MonitorCommandLine::Options>(options).minimized;
    // Beside a running monitor too: it only reads the history.
    if (const std::optional<QString> &target = std::get<MonitorCommandLine::Options>(options).exportCallsTo)
        return CallHistoryExport::exportCalls(*target);

    // The log goes to standard error, which a session may connect to a pipe
    // or a journal stream that goes away while the monitor runs: a write
    // there then fails (and the line is lost) instead of ending the monitor.
    // Runners start with every signal back at its default.
    std::signal(SIGPIPE, SIG_IGN);

    QApplication app(argc, argv);
    PaintThreads::makeAtStart();
    MainInterface::nameApplication();
    QApplication::setApplicationVersion(CommandLine::version());
    const QString applicationId = QString::fromUtf16(DesktopNames::applicationId);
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
        std::fprintf(stderr, "corvane-skype-monitor: another monitor is running but does not answer: %s\n",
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
    // Declared before the interface, so that they outlive the controller.
    std::vector<std::unique_ptr<CallSource>> sources;
    DesktopNotifications notifications(QApplication::applicationDisplayName(), applicationId, applicationId);
    MainInterface mainInterface(&skype, &sleepWatcher, {&notifications, makeSystemTrayBackend(), &instance});
    sources = CallSources::addAll(mainInterface.controller());
    mainInterface.awake(minimized);
    const int exitCode = app.exec();
    mainInterface.terminate();
    return exitCode;
}
