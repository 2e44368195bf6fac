// SPDX-License-Identifier: MIT
#include "MainWindow.h"

#include "UiTr.h"
#include "ui_MainWindow.h"

#include "CallListView.h"
#include "CallsPanel.h"
#include "DesktopSettings.h"
#include "KVE_LoggingScrollView.h"
#include "KVE_SplitViewController.h"
#include "LogFindBar.h"
#include "KVE_UserDefaults.h"
#include "LogPaneTracker.h"
#include "WindowFrameAutosave.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainWindow>())
{
    m_ui->setupUi(this);
    m_logView = new KVE_LoggingScrollView(m_ui->logPlaceholder);
    m_logView->setObjectName(u"logTextView"_s);
    m_ui->logLayout->addWidget(m_logView);
    connect(m_ui->preferencesAction, &QAction::triggered, this, &MainWindow::preferencesRequested);
    // Quits even when closing the windows would leave the monitor in the tray.
    connect(m_ui->quitAction, &QAction::triggered, qApp, [] { QCoreApplication::quit(); });
    m_frame = new WindowFrameAutosave(this, u"Main"_s);
    m_frame->restore();
    m_title = windowTitle();
    setUpLogCommands();
    setUpCallsTab();
}

MainWindow::~MainWindow() = default;

void MainWindow::setUpLogCommands()
{
    m_logPanes = new LogPaneTracker(m_logView, this);
    // The find bar sits under the log, in its tab.
    m_findBar = new LogFindBar(m_logPanes, m_ui->activityTab);
    m_ui->activityLayout->addWidget(m_findBar);
    // Find next and previous work window-wide, and open the bar when closed.
    addAction(m_findBar->findNextAction());
    addAction(m_findBar->findPreviousAction());

    m_ui->saveLogAction->setShortcuts(QKeySequence::Save);
    // Some key schemes (Windows', the offscreen platform's) have no Quit key;
    // on Linux it is Ctrl+Q everywhere.
    const QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    m_ui->quitAction->setShortcuts(quitKeys.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)}
                                                      : quitKeys);
    m_ui->copyAction->setShortcuts(QKeySequence::Copy);
    m_ui->selectAllAction->setShortcuts(QKeySequence::SelectAll);
    m_ui->findAction->setShortcuts(QKeySequence::Find);

    connect(m_ui->saveLogAction, &QAction::triggered, this, [this] { currentLogPane()->saveDocument(); });
    connect(m_ui->copyAction, &QAction::triggered, this, &MainWindow::copy);
    connect(m_ui->selectAllAction, &QAction::triggered, this, &MainWindow::selectAll);
    connect(m_ui->findAction, &QAction::triggered, this, [this] {
        if (isCallsTabShown())
            m_callsPanel->focusSearch();
        else
            m_findBar->activate();
    });
    connect(m_ui->clearLogAction, &QAction::triggered, this, [this] { currentLogPane()->deleteAction(); });
    connect(m_ui->splitLogAction, &QAction::triggered, this, [this] {
        m_logView->split();
        m_ui->splitLogAction->setChecked(KVE_SplitViewController::sharedSplitViewController()->isSplit());
    });
    // The log's own split button toggles too.
    connect(m_ui->viewMenu, &QMenu::aboutToShow, this, [this] {
        const KVE_SplitViewController *split = KVE_SplitViewController::sharedSplitViewController();
        m_ui->splitLogAction->setChecked(split->loggingScrollView() == m_logView);
    });
}

KVE_LoggingScrollView *MainWindow::currentLogPane() const
{
    return m_logPanes->currentPane();
}

void MainWindow::setUpCallsTab()
{
    m_callsPanel = new CallsPanel(m_ui->callsTab);
    m_callsPanel->setObjectName(u"callsPanel"_s);
    m_ui->callsLayout->addWidget(m_callsPanel);
    const QString tabKey = QString::fromUtf16(DesktopSettings::mainWindowTabKey);
    const bool activity
        = KVE_UserDefaults::readDefault(tabKey).toString() == QString::fromUtf16(DesktopSettings::activityTab);
    m_ui->tabs->setCurrentWidget(activity ? m_ui->activityTab : m_ui->callsTab);
    connect(m_ui->tabs, &QTabWidget::currentChanged, this, [this, tabKey] {
        KVE_UserDefaults::writeDefault(QString::fromUtf16(isCallsTabShown() ? DesktopSettings::callsTab
                                                                            : DesktopSettings::activityTab),
                                       tabKey);
        updateUndo();
        updateMissedSeen();
    });

    m_ui->undoAction->setShortcuts(QKeySequence::Undo);
    connect(m_ui->undoAction, &QAction::triggered, this, &MainWindow::undo);
    connect(m_callsPanel, &CallsPanel::undoAvailableChanged, this, &MainWindow::updateUndo);
    updateUndo();
    // The File and Edit commands of the history are the panel's own.
    const std::pair<QAction *, QAction *> mirrored[] = {
        { m_ui->exportCallsAction, m_callsPanel->exportAction() },
        { m_ui->clearHistoryAction, m_callsPanel->clearHistoryAction() },
    };
    for (const auto &[mine, panels] : mirrored) {
        connect(mine, &QAction::triggered, panels, &QAction::trigger);
        connect(panels, &QAction::enabledChanged, mine, &QAction::setEnabled);
        mine->setEnabled(panels->isEnabled());
    }

    m_seenTimer = new QTimer(this);
    m_seenTimer->setSingleShot(true);
    m_seenTimer->setInterval(missedSeenDelayMs);
    connect(m_seenTimer, &QTimer::timeout, this, [this] {
        if (m_unseenMissed > 0 && isActiveWindow() && isCallsTabShown() && !isMinimized())
            Q_EMIT missedCallsSeen();
    });
}

QTabWidget *MainWindow::tabs() const
{
    return m_ui->tabs;
}

void MainWindow::setCallHistory(CallHistory *history)
{
    m_callsPanel->setHistory(history);
}

bool MainWindow::isCallsTabShown() const
{
    return m_ui->tabs->currentWidget() == m_ui->callsTab;
}

void MainWindow::showCallsTab()
{
    m_ui->tabs->setCurrentWidget(m_ui->callsTab);
}

void MainWindow::showActivityTab()
{
    m_ui->tabs->setCurrentWidget(m_ui->activityTab);
}

void MainWindow::showCall(const QString &identifier)
{
    showCallsTab();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    m_callsPanel->showCall(identifier);
}

void MainWindow::setUnseenMissedCount(qint64 count)
{
    m_unseenMissed = count;
    setWindowTitle(count > 0 ? u"(%1) "_s.arg(count) + m_title : m_title);
    updateMissedSeen();
}

void MainWindow::updateMissedSeen()
{
    const bool seeing = m_unseenMissed > 0 && isVisible() && isActiveWindow() && !isMinimized() && isCallsTabShown();
    if (!seeing)
        m_seenTimer->stop();
    else if (!m_seenTimer->isActive())
        m_seenTimer->start();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange)
        updateMissedSeen();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    updateMissedSeen();
}

// A text field with the focus (the console, a find or search field) copies
// and selects its own text; otherwise the tab shown acts: the Calls list
// copies the selected call's number, the log its selection.
void MainWindow::copy()
{
    if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()); field && isAncestorOf(field))
        field->copy();
    else if (isCallsTabShown())
        m_callsPanel->copyNumberAction()->trigger();
    else
        currentLogPane()->copy();
}

void MainWindow::selectAll()
{
    if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()); field && isAncestorOf(field))
        field->selectAll();
    else if (isCallsTabShown())
        m_callsPanel->view()->selectAll();
    else
        currentLogPane()->selectAll();
}

void MainWindow::undo()
{
    if (isCallsTabShown())
        m_callsPanel->undo();
}

void MainWindow::updateUndo()
{
    m_ui->undoAction->setEnabled(isCallsTabShown() && m_callsPanel->canUndo());
}

QAbstractButton *MainWindow::toggleButton() const
{
    return m_ui->toggleButton;
}

QLineEdit *MainWindow::commandField() const
{
    return m_ui->commandField;
}

QString MainWindow::frameAutosaveName() const
{
    return m_frame->autosaveName();
}

void MainWindow::center()
{
    m_frame->center();
}

void MainWindow::saveFrame()
{
    m_frame->saveIfShown();
}
