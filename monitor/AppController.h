// SPDX-License-Identifier: MIT
#pragma once

#include "BoundedCallTable.h"
#include "CallModel.h"
#include "CallRecords.h"
#include "CallSource.h"
#include "KVE_SkypeCall.h"
#include "ScriptResult.h"
#include "SkypeApi.h"
#include "SkypeCallTracker.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CallJournal;
struct CallEntry;
class CallSource;
class CallSourceReporter;
class KVE_LoggingScrollView;
class KVE_MinuteSecondFormatter;
class QAbstractButton;
class QLabel;
class QLineEdit;
class ScriptRunner;
class WindowInterface;

// The application controller: starts and stops monitoring, reads every line
// Skype sends (and what the console types), keeps one record per call and
// tells Corvane, through two scripts, when an incoming call starts and ends.
// Everything runs on the GUI thread; nothing here is locked.
//
// The app creates one controller, connects its outlets with the setters,
// wires the start/stop button to toggleMonitor(), the console's Return to
// sendCommand(), the sleep watcher to systemWillSleep()/systemDidWake(), the
// application's quit to applicationWillTerminate(), then calls awakeFromNib().
// The controller never takes ownership of an outlet.
class AppController : public QObject, public SkypeApiDelegate
{
    Q_OBJECT

public:
    // Runs the class initialisation (initialize()), then starts Stopped.
    explicit AppController(QObject *parent = nullptr);
    // Stops being Skype's delegate, so a framework that outlives the
    // controller never calls into a dead object. A Skype API that is not a
    // QObject must still exist at this point.
    ~AppController() override;

    // Registers the five application settings (shouldLog NO, startOnLaunch
    // YES, stripPrefix "", addPrefix "", formatPhoneNumbers NO) and those of
    // the call sources (their rows in CallSourceRegistry) once per process, whoever calls
    // first and from whichever thread.
    static void initialize();

    // ---- Outlets (none is owned; each may stay unset) ----------------------
    void setSkypeApi(SkypeApi *skypeApi);
    // Where log() writes; unset, log lines are dropped.
    void setLogTextView(KVE_LoggingScrollView *logTextView);
    // Placed at launch, then brought to the front: when the object is also a
    // QWidget it is shown, raised and activated.
    void setMainWindow(WindowInterface *mainWindow);
    // Placed at launch.
    void setPrefsWindow(WindowInterface *prefsWindow);
    // Titled "Start" while stopped and "Stop" while running (ui texts).
    void setStartStopButton(QAbstractButton *toggleButton);
    // The console's command line, read and upper-cased by sendCommand().
    void setCommandField(QLineEdit *commandTextField);
    // Where the reply to the last console command shows (plain text),
    // whatever shouldLog says: the log follows shouldLog as before.
    void setCommandReplyLabel(QLabel *commandReplyLabel);

    // ---- Call sources beyond Skype -----------------------------------------
    // Adds a source (not owned) whose calls Corvane is told of like Skype's
    // (CallSourceReporter). Each start request starts it when the setting
    // enabledKey reads YES, after configure() has handed it its settings;
    // stopping monitoring stops it. Skype is switched by skypeEnabled.
    void addCallSource(CallSource *source, const QString &enabledKey, std::function<void()> configure = {});

    // The state of the source switched by enabledKey, as the preferences show
    // it next to its switch: Skype's ("skypeEnabled") as the controller
    // follows it, every other one as it says; Disconnected for a key that
    // switches none. reason: why it is not connected, when it says.
    CallSource::State callSourceState(const QString &enabledKey, QString *reason = nullptr) const;

    // Every call of every source, from its start to its end, for the history,
    // the notifications and the broker to follow. Owned by the controller.
    CallJournal &callJournal() const { return *m_callJournal; }

    // ---- State -------------------------------------------------------------
    // True from a successful start request until monitoring stops: while
    // Skype or any other source is started.
    bool isRunning() const { return m_isRunning; }
    // Whether monitoring runs with a call source connected: Skype accepted the
    // attach (response 1) and has not gone away or been detached since, or
    // another started source follows its service.
    bool isConnected() const { return m_isConnected; }
    // Whether monitoring was running when the system last went to sleep.
    bool wasConnected() const { return m_wasConnected; }
    // The calls list, oldest record first (a snapshot).
    QList<std::shared_ptr<KVE_SkypeCall>> calls() const { return m_tracker.records().calls(); }
    qsizetype callCount() const { return m_tracker.records().size(); }

    // ---- The call tracker (SkypeCallTracker) --------------------------------
    // Reads one line: a Skype notification, a console command or reply, or
    // one of the controller's own texts. Logs it when shouldLog is on; a
    // line "CALL <id> <PROPERTY> <value>" keeps the record of its call, acting
    // on the property alone (STATUS, TYPE, PSTN_NUMBER, PARTNER_DISPNAME,
    // DURATION): asks Skype for a ringing call's type, number and name, and
    // decides when Corvane is told of a start or end. A record leaves once its
    // call reached a final status and its three replies came (or 5 s passed);
    // later lines about that call make no new record.
    void parseString(const QString &line) { m_tracker.parseString(line); }
    // The record for callID in the calls list, or a new one appended to it.
    std::shared_ptr<KVE_SkypeCall> skypeCallWithCallID(const QString &callID)
    {
        return m_tracker.skypeCallWithCallID(callID);
    }
    // Time for the records that wait for their replies; not owned, nullptr
    // for the event loop's. For tests: set it before the first line.
    void setTrackerTimer(TrackerTimer *timer) { m_tracker.records().setTimer(timer); }
    // Sends command to Skype; the reply, or "" (never null) when there is
    // none or no Skype API is connected.
    QString sendSkypeCommand(const QString &command);
    // Sends command to Skype without waiting for the reply (what the
    // tracker asks comes back as notification lines anyway).
    void postSkypeCommand(const QString &command);
    // Appends text, date-stamped, to the log view; dropped when none is set.
    virtual void log(const QString &text);
    // The same for a failure the user must see: shown as the log's error
    // lines are, whatever its words.
    virtual void logError(const QString &text);

    // ---- Telling Corvane ---------------------------------------------------
    // number stripped of stripPrefix (case ignored), with addPrefix added and
    // formatted when formatPhoneNumbers is on; the "Unknown" placeholder
    // (ui text) is returned as it is.
    QString preparedNumber(const QString &number) const;
    // number with strip removed from its start (case ignored; an empty strip
    // removes nothing) and add put in front: the prefixes' part of
    // preparedNumber(), for the preferences' example too.
    static QString prefixedNumber(const QString &number, const QString &strip, const QString &add);
    // Runs the detection script with preparedNumber(number); device
    // names the call's source ("Skype" for Skype's calls). Emits callDetected.
    // The call's prepared number goes to the journal first (its start, from
    // the tracker or the reporter, came before).
    virtual void incomingCallDetected(
        const QString &number, const QString &name, const QString &identifier, const QString &device);
    // The same with number exactly as given: an address or the placeholder,
    // which no preparation may touch.
    virtual void incomingCallDetectedAsIs(
        const QString &number, const QString &name, const QString &identifier, const QString &device);
    // Runs the end script: appends "Call duration: M:SS" to the entry's note
    // and sets its end date. Emits callEnded. A call whose detection script
    // failed gets none (Corvane has no entry to end): its end counts as
    // failed with it, for sendToCorvaneAgain().
    virtual void incomingCallEnded(const QString &identifier, qint64 duration);
    // A call Corvane was told of ended without being answered; Corvane gets
    // no end script for it. Emits callMissed.
    void incomingCallMissed(const QString &identifier);

    // Receives each script with the identifier of the call it is about (the
    // scripts of one call must run in the order handed over) and where to
    // say what became of it; the controller's own scriptRunner() unless
    // replaced. A handler that never calls done leaves the call's Corvane
    // state pending.
    //
    // Each result goes to the journal (setCorvaneState: sent, failed with the
    // problem and which script, dropped at quit); each failure logs one
    // error line naming the call ("Corvane was not told of the call from
    // ..."). The tracker never hears of them.
    using ScriptHandler
        = std::function<void(const QString &identifier, const QString &source, ScriptResultHandler done)>;
    void setScriptHandler(ScriptHandler handler);
    // The runner of the default handler, owned by the controller (quit ends it).
    ScriptRunner *scriptRunner() const { return m_scriptRunner; }

    // Runs again the scripts of call (a journal or history entry) that failed
    // or were dropped, in their order (detection, then end), from its
    // fields: identifier, preparedNumber, the name as sent, device and
    // duration; so Corvane gets no entry twice. The journal's Corvane state
    // follows. False, running nothing, when none failed or its scripts are
    // under way.
    bool sendToCorvaneAgain(const CallEntry &call);

    // The two script texts, exactly as run.
    static QString detectionScript(
        const QString &number, const QString &name, const QString &identifier, const QString &device);
    static QString endScript(const QString &identifier, const QString &durationText);

    // ---- Phone numbers -----------------------------------------------------
    // number formatted with the address book's phone formats, or unchanged.
    QString formatPhoneNumber(const QString &number) const;
    // number fitted into format, or nothing when it does not fit.
    std::optional<QString> formatPhoneNumber(const QString &number, const QString &format) const;

    // ---- SkypeApiDelegate --------------------------------------------------
    // "Corvane Skype Monitor" (not translated).
    QString clientApplicationName() const override;
    // 1 logs success and starts a new calls list (Skype may have numbered
    // its calls anew); 0 logs the failure and stops monitoring; anything else
    // logs an unknown response.
    void skypeAttachResponse(std::uint32_t responseCode) override;
    // Hands the line to parseString().
    void skypeNotificationReceived(const QString &notification) override;
    // Hand "Skype became available." / "Skype became unavailable." to
    // parseString(). A Skype that left took its calls with it: the calls
    // list starts anew. While other sources keep the monitor running, a Skype
    // that could not start is attached when it appears, and one that leaves
    // is logged.
    void skypeBecameAvailable(const QVariant &notification) override;
    void skypeBecameUnavailable(const QVariant &notification) override;

    // ---- Application delegate ----------------------------------------------
    // True: closing the last window quits.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

Q_SIGNALS:
    // What Corvane was told, for the rest of the desktop (notifications, the
    // tray): number and name as the detection script carries them.
    void callDetected(const QString &identifier, const QString &number, const QString &name, const QString &device);
    void callEnded(const QString &identifier, qint64 duration);
    void callMissed(const QString &identifier);
    // isRunning() and isConnected() changed, for the tray.
    void runningChanged(bool running);
    void connectedChanged(bool connected);
    // callSourceState() of the source switched by enabledKey changed.
    void callSourceStateChanged(const QString &enabledKey, CallSource::State state, const QString &reason);

public Q_SLOTS:
    // Once all outlets are set: makes the calls list, becomes Skype's
    // delegate, places the preferences and the main window, brings the main
    // window to the front, logs the launch and starts monitoring when
    // startOnLaunch is on.
    void awakeFromNib();
    // Running: stops. Stopped: asks Skype whether it runs and is available
    // and either connects (title "Stop") or logs why it cannot; does nothing
    // once applicationWillTerminate() has run.
    void toggleMonitor();
    // Disconnects and logs "Disconnected." when running; always titles the
    // button "Start" and leaves the controller Stopped.
    void stopMonitoring();
    // The console: upper-cases the command field, parses the command, sends
    // it to Skype and parses the reply when it comes ("" when none comes).
    // Works whether running or not.
    void sendCommand();
    // Remembers whether monitoring ran, then stops it.
    void systemWillSleep();
    // Starts again (toggles) when monitoring ran before the sleep.
    void systemDidWake();
    // Stops monitoring on the way out. The windows and the event loop live on
    // while the last scripts end: from here on no start request is taken.
    void applicationWillTerminate();

private:
    void setButtonTitle(const QString &key);
    void showCommandReply(quint64 command, const QString &reply);
    void setRunning(bool running);
    void setSkypeConnected(bool connected);
    // Works Skype's state out anew and announces a change.
    void updateSkypeState();
    // Works isConnected() out anew and announces a change.
    void updateConnected();

    struct CallSourceEntry
    {
        QPointer<CallSource> source;
        QString enabledKey;
        std::function<void()> configure;
    };
    // Starts the enabled sources; true when any of them started.
    bool startCallSources();
    void stopCallSources();
    bool anyCallSourceStarted() const;
    bool anyCallSourceConnected() const;
    bool anyCallSourceEnabled() const;
    // After a refused attach: Skype alone stops while another source runs.
    void stopSkype();

    SkypeApi *m_skypeApi = nullptr;
    // Set when the Skype API is also a QObject, so that a transport destroyed
    // before the controller is not called from the destructor.
    QPointer<QObject> m_skypeApiObject;
    bool m_skypeApiIsObject = false;
    bool m_isSkypeDelegate = false;
    WindowInterface *m_mainWindow = nullptr;
    // Widgets may be destroyed before the controller (at quit, when
    // applicationWillTerminate still logs): the guarded pointers then read null.
    QPointer<KVE_LoggingScrollView> m_logTextView;
    QPointer<QAbstractButton> m_toggleButton;
    QPointer<QLineEdit> m_commandTextField;
    QPointer<QLabel> m_commandReplyLabel;
    // Counts console commands: only the last one's reply is shown.
    quint64 m_commandCount = 0;
    WindowInterface *m_prefsWindow = nullptr;
    bool m_isRunning = false;
    bool m_wasConnected = false;
    bool m_isConnected = false;
    bool m_skypeConnected = false;
    bool m_terminating = false;
    // The calls whose scripts the controller handed over, while a result
    // may still come: what the failure lines name, and which script failed.
    enum class CorvaneScript { Detection, End };
    struct CorvaneCall
    {
        QString number; // as the detection script carried them
        QString name;
        int pending = 0;
        bool detectionPending = false;
        bool detectionFailed = false;
        bool endFailed = false;
        bool dropped = false;
        bool ended = false; // the journal heard its end
        QString problem;
    };
    CorvaneCall &corvaneCall(const QString &identifier);
    void handOverScript(const QString &identifier, CorvaneScript script, const QString &source);
    void scriptFinished(const QString &identifier, CorvaneScript script, const ScriptResult &result);
    void reportCorvaneState(const QString &identifier, const CorvaneCall &call);
    void corvaneCallEnded(const QString &identifier);
    QString durationText(qint64 duration);

    SkypeCallTracker m_tracker { *this };
    std::unique_ptr<KVE_MinuteSecondFormatter> m_durationFormatter;
    ScriptRunner *m_scriptRunner = nullptr;
    CallJournal *m_callJournal = nullptr;
    ScriptHandler m_scriptHandler;
    BoundedCallTable<CorvaneCall> m_corvaneCalls;

    // Whether Skype was asked to attach and has not been stopped since.
    bool m_skypeStarted = false;
    // Skype could not start while other sources did: it is attached as soon
    // as com.Skype.API gets an owner.
    bool m_waitingForSkype = false;
    CallSource::State m_skypeState = CallSource::State::Disconnected;
    std::vector<CallSourceEntry> m_callSources;
    CallSourceReporter *m_callSourceReporter = nullptr; // a child, made with the first source
};
