// SPDX-License-Identifier: MIT
#include "MainInterface.h"

#include "Bundle.h"
#include "CallNotifier.h"
#include "CallSourcesBox.h"
#include "CallsPanel.h"
#include "DesktopNames.h"
#include "ContactSettings.h"
#include "DesktopSettings.h"
#include "KVE_LoggingScrollView.h"
#include "KVE_UserDefaults.h"
#include "KVE_UserDefaultsController.h"
#include "ScriptRunner.h"
#include "SingleInstance.h"
#include "SkypeApi.h"
#include "SleepWatcher.h"
#include "SystemLog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {
// The windows read the settings as they are made: register them first.
KVE_UserDefaultsController *registeredDefaults()
{
    AppController::initialize();
    DesktopSettings::registerDefaults();
    return KVE_UserDefaultsController::shared();
}
} // namespace

MainInterface::MainInterface(SkypeApi *skype, SleepWatcher *sleepWatcher, Desktop desktop)
    : m_skype(skype)
    , m_instance(desktop.instance)
    , m_prefsWindow(registeredDefaults(), &m_contacts)
    , m_trayIcon(std::move(desktop.tray), &m_mainWindow)
{
    m_controller.setSkypeApi(skype);
    m_controller.setLogTextView(m_mainWindow.logView());
    m_controller.setMainWindow(&m_mainWindow);
    m_controller.setPrefsWindow(&m_prefsWindow);
    m_controller.setStartStopButton(m_mainWindow.toggleButton());
    m_controller.setCommandField(m_mainWindow.commandField());
    m_controller.setCommandReplyLabel(m_mainWindow.commandReplyLabel());
    m_controller.setContacts(&m_contacts);
    QObject::connect(KVE_UserDefaultsController::shared(), &KVE_UserDefaultsController::valueChanged, &m_contacts,
        [this](const QString &key) {
            if (key == QString::fromUtf16(ContactSettings::contactFoldersKey)
                || key == QString::fromUtf16(ContactSettings::contactRegionKey))
                configureContacts();
        });
    configureContacts();

    QObject::connect(m_mainWindow.toggleButton(), &QAbstractButton::clicked, &m_controller,
                     [this] { m_controller.toggleMonitor(); });
    QObject::connect(m_mainWindow.commandField(), &QLineEdit::returnPressed, &m_controller,
                     &AppController::sendCommand);
    QObject::connect(&m_mainWindow, &MainWindow::preferencesRequested, &m_prefsWindow, [this] { showPreferences(); });
    QObject::connect(
        &m_mainWindow, &MainWindow::startStopRequested, &m_controller, [this] { m_controller.toggleMonitor(); });
    QObject::connect(&m_controller, &AppController::runningChanged, &m_mainWindow, &MainWindow::setMonitoring);
    // Each source's state beside its switch in the preferences.
    QObject::connect(&m_controller, &AppController::callSourceStateChanged, m_prefsWindow.callSourcesBox(),
        &CallSourcesBox::setSourceState);
    if (sleepWatcher) {
        QObject::connect(sleepWatcher, &SleepWatcher::systemWillSleep, &m_controller,
                         &AppController::systemWillSleep);
        QObject::connect(sleepWatcher, &SleepWatcher::systemDidWake, &m_controller, &AppController::systemDidWake);
        // While monitoring, sleep waits until the monitor has detached.
        QObject::connect(&m_controller, &AppController::runningChanged, sleepWatcher, &SleepWatcher::setDelayWanted);
    }
    QApplication::setQuitOnLastWindowClosed(m_controller.applicationShouldTerminateAfterLastWindowClosed());

    // The tray follows the controller and acts on it; it may keep the
    // monitor running when the last window closes.
    QObject::connect(&m_controller, &AppController::runningChanged, &m_trayIcon, &TrayIcon::setRunning);
    QObject::connect(&m_controller, &AppController::connectedChanged, &m_trayIcon, &TrayIcon::setConnected);
    QObject::connect(&m_controller, &AppController::callDetected, &m_trayIcon,
                     [this](const QString &, const QString &number, const QString &name, const QString &) {
                         m_trayIcon.setLastCall(CallNotifier::callerText(number, name), QDateTime::currentDateTime());
                     });
    QObject::connect(&m_trayIcon, &TrayIcon::startStopRequested, &m_controller, [this] { m_controller.toggleMonitor(); });
    QObject::connect(&m_trayIcon, &TrayIcon::preferencesRequested, &m_prefsWindow, [this] { showPreferences(); });
    QObject::connect(&m_trayIcon, &TrayIcon::quitRequested, qApp, [] { QCoreApplication::quit(); });
    QObject::connect(&m_trayIcon, &TrayIcon::availabilityChanged, &m_prefsWindow, &PreferencesWindow::setTrayAvailable);
    m_trayIcon.checkAvailability();
    m_prefsWindow.setTrayAvailable(m_trayIcon.isAvailable());

    if (desktop.notifications) {
        m_callNotifier = std::make_unique<CallNotifier>(&m_controller, desktop.notifications);
        // A click on a call's notification: the window, on that call.
        QObject::connect(m_callNotifier.get(), &CallNotifier::callActivated, &m_mainWindow,
            [this](const QString &identifier) {
                raiseMainWindow();
                m_mainWindow.showCall(identifier);
            });
    }

    // Every call is kept from the first: the history follows the journal
    // before anything can start monitoring.
    m_history.follow(m_controller.callJournal());
    QObject::connect(&m_history, &CallHistory::message, &m_controller, [this](const QString &text, bool problem) {
        if (problem)
            m_controller.logError(text);
        else
            m_controller.log(text);
    });
    QObject::connect(&m_history, &CallHistory::unseenMissedCountChanged, &m_mainWindow,
                     &MainWindow::setUnseenMissedCount);
    QObject::connect(&m_history, &CallHistory::unseenMissedCountChanged, &m_trayIcon,
                     &TrayIcon::setUnseenMissedCount);
    QObject::connect(&m_mainWindow, &MainWindow::missedCallsSeen, &m_history, &CallHistory::markMissedSeen);
    m_history.open();
    m_mainWindow.setCallHistory(&m_history);
    m_mainWindow.callsPanel()->setActions({
        [this](const CallEntry &call) -> std::optional<QUrl> {
            const QUrl uri = m_callBackHandlers.callBackUri(call.number);
            return uri.isValid() ? std::optional<QUrl>(uri) : std::nullopt;
        },
        [](const QUrl &uri) { CallBackHandlers::open(uri); },
        [this](const CallEntry &call) { m_controller.sendToCorvaneAgain(call); },
    });
    m_callBackHandlers.refresh();
    if (m_instance) {
        QObject::connect(m_instance, &SingleInstance::activationRequested, &m_mainWindow, [this] {
            SystemLog::write(u"Another start asked for the window."_s);
            raiseMainWindow();
        });
    }
}

MainInterface::MainInterface(SkypeApi *skype, SleepWatcher *sleepWatcher)
    : MainInterface(skype, sleepWatcher, Desktop())
{
}

MainInterface::~MainInterface() = default;

void MainInterface::nameApplication()
{
    const QString bundleName = Bundle::infoValue(u"CFBundleName"_s).toString();
    const QString name = bundleName.isEmpty() ? u"Corvane Skype Monitor"_s : bundleName;
    QApplication::setApplicationName(name);
    QApplication::setApplicationDisplayName(name);
    QApplication::setDesktopFileName(QString::fromUtf16(DesktopNames::applicationId));
}

void MainInterface::configureContacts()
{
    const auto value = [](const char16_t *key) { return KVE_UserDefaults::readDefault(QString::fromUtf16(key)); };
    m_contacts.configure(ContactSettings::userFolders(value(ContactSettings::contactFoldersKey)),
        ContactSettings::region(value(ContactSettings::contactRegionKey)));
}

void MainInterface::showPreferences()
{
    m_trayIcon.checkAvailability();
    m_prefsWindow.show();
    m_prefsWindow.raise();
    m_prefsWindow.activateWindow();
}

void MainInterface::raiseMainWindow()
{
    m_trayIcon.showMainWindow();
}

void MainInterface::awake(bool minimized)
{
    m_controller.awakeFromNib();
    if (minimized)
        m_trayIcon.startMinimized();
}

void MainInterface::terminate()
{
    // Quit takes 6 s at most. First the lines Skype sent before it: handled
    // for 1 s at most, the rest dropped; then it detaches.
    if (m_skype) {
        const qsizetype dropped = m_skype->handleReceivedLines(QDeadlineTimer(quitLinesMs));
        if (dropped > 0)
            SystemLog::write(u"Quit: %1 Skype line(s) received before the quit were dropped unhandled"_s.arg(dropped));
    }
    m_controller.applicationWillTerminate();
    // No longer the session's monitor: a start while the scripts end runs
    // anew, where asking this one for its window would start nothing.
    if (m_instance)
        m_instance->release();
    m_mainWindow.saveFrame();
    m_prefsWindow.saveFrame();
    // Then the scripts still running or waiting, 5 s for all of them. The
    // main loop has ended and a new QEventLoop would end at once too, so the
    // events are served by hand; the runner's own timers bound the wait.
    ScriptRunner *runner = m_controller.scriptRunner();
    bool done = false;
    QObject::connect(runner, &ScriptRunner::shutdownDone, runner, [&done] { done = true; });
    runner->beginShutdown(ScriptRunner::shutdownBudgetMs);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // What became of the last scripts is in the journal now: the history
    // writes it, and the calls deleted this run, briefly.
    m_history.close();
    // The log view appends from the event loop, which will not run again:
    // what is still queued goes in (and to standard error) now.
    QCoreApplication::sendPostedEvents();
    m_mainWindow.logView()->addPendingEntries();
}
