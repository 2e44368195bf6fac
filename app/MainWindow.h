// SPDX-License-Identifier: MIT
#pragma once

#include "WindowInterface.h"

#include <QMainWindow>

#include <memory>

class KVE_LoggingScrollView;
class LogFindBar;
class LogPaneTracker;
class QAbstractButton;
class QLineEdit;
class WindowFrameAutosave;
namespace Ui {
class MainWindow;
}

// The main window: the activity log with its find bar, the console's command
// field and the start/stop button, and the menus (File: Save Log…, Quit; Edit:
// Copy, Select All, Find…, Clear Log, Preferences…; View: Split Log) with the
// standard shortcuts. Frame autosave name "Main".
class MainWindow : public QMainWindow, public WindowInterface
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    KVE_LoggingScrollView *logView() const { return m_logView; }
    QAbstractButton *toggleButton() const;
    QLineEdit *commandField() const;
    LogFindBar *findBar() const { return m_findBar; }
    // The pane of the log (of a split log: the one last focused) that the
    // menu commands act on.
    KVE_LoggingScrollView *currentLogPane() const;

    QString frameAutosaveName() const override;
    void center() override;
    // Saves the frame now (at quit), if the window was ever shown.
    void saveFrame();

Q_SIGNALS:
    void preferencesRequested();

private:
    void setUpLogCommands();
    void copy();
    void selectAll();

    std::unique_ptr<Ui::MainWindow> m_ui;
    KVE_LoggingScrollView *m_logView = nullptr;
    LogPaneTracker *m_logPanes = nullptr;
    LogFindBar *m_findBar = nullptr;
    WindowFrameAutosave *m_frame = nullptr;
};
