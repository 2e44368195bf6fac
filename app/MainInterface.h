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
// sleep watcher, which holds off sleep while monitoring). The controller is
// declared last, so it goes first.
class MainInterface
{
public:
    MainInterface(SkypeApi *skype, SleepWatcher *sleepWatcher);

    // Lines Skype sent before the quit are handled this long at most.
    static constexpr int quitLinesMs = 1000;

    // Once everything is connected: the controller's awakeFromNib().
    void awake();
    // On the way out (after the main loop, whatever ended it), while the
    // windows still exist, 6 s at most: handles the lines Skype sent before
    // the quit (1 s at most, the rest dropped with one system-log entry),
    // stops monitoring, keeps the window frames, gives the scripts still
    // running or waiting their 5 s, and lets the last log entries through.
    void terminate();

    MainWindow &mainWindow() { return m_mainWindow; }
    PreferencesWindow &prefsWindow() { return m_prefsWindow; }
    AppController &controller() { return m_controller; }

private:
    SkypeApi *m_skype = nullptr;
    MainWindow m_mainWindow;
    PreferencesWindow m_prefsWindow;
    AppController m_controller;
};
