// SPDX-License-Identifier: MIT
#pragma once

#include "WindowInterface.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class KVE_LoggingScrollView;
class LogFindBar;
class LogPaneTracker;
class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class WindowFrameAutosave;
namespace Ui {
class MainWindow;
}

// The main window: the activity log with its find bar, the console's command
// field, the reply to the last command and the start/stop button, and the
// menus (File: Start/Stop, Save Log…, Quit; Edit: Undo, Copy, Select All,
// Find…, Clear Log, Preferences…; View: Split Log; Help: About) with the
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
    // The reply to the last console command.
    QLabel *commandReplyLabel() const { return m_commandReply; }
    LogFindBar *findBar() const { return m_findBar; }
    // The pane of the log (of a split log: the one last focused) that the
    // menu commands act on.
    KVE_LoggingScrollView *currentLogPane() const;

    QString frameAutosaveName() const override;
    void center() override;
    // Saves the frame now (at quit), if the window was ever shown.
    void saveFrame();

    // Edit › Undo acts on the pane that holds the focus (the first one added
    // when none does): undoText() names what it would undo, empty when
    // nothing; undo() does it. The activity log is the first pane.
    struct UndoPane
    {
        QWidget *pane = nullptr;
        std::function<QString()> undoText;
        std::function<void()> undo;
    };
    void addUndoPane(UndoPane pane);
    // Brings the Undo item up to date (its text and whether it is enabled).
    void updateUndoAction();
    QAction *undoAction() const;
    QAction *startStopAction() const;

public Q_SLOTS:
    // Start/Stop in the File menu follows the monitoring state.
    void setMonitoring(bool running);
    void showAbout();

Q_SIGNALS:
    void preferencesRequested();
    void startStopRequested();

private:
    void setUpLogCommands();
    void setUpMenus();
    void copy();
    void selectAll();
    const UndoPane *focusedUndoPane() const;

    std::unique_ptr<Ui::MainWindow> m_ui;
    KVE_LoggingScrollView *m_logView = nullptr;
    LogPaneTracker *m_logPanes = nullptr;
    LogFindBar *m_findBar = nullptr;
    WindowFrameAutosave *m_frame = nullptr;
    QLabel *m_commandReply = nullptr;
    std::vector<UndoPane> m_undoPanes;
};
