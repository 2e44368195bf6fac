// SPDX-License-Identifier: MIT
#include "AppController.h"

#include "CallJournal.h"
#include "CallSourceRegistry.h"

#include "KVE_LoggingScrollView.h"
#include "KVE_MinuteSecondFormatter.h"
#include "KVE_UserDefaults.h"
#include "ScriptRunner.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <mutex>

using namespace Qt::StringLiterals;

AppController::AppController(QObject *parent)
    : QObject(parent)
    , m_scriptRunner(new ScriptRunner(this))
    , m_callJournal(new CallJournal(this))
    , m_scriptHandler([runner = m_scriptRunner](const QString &identifier, const QString &source,
                          ScriptResultHandler done) { runner->run(identifier, source, std::move(done)); })
    , m_corvaneCalls(CallJournal::maxOpenCalls)
{
    initialize();
    connect(m_callJournal, &CallJournal::callEnded, this,
        [this](const CallEntry &call) { corvaneCallEnded(call.identifier); });
}

AppController::~AppController()
{
    // The delegate is withdrawn only if this controller was registered as one. An API that is a
    // QObject must also still have a non-null m_skypeApiObject; any other kind offers no such
    // check and has to outlive the controller.
    if (m_isSkypeDelegate && m_skypeApi && (!m_skypeApiIsObject || m_skypeApiObject))
        m_skypeApi->setSkypeDelegate(nullptr);
}

void AppController::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QVariantMap defaults = KVE_UserDefaults::applicationDefaults();
        defaults.insert(CallSourceRegistry::defaults());
        KVE_UserDefaults::registerDefaults(defaults);
    });
}

void AppController::setSkypeApi(SkypeApi *skypeApi)
{
    m_skypeApi = skypeApi;
    m_skypeApiObject = dynamic_cast<QObject *>(skypeApi);
    // Remembers that the API was a QObject, so that the destructor can tell a pointer that has
    // since become null from an API that never was one.
    m_skypeApiIsObject = m_skypeApiObject != nullptr;
    // Registration belongs to the previous API and does not carry over to the new one.
    m_isSkypeDelegate = false;
}

void AppController::setLogTextView(KVE_LoggingScrollView *logTextView)
{
    m_logTextView = logTextView;
}

void AppController::setMainWindow(WindowInterface *mainWindow)
{
    m_mainWindow = mainWindow;
}

void AppController::setPrefsWindow(WindowInterface *prefsWindow)
{
    m_prefsWindow = prefsWindow;
}

void AppController::setStartStopButton(QAbstractButton *toggleButton)
{
    m_toggleButton = toggleButton;
}

void AppController::setCommandField(QLineEdit *commandTextField)
{
    m_commandTextField = commandTextField;
}

void AppController::setCommandReplyLabel(QLabel *commandReplyLabel)
{
    m_commandReplyLabel = commandReplyLabel;
    if (m_commandReplyLabel)
        m_commandReplyLabel->setTextFormat(Qt::PlainText);
}

void AppController::log(const QString &text)
{
    // Without a log view the text is dropped, not kept for later.
    if (m_logTextView)
        m_logTextView->logEntry(text, true);
}

void AppController::logError(const QString &text)
{
    if (m_logTextView)
        m_logTextView->logErrorEntry(text, true);
}

QString AppController::sendSkypeCommand(const QString &command)
{
    if (!m_skypeApi)
        return u""_s;
    const std::optional<QString> reply = m_skypeApi->sendSkypeCommand(command);
    // No API, no reply and a null reply all give the same result, so callers cannot tell them
    // apart.
    if (!reply || reply->isNull())
        return u""_s;
    return *reply;
}

void AppController::postSkypeCommand(const QString &command)
{
    if (m_skypeApi)
        m_skypeApi->postSkypeCommand(command);
}
