// SPDX-License-Identifier: MIT
// corvane-skype-monitor: watches Skype for incoming calls and tells Corvane.
#include "AppController.h"
#include "Bundle.h"
#include "KVE_UserDefaultsController.h"
#include "MainWindow.h"
#include "PreferencesWindow.h"
#include "SkypeDBusTransport.h"
#include "SleepWatcher.h"
#include "UiText.h"
#include "UnixSignalQuit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QLineEdit>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"corvane-skype-monitor"_s);
    const QString bundleName = Bundle::infoValue(u"CFBundleName"_s).toString();
    QApplication::setApplicationDisplayName(bundleName.isEmpty() ? u"Corvane Skype Monitor"_s : bundleName);
    QApplication::setDesktopFileName(u"corvane-skype-monitor"_s);
    QApplication::setWindowIcon(QIcon(u":/icons/corvane-skype-monitor.png"_s));
    UiText::installTranslators();

    UnixSignalQuit signalQuit;
    QObject::connect(&signalQuit, &UnixSignalQuit::quitRequested, &app, [] { QCoreApplication::quit(); });

    // The settings are registered before any window reads them.
    AppController::initialize();

    SkypeDBusTransport skype;
    SleepWatcher sleepWatcher;
    MainWindow mainWindow;
    PreferencesWindow prefsWindow(KVE_UserDefaultsController::shared());
    // Declared last, destroyed first: the transport and widgets outlive it.
    AppController controller;

    controller.setSkypeApi(&skype);
    controller.setLogTextView(mainWindow.logView());
    controller.setMainWindow(&mainWindow);
    controller.setPrefsWindow(&prefsWindow);
    controller.setStartStopButton(mainWindow.toggleButton());
    controller.setCommandField(mainWindow.commandField());

    QObject::connect(mainWindow.toggleButton(), &QAbstractButton::clicked, &controller,
                     [&controller] { controller.toggleMonitor(); });
    QObject::connect(mainWindow.commandField(), &QLineEdit::returnPressed, &controller, &AppController::sendCommand);
    QObject::connect(&sleepWatcher, &SleepWatcher::systemWillSleep, &controller, &AppController::systemWillSleep);
    QObject::connect(&sleepWatcher, &SleepWatcher::systemDidWake, &controller, &AppController::systemDidWake);
    QObject::connect(&mainWindow, &MainWindow::preferencesRequested, &prefsWindow, [&prefsWindow] {
        prefsWindow.show();
        prefsWindow.raise();
        prefsWindow.activateWindow();
    });
    QApplication::setQuitOnLastWindowClosed(controller.applicationShouldTerminateAfterLastWindowClosed());

    controller.awakeFromNib();
    const int exitCode = app.exec();

    controller.applicationWillTerminate();
    mainWindow.saveFrame();
    prefsWindow.saveFrame();
    // The log view appends from the event loop: let the last entries through.
    QCoreApplication::sendPostedEvents();
    return exitCode;
}
