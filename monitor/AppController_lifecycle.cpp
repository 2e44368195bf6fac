// SPDX-License-Identifier: MIT
// Starting and stopping, Skype's callbacks, the console, sleep and quitting.
#include "AppController.h"
#include "AppControllerSettings_p.h"

#include "SkypeSettings.h"
#include "KVE_UserDefaults.h"
#include "UiText.h"
#include "WindowInterface.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <utility>

using namespace Qt::StringLiterals;
using namespace AppControllerSettings;

namespace {

const QString launchedKey = u"Corvane Skype Monitor launched."_s;
const QString startKey = u"Start"_s;
const QString stopKey = u"Stop"_s;
const QString disconnectedKey = u"Disconnected."_s;
// The two start errors are logged as they are, never translated.
const QString notRunningError = u"Error: Skype is not running."_s;
const QString notAvailableError = u"Error: Skype is running but is not available."_s;
const QString connectedKey = u"Successfully connected to Skype."_s;
const QString failedKey = u"Failed to connect."_s;
const QString unknownResponseKey = u"Unknown response from Skype."_s;
const QString becameAvailableKey = u"Skype became available."_s;
const QString becameUnavailableKey = u"Skype became unavailable."_s;
const QString clientName = u"Corvane Skype Monitor"_s;
const QString allSourcesOffKey = u"Every call source is switched off; switch one on in the preferences."_s;
// While other sources run, Skype is followed as they follow their services.
const QString waitingForSkypeKey = u"Waiting for Skype."_s;
const QString skypeWentAwayKey = u"Skype went away; waiting for it."_s;
// Under the console, for the reply of the last command.
const QString waitingForReplyKey = u"Waiting for Skype's reply…"_s;
const QString replyKey = u"Reply: %@"_s;
const QString noReplyKey = u"No reply from Skype."_s;

} // namespace

void AppController::setButtonTitle(const QString &key)
{
    if (m_toggleButton)
        m_toggleButton->setText(UiText::ui_(key));
}

void AppController::setRunning(bool running)
{
    if (std::exchange(m_isRunning, running) != running)
        Q_EMIT runningChanged(running);
}

void AppController::setSkypeConnected(bool connected)
{
    m_skypeConnected = connected;
    updateConnected();
}

void AppController::updateSkypeState()
{
    const CallSource::State state = m_skypeConnected && m_skypeStarted ? CallSource::State::Connected
        : m_skypeStarted || m_waitingForSkype                          ? CallSource::State::Waiting
                                                                       : CallSource::State::Disconnected;
    if (std::exchange(m_skypeState, state) != state)
        Q_EMIT callSourceStateChanged(QString::fromUtf16(SkypeSettings::enabledKey), state, QString());
}

void AppController::updateConnected()
{
    updateSkypeState();
    const bool connected = m_isRunning && (m_skypeConnected || anyCallSourceConnected());
    if (std::exchange(m_isConnected, connected) != connected)
        Q_EMIT connectedChanged(connected);
}

void AppController::awakeFromNib()
{
    m_tracker.forgetCalls();
    // Sleep and wake reach systemWillSleep()/systemDidWake() through the
    // app's sleep watcher, connected by the app.
    if (m_skypeApi) {
        m_skypeApi->setSkypeDelegate(this);
        m_isSkypeDelegate = true;
    }
    if (m_prefsWindow)
        KVE_UserDefaults::positionWindowOnLaunch(m_prefsWindow);
    if (m_mainWindow) {
        KVE_UserDefaults::positionWindowOnLaunch(m_mainWindow);
        if (auto *widget = dynamic_cast<QWidget *>(m_mainWindow)) {
            widget->show();
            widget->raise();
            widget->activateWindow();
        }
    }
    log(UiText::ui_(launchedKey));
    if (KVE_UserDefaults::readBoolDefault(startOnLaunchKey))
        toggleMonitor();
}

void AppController::toggleMonitor()
{
    if (m_isRunning) {
        stopMonitoring();
        return;
    }
    // Quitting: a click, the tray or a wake must not start anew what quit stopped.
    if (m_terminating)
        return;
    const bool skypeEnabled = KVE_UserDefaults::readBoolDefault(QString::fromUtf16(SkypeSettings::enabledKey));
    if (skypeEnabled) {
        // Both are asked, in this order, whatever the first answer.
        const bool running = m_skypeApi && m_skypeApi->isSkypeRunning();
        const bool available = m_skypeApi && m_skypeApi->isSkypeAvailable();
        if (running && available) {
            m_skypeApi->connect();
            m_skypeStarted = true;
        } else {
            log(running ? notAvailableError : notRunningError);
        }
    }
    // Every other enabled source starts too, whatever Skype said.
    const bool othersStarted = startCallSources();
    if (skypeEnabled && !m_skypeStarted && othersStarted) {
        m_waitingForSkype = true;
        log(UiText::ui_(waitingForSkypeKey));
    }
    if (m_skypeStarted || othersStarted) {
        setButtonTitle(stopKey);
        setRunning(true);
        updateConnected();
    } else if (!skypeEnabled && !anyCallSourceEnabled()) {
        log(UiText::ui_(allSourcesOffKey));
    }
}

void AppController::stopMonitoring()
{
    if (m_isRunning) {
        if (m_skypeStarted && m_skypeApi)
            m_skypeApi->disconnect();
        stopCallSources();
        log(UiText::ui_(disconnectedKey));
    }
    m_skypeStarted = false;
    m_waitingForSkype = false;
    setButtonTitle(startKey);
    m_skypeConnected = false;
    setRunning(false);
    updateConnected();
}

void AppController::stopSkype()
{
    if (!anyCallSourceStarted()) {
        stopMonitoring();
        return;
    }
    // The other sources keep the monitor running.
    if (m_skypeStarted && m_skypeApi)
        m_skypeApi->disconnect();
    m_skypeStarted = false;
    setSkypeConnected(false);
}

void AppController::sendCommand()
{
    if (!m_commandTextField)
        return;
    const QString command = m_commandTextField->text().toUpper();
    m_commandTextField->setText(command);
    const quint64 serial = ++m_commandCount;
    if (m_commandReplyLabel)
        m_commandReplyLabel->setText(UiText::ui_(waitingForReplyKey));
    parseString(command);
    if (!m_skypeApi) {
        showCommandReply(serial, u""_s);
        parseString(u""_s);
        return;
    }
    // Skype may take its time or never answer: the reply is read when it
    // comes ("" after the command timeout), and the window is served meanwhile.
    m_skypeApi->sendSkypeCommandAsync(command, this, [this, serial](const std::optional<QString> &reply) {
        const QString text = reply && !reply->isNull() ? *reply : u""_s;
        showCommandReply(serial, text);
        parseString(text);
    });
}

void AppController::showCommandReply(quint64 command, const QString &reply)
{
    // A slow reply to an earlier command must not stand for the last one's.
    if (!m_commandReplyLabel || command != m_commandCount)
        return;
    m_commandReplyLabel->setText(
        reply.isEmpty() ? UiText::ui_(noReplyKey) : UiText::fill(UiText::ui_(replyKey), { reply }));
}

QString AppController::clientApplicationName() const
{
    return clientName;
}

void AppController::skypeAttachResponse(std::uint32_t responseCode)
{
    switch (responseCode) {
    case 1:
        log(UiText::ui_(connectedKey));
        setSkypeConnected(m_isRunning);
        break;
    case 0:
        log(UiText::ui_(failedKey));
        stopSkype();
        break;
    default:
        log(UiText::ui_(unknownResponseKey));
        break;
    }
}

void AppController::skypeNotificationReceived(const QString &notification)
{
    parseString(notification);
}

void AppController::skypeBecameAvailable(const QVariant &)
{
    // A new owner is a Skype of its own, which numbers its calls anew. A
    // monitor stopped and started again meanwhile keeps its calls, so that a
    // call under way still ends in Corvane.
    m_tracker.forgetCalls();
    parseString(UiText::ui_(becameAvailableKey));
    if (m_waitingForSkype && m_isRunning && m_skypeApi) {
        m_waitingForSkype = false;
        m_skypeApi->connect();
        m_skypeStarted = true;
        updateSkypeState();
    }
}

void AppController::skypeBecameUnavailable(const QVariant &)
{
    setSkypeConnected(false);
    m_tracker.forgetCalls();
    parseString(UiText::ui_(becameUnavailableKey));
    // Alone, Skype leaving changes nothing that shows; beside other sources
    // it is said, as they say theirs. The transport attaches it again when
    // it comes back.
    if (m_skypeStarted && anyCallSourceStarted())
        log(UiText::ui_(skypeWentAwayKey));
}

void AppController::systemWillSleep()
{
    m_wasConnected = m_isRunning;
    stopMonitoring();
}

void AppController::systemDidWake()
{
    if (m_wasConnected)
        toggleMonitor();
}

void AppController::applicationWillTerminate()
{
    m_terminating = true;
    stopMonitoring();
}
