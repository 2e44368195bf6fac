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

#include "CommandLine.h"
#include "LogTextStore.h"
#include "LogTextView.h"
#include "UiText.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The English texts serve as keys: each goes through UiText::ui_() where it is shown, and %@ marks
// the place where UiText::fill() puts a value.
const QString startMonitoringKey = u"Start Monitoring"_s;
const QString stopMonitoringKey = u"Stop Monitoring"_s;
const QString undoKey = u"Undo"_s;
const QString undoClearLogKey = u"Undo Clear Log"_s;
const QString undoDeleteKey = u"Undo Delete"_s;
const QString helpMenuKey = u"&Help"_s;
const QString aboutKey = u"About Corvane Skype Monitor"_s;
const QString aboutTitleKey = u"Corvane Skype Monitor %@"_s;
const QString aboutTextKey = u"Tells Corvane, the call-log application, about each incoming call from Skype, "
                             u"the SIP softphone baresip, phone modems and Android phones."_s;
const QString licenceKey = u"Released under the MIT licence. Built with Qt %@."_s;

} // namespace

// The order matters. setupUi() makes the widgets that the rest refers to, and the log view must
// exist before setUpLogCommands() and setUpMenus() use it. setUpMenus() then makes the Undo item
// and adds the log's undo pane, and setUpCallsTab() adds the second pane after it.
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
    // The title without a count, kept so that setUnseenMissedCount() builds on it afresh: going
    // from 2 to 3 gives "(3) …", not "(3) (2) …".
    m_title = windowTitle();
    // The reply to the last command, under the console.
    m_commandReply = new QLabel(m_ui->centralWidget);
    m_commandReply->setObjectName(u"commandReplyLabel"_s);
    // A QLabel guesses by default whether its text is rich text; a reply that contains tags is to
    // be shown as it came.
    m_commandReply->setTextFormat(Qt::PlainText);
    m_commandReply->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_commandReply->setWordWrap(true);
    m_ui->mainLayout->addWidget(m_commandReply);
    setUpLogCommands();
    setUpMenus();
    setUpCallsTab();
}

// Defined here because the header merely declares Ui::MainWindow, and the unique_ptr needs the
// complete type to delete it.
MainWindow::~MainWindow()
{
    // Closing as it goes moves the focus: the half-destroyed window must not hear of it.
    disconnect(qApp, nullptr, this, nullptr);
}

void MainWindow::setUpLogCommands()
{
    // Made before the find bar, which takes it to know the pane to search.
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

    // The pane is asked for when the command is triggered, not now, so in a split log it is the
    // one last focused at that moment. Saving and clearing go to the log whichever tab is shown.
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
        // The tick is set from the controller's state after split(), not from the click, so it
        // shows what split() really did.
        m_logView->split();
        m_ui->splitLogAction->setChecked(KVE_SplitViewController::sharedSplitViewController()->isSplit());
    });
    // The log's own split button toggles too.
    connect(m_ui->viewMenu, &QMenu::aboutToShow, this, [this] {
        // The split controller is a shared one, so the tick depends on whether the view it holds
        // is this window's log.
        const KVE_SplitViewController *split = KVE_SplitViewController::sharedSplitViewController();
        m_ui->splitLogAction->setChecked(split->loggingScrollView() == m_logView);
    });
}

void MainWindow::setUpMenus()
{
    // File › Start/Stop, as the button beside the console.
    auto *startStop = new QAction(UiText::ui_(startMonitoringKey), this);
    // startStopAction() finds the item by this name among the window's direct children, so both
    // the name and the parent must stay.
    startStop->setObjectName(u"startStopAction"_s);
    // Both insertions go in front of Save Log, so the menu reads Start/Stop, separator, Save Log.
    m_ui->fileMenu->insertAction(m_ui->saveLogAction, startStop);
    m_ui->fileMenu->insertSeparator(m_ui->saveLogAction);
    connect(startStop, &QAction::triggered, this, &MainWindow::startStopRequested);

    // Edit › Undo: one item for every pane, asking the focused one.
    auto *undo = new QAction(UiText::ui_(undoKey), this);
    undo->setObjectName(u"undoAction"_s);
    undo->setShortcuts(QKeySequence::Undo);
    m_ui->editMenu->insertAction(m_ui->copyAction, undo);
    m_ui->editMenu->insertSeparator(m_ui->copyAction);
    // The pane is asked again at the click: if what the item offered has lapsed meanwhile, nothing
    // is undone. The item is refreshed either way.
    connect(undo, &QAction::triggered, this, [this] {
        if (const UndoPane *pane = focusedUndoPane(); pane && !pane->undoText().isEmpty())
            pane->undo();
        updateUndoAction();
    });
    connect(m_ui->editMenu, &QMenu::aboutToShow, this, &MainWindow::updateUndoAction);
    // The shortcut works without the menu being opened, and a disabled action ignores it, so the
    // item must follow the focus as well.
    connect(qApp, &QApplication::focusChanged, this, &MainWindow::updateUndoAction);

    // The log's clear is undone until its next entry or a minute.
    addUndoPane(
        { m_ui->activityTab, [this] { return m_logView->canUndoClear() ? UiText::ui_(undoClearLogKey) : QString(); },
            [this] { currentLogPane()->undoClear(); } });
    // A clear can stop being undoable with no click and no change of focus; without this signal
    // the item would stay enabled for nothing.
    connect(
        m_logView->textView()->textStorage(), &LogTextStore::restorableChanged, this, &MainWindow::updateUndoAction);

    QMenu *help = menuBar()->addMenu(UiText::ui_(helpMenuKey));
    help->setObjectName(u"helpMenu"_s);
    QAction *about = help->addAction(UiText::ui_(aboutKey), this, &MainWindow::showAbout);
    about->setObjectName(u"aboutAction"_s);
    // On macOS this role moves the item to the application menu.
    about->setMenuRole(QAction::AboutRole);
}

void MainWindow::addUndoPane(UndoPane pane)
{
    // Growing the vector may move its elements, so a pointer from focusedUndoPane() must not be
    // kept across this call. The order of adding also decides which pane is tried first.
    m_undoPanes.push_back(std::move(pane));
    updateUndoAction();
}

const MainWindow::UndoPane *MainWindow::focusedUndoPane() const
{
    // Keeps front() at the end valid; past this point a pane is always returned.
    if (m_undoPanes.empty())
        return nullptr;
    QWidget *focus = QApplication::focusWidget();
    for (const UndoPane &pane : m_undoPanes) {
        // The focus may be deep inside a pane: in the find bar's field, a descendant of the
        // Activity tab, it picks the log's undo.
        if (focus && (pane.pane == focus || pane.pane->isAncestorOf(focus)))
            return &pane;
    }
    // The focus elsewhere (the console): the pane of the tab shown.
    for (const UndoPane &pane : m_undoPanes) {
        // Unlike isVisible(), isVisibleTo() leaves the window's own state out, so the current
        // tab's page is found even while the window is hidden.
        if (pane.pane->isVisibleTo(this))
            return &pane;
    }
    return &m_undoPanes.front();
}

void MainWindow::updateUndoAction()
{
    // The item is looked up by name, so a call made before setUpMenus() has created it does
    // nothing.
    QAction *undo = undoAction();
    if (!undo)
        return;
    const UndoPane *pane = focusedUndoPane();
    const QString text = pane ? pane->undoText() : QString();
    // The text doubles as the state: an empty one gives a plain, disabled "Undo", any other is
    // shown as it is and enables the item.
    undo->setText(text.isEmpty() ? UiText::ui_(undoKey) : text);
    undo->setEnabled(!text.isEmpty());
}

QAction *MainWindow::undoAction() const
{
    // Null until setUpMenus() has run; callers check for it.
    return findChild<QAction *>(u"undoAction"_s, Qt::FindDirectChildrenOnly);
}

QAction *MainWindow::startStopAction() const
{
    return findChild<QAction *>(u"startStopAction"_s, Qt::FindDirectChildrenOnly);
}

void MainWindow::setMonitoring(bool running)
{
    // The item names what a click would do, not the present state: while the monitor runs it reads
    // "Stop Monitoring".
    if (QAction *action = startStopAction())
        action->setText(UiText::ui_(running ? stopMonitoringKey : startMonitoringKey));
}

void MainWindow::showAbout()
{
    auto *box = new QMessageBox(QMessageBox::Information, UiText::ui_(aboutKey),
        UiText::fill(UiText::ui_(aboutTitleKey), { CommandLine::version() }), QMessageBox::Ok, this);
    box->setObjectName(u"aboutBox"_s);
    // Without an application icon the box keeps its standard information icon.
    if (const QIcon icon = QApplication::windowIcon(); !icon.isNull())
        box->setIconPixmap(icon.pixmap(64, 64));
    box->setInformativeText(UiText::ui_(aboutTextKey) + u"\n\n"_s
        + UiText::fill(UiText::ui_(licenceKey), { QString::fromLatin1(qVersion()) }));
    // open() returns at once and the box lives on after this function, so it has to delete itself
    // when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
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
    // Calls is the fallback: a stored value other than activityTab, even an unknown one, opens it.
    const bool activity
        = KVE_UserDefaults::readDefault(tabKey).toString() == QString::fromUtf16(DesktopSettings::activityTab);
    // Chosen before currentChanged is connected: restoring the tab then writes no setting back,
    // and the handler does not reach updateMissedSeen() while m_seenTimer is still null.
    m_ui->tabs->setCurrentWidget(activity ? m_ui->activityTab : m_ui->callsTab);
    connect(m_ui->tabs, &QTabWidget::currentChanged, this, [this, tabKey] {
        KVE_UserDefaults::writeDefault(QString::fromUtf16(isCallsTabShown() ? DesktopSettings::callsTab
                                                                            : DesktopSettings::activityTab),
                                       tabKey);
        // A new tab can change which pane Undo falls back on, and whether the missed calls are in
        // view.
        updateUndoAction();
        updateMissedSeen();
    });

    // Added after the log's pane, so the log stays the last resort in focusedUndoPane().
    addUndoPane({ m_ui->callsTab,
        [this] { return m_callsPanel->canUndo() ? UiText::ui_(undoDeleteKey) : QString(); },
        [this] { m_callsPanel->undo(); } });
    connect(m_callsPanel, &CallsPanel::undoAvailableChanged, this, &MainWindow::updateUndoAction);
    // The File and Edit commands of the history are the panel's own.
    const std::pair<QAction *, QAction *> mirrored[] = {
        { m_ui->exportCallsAction, m_callsPanel->exportAction() },
        { m_ui->clearHistoryAction, m_callsPanel->clearHistoryAction() },
    };
    // Clicks go from the menu's item to the panel's action, the enabled state comes back the other
    // way. enabledChanged reports changes alone, hence the first state is copied by hand.
    for (const auto &[mine, panels] : mirrored) {
        connect(mine, &QAction::triggered, panels, &QAction::trigger);
        connect(panels, &QAction::enabledChanged, mine, &QAction::setEnabled);
        mine->setEnabled(panels->isEnabled());
    }

    m_seenTimer = new QTimer(this);
    m_seenTimer->setSingleShot(true);
    m_seenTimer->setInterval(missedSeenDelayMs);
    // The state is checked once more when the time is up. The signal leaves m_unseenMissed as it
    // is: the count falls when the history reports it through setUnseenMissedCount().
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
    // Clears the minimised flag alone, so a maximised window comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    m_callsPanel->showCall(identifier);
}

void MainWindow::setUnseenMissedCount(qint64 count)
{
    // Stored before updateMissedSeen(), which reads it: a count of 0 stops a wait in progress, a
    // first missed call may start one.
    m_unseenMissed = count;
    setWindowTitle(count > 0 ? u"(%1) "_s.arg(count) + m_title : m_title);
    updateMissedSeen();
}

void MainWindow::updateMissedSeen()
{
    // A minimised window still counts as visible in Qt, so isMinimized() is asked separately.
    const bool seeing = m_unseenMissed > 0 && isVisible() && isActiveWindow() && !isMinimized() && isCallsTabShown();
    // A running wait is not started anew, so a further call shares it: one that arrives 1000 ms
    // into the 1500 ms counts as seen 500 ms later, with the first. Any interruption stops the
    // timer, and the next wait is a full one.
    if (!seeing)
        m_seenTimer->stop();
    else if (!m_seenTimer->isActive())
        m_seenTimer->start();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Activating, leaving, minimising and restoring the window change what updateMissedSeen()
    // tests without passing through this class's other methods.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange)
        updateMissedSeen();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // No wait starts while the window is hidden, so showing it asks again; if it becomes active
    // later, changeEvent() follows up.
    updateMissedSeen();
}

// A text field with the focus (the console, a find or search field) copies
// and selects its own text; otherwise the tab shown acts: the Calls list
// copies the selected call's number, the log its selection.
void MainWindow::copy()
{
    // isAncestorOf() holds within one window, so a field focused in another window, such as the
    // preferences, is not taken. The log is no QLineEdit and falls through to the tab's branch.
    if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()); field && isAncestorOf(field))
        field->copy();
    else if (isCallsTabShown())
        m_callsPanel->copyNumberAction()->trigger();
    else
        currentLogPane()->copy();
}

void MainWindow::selectAll()
{
    // Chosen as in copy(), so that Select All followed by Copy acts on the same place.
    if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()); field && isAncestorOf(field))
        field->selectAll();
    else if (isCallsTabShown())
        m_callsPanel->view()->selectAll();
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

// The frame's name, centring and saving are left to m_frame, which the constructor made with the
// name "Main" and used to restore the last frame.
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
