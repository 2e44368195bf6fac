// SPDX-License-Identifier: MIT
#pragma once

#include "AppController.h"
#include "CallBack.h"
#include "CallHistory.h"
#include "ContactDirectory.h"
#include "MainWindow.h"
#include "PreferencesWindow.h"
#include "TrayIcon.h"

#include <memory>

class CallNotifier;
class DesktopNotifications;
class SingleInstance;
class SkypeApi;
class SleepWatcher;

// What loading the main interface does: makes the two windows and the one
// controller, sets the controller's outlets and wires the actions (the
// start/stop button, Return in the console, Ctrl+, for the preferences, the
// sleep watcher, which holds off sleep while monitoring); then the desktop's
// side: the tray icon, which follows the controller and may keep the monitor
// running without a window, and the call notifier; the call history, which
// keeps every call of the controller's journal and shows them in the main
// window's Calls tab, its unseen missed calls in the title and the tray. The
// controller is declared last, so it goes first; the history first, so that
// it goes last.
class MainInterface
{
public:
    // The desktop's services; tests leave them out or pass fakes.
    struct Desktop
    {
        // Not owned; none: no notifications.
        DesktopNotifications *notifications = nullptr;
        // None: no tray.
        std::unique_ptr<TrayBackend> tray;
        // Not owned; none: no other start is heard of. Its activation raises
        // the main window; quit gives its name up once monitoring has stopped.
        SingleInstance *instance = nullptr;
    };

    // Lines Skype sent before the quit are handled this long at most.
    static constexpr int quitLinesMs = 1000;

    // Names the application as the desktop shows it: its name and display
    // name are the bundle's ("Corvane Skype Monitor", which the tray's
    // StatusNotifierItem takes as its title), the desktop file name the
    // application id; the binary's name stays WM_CLASS's instance.
    static void nameApplication();

    MainInterface(SkypeApi *skype, SleepWatcher *sleepWatcher, Desktop desktop);
    MainInterface(SkypeApi *skype, SleepWatcher *sleepWatcher);
    ~MainInterface();

    // Once everything is connected: the controller's awakeFromNib(); with
    // minimized, the main window then goes to the tray or is minimised.
    void awake(bool minimized = false);
    // Another start asked for the window: shown, raised and activated.
    void raiseMainWindow();
    // On the way out (after the main loop, whatever ended it), while the
    // windows still exist, 6 s at most: handles the lines Skype sent before
    // the quit (1 s at most, the rest dropped with one system-log entry),
    // stops monitoring, gives the one-instance name up, keeps the window
    // frames, gives the scripts still running or waiting their 5 s, writes
    // the history's last changes, and lets the last log entries through.
    void terminate();

    MainWindow &mainWindow() { return m_mainWindow; }
    PreferencesWindow &prefsWindow() { return m_prefsWindow; }
    AppController &controller() { return m_controller; }
    ContactDirectory &contacts() { return m_contacts; }
    TrayIcon &trayIcon() { return m_trayIcon; }
    CallHistory &callHistory() { return m_history; }
    // None without notifications.
    CallNotifier *callNotifier() { return m_callNotifier.get(); }

private:
    void showPreferences();
    // Hands the contacts' settings to the directory.
    void configureContacts();

    SkypeApi *m_skype = nullptr;
    SingleInstance *m_instance = nullptr;
    // Read from the start, as the settings say: a call that comes before it
    // has been read keeps the service's name.
    ContactDirectory m_contacts;
    CallHistory m_history;
    // Whether the desktop can call a caller back, for the Calls list.
    CallBackHandlers m_callBackHandlers;
    MainWindow m_mainWindow;
    PreferencesWindow m_prefsWindow;
    TrayIcon m_trayIcon;
    std::unique_ptr<CallNotifier> m_callNotifier;
    AppController m_controller;
};
