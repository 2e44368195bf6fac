// SPDX-License-Identifier: MIT
#pragma once

#include "AppController.h"
#include "MainWindow.h"
#include "PreferencesWindow.h"

class SkypeApi;
class SleepWatcher;

// What loading the main interface does: makes the two windows and the one
// controller, sets the controller's outlets and wires the actions (the
// start/stop button, Return in the console, Ctrl+, for the preferences, the
// sleep watcher). The controller is declared last, so it goes first.
class MainInterface
{
public:
    MainInterface(SkypeApi *skype, SleepWatcher *sleepWatcher);

    // Once everything is connected: the controller's awakeFromNib().
    void awake();
    // On the way out, while the windows still exist: stops monitoring, keeps
    // the window frames, and lets the last log entries through.
    void terminate();

    MainWindow &mainWindow() { return m_mainWindow; }
    PreferencesWindow &prefsWindow() { return m_prefsWindow; }
    AppController &controller() { return m_controller; }

private:
    MainWindow m_mainWindow;
    PreferencesWindow m_prefsWindow;
    AppController m_controller;
};
