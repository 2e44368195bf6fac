// SPDX-License-Identifier: MIT
#pragma once

#include "WindowInterface.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class CallHistory;
class CallsPanel;
class KVE_LoggingScrollView;
class LogFindBar;
class LogPaneTracker;
class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTimer;
class WindowFrameAutosave;
namespace Ui {
class MainWindow;
}

// The main window: two tabs, Calls (the call history, CallsPanel) and
// Activity (the activity log with its find bar; the one chosen last comes back,
// setting mainWindowTab), the console's command field, the reply to the last
// command and the start/stop button, and the menus (File: Start/Stop, Save
// Log…, Export Calls…, Quit; Edit: Undo, Copy, Select All, Find…, Clear Log,
// Clear History…, Preferences…; View: Split Log; Help: About) with the
// standard shortcuts. Undo, Copy, Select All and Find act on the tab shown.
// The title counts the missed calls not seen yet, which count as seen once
// the Calls tab has been shown a moment in the active window. Frame autosave
// name "Main".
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

    CallsPanel *callsPanel() const { return m_callsPanel; }
    QTabWidget *tabs() const;
    // Shows the history's calls in the Calls tab.
    void setCallHistory(CallHistory *history);
    bool isCallsTabShown() const;
    void showCallsTab();
    void showActivityTab();
    // The Calls tab, the window raised, the call selected.
    void showCall(const QString &identifier);
    // The missed calls not seen yet: «(2) Corvane Skype Monitor».
    void setUnseenMissedCount(qint64 count);

    // How long the Calls tab is shown in the active window before its
    // missed calls count as seen: long enough for their bold to be noticed.
    static constexpr int missedSeenDelayMs = 1500;

    QString frameAutosaveName() const override;
    void center() override;
    // Saves the frame now (at quit), if the window was ever shown.
    void saveFrame();

    // Edit › Undo acts on the pane that holds the focus (the one of the tab
    // shown when none does): undoText() names what it would undo, empty when
    // nothing; undo() does it. The Activity tab (the log) is the first pane,
    // the Calls tab the second.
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
    // The Calls tab was seen with the window active while missed calls waited.
    void missedCallsSeen();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setUpLogCommands();
    void setUpMenus();
    void setUpCallsTab();
    void copy();
    void selectAll();
    void updateMissedSeen();
    const UndoPane *focusedUndoPane() const;

    std::unique_ptr<Ui::MainWindow> m_ui;
    KVE_LoggingScrollView *m_logView = nullptr;
    LogPaneTracker *m_logPanes = nullptr;
    LogFindBar *m_findBar = nullptr;
    WindowFrameAutosave *m_frame = nullptr;
    QLabel *m_commandReply = nullptr;
    std::vector<UndoPane> m_undoPanes;
    CallsPanel *m_callsPanel = nullptr;
    QString m_title;
    qint64 m_unseenMissed = 0;
    QTimer *m_seenTimer = nullptr;
};
