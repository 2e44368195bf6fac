// SPDX-License-Identifier: MIT
#include "MainWindow.h"

#include "UiTr.h"
#include "ui_MainWindow.h"

#include "KVE_LoggingScrollView.h"
#include "KVE_SplitViewController.h"
#include "LogFindBar.h"
#include "LogPaneTracker.h"
#include "WindowFrameAutosave.h"

#include <QApplication>
#include <QLineEdit>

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
    setUpLogCommands();
}

MainWindow::~MainWindow() = default;

void MainWindow::setUpLogCommands()
{
    m_logPanes = new LogPaneTracker(m_logView, this);
    // The find bar sits under the log, above the console.
    m_findBar = new LogFindBar(m_logPanes, m_ui->centralWidget);
    m_ui->mainLayout->insertWidget(1, m_findBar);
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
    connect(m_ui->findAction, &QAction::triggered, m_findBar, &LogFindBar::activate);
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

// A text field with the focus (the console, the find field) copies and
// selects its own text; everything else acts on the log.
void MainWindow::copy()
{
    if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()); field && isAncestorOf(field))
        field->copy();
    else
        currentLogPane()->copy();
}

void MainWindow::selectAll()
{
    if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()); field && isAncestorOf(field))
        field->selectAll();
    else
        currentLogPane()->selectAll();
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
