// SPDX-License-Identifier: MIT
#pragma once

#include "BoundedCallTable.h"
#include "CallModel.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

// One call as the monitor keeps it, from its first report to its end.
struct CallEntry
{
    // The Corvane identifier (an upper-case UUID): what the detection script
    // carried, or a fresh one for a call Corvane is not told of.
    QString identifier;
    // The source's id in the registration table ("skype", "sip", "modem",
    // "kdeconnect", "router", "pbx", "mqtt").
    QString source;
    // The device Corvane is told ("Skype", "SIP", "Phone", a phone's name).
    QString device;
    CallModel::Direction direction = CallModel::Direction::Incoming;
    // As the service gave it; empty when it gave none.
    QString number;
    // As the detection script carried it (stripped, prefixed, formatted);
    // empty while Corvane has not been told.
    QString preparedNumber;
    // The service's name; empty when it gave none.
    QString name;
    // The name the user's contacts give the number; empty when none does.
    QString contactName;
    // UTC. answered and end stay null until then.
    QDateTime start;
    QDateTime answered;
    QDateTime end;
    // Set at the end.
    std::optional<CallModel::Outcome> outcome;
    // Whole seconds: the service's own count where it gives one (Skype, the
    // router), else from the answer to the end; none for a call never answered.
    std::optional<qint64> duration;
    CallModel::CorvaneState corvane = CallModel::CorvaneState::Pending;
    // Why Corvane was not told (translated), for a failed or dropped script.
    QString corvaneProblem;
    // The scripts that failed or were dropped: what Send to Corvane Again
    // runs again, in this order, so that Corvane gets no entry twice.
    bool detectionScriptFailed = false;
    bool endScriptFailed = false;

    // The name to show: the contact's, else the service's (empty when neither).
    QString shownName() const { return contactName.isEmpty() ? name : contactName; }
};

// The one road every call takes through the monitor, whatever its source:
// the Skype tracker and the reporter of the other sources tell it each
// call's start, answer and end, and the script runner what became of the
// call's scripts; the call history, the notifications, the broker and the
// command per event follow its signals. GUI thread only.
//
// A call's start is announced before its detection script is handed to the
// runner, so that whoever keeps calls has it before anything else can
// happen to it. Open calls are bounded (maxOpenCalls): beyond that the
// oldest ends as unknown.
class CallJournal : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype maxOpenCalls = 8000;

    explicit CallJournal(QObject *parent = nullptr);

    // A call starts: entry holds its identifier, source, device, direction,
    // number and name; its start is now (Clock) unless set. An identifier
    // already open is ignored.
    void start(CallEntry entry);
    // The call was taken, now; once.
    void answer(const QString &identifier);
    // The call ended, now, with outcome; serviceDuration is the service's own
    // count of seconds, where it gives one. The call is forgotten afterwards.
    void end(const QString &identifier, CallModel::Outcome outcome, std::optional<qint64> serviceDuration = {});
    // What the detection script carried, once it was prepared.
    void setPreparedNumber(const QString &identifier, const QString &preparedNumber);
    // The name the user's contacts give the caller.
    void setContactName(const QString &identifier, const QString &contactName);
    // What Corvane was told, and which of the call's scripts failed or were
    // dropped (what Send to Corvane Again runs again); also for a call that
    // has ended, which only the signal carries on.
    void setCorvaneState(const QString &identifier, CallModel::CorvaneState state, const QString &problem = {},
        bool detectionScriptFailed = false, bool endScriptFailed = false);

    // The open call, or null.
    const CallEntry *openCall(const QString &identifier) const { return m_open.find(identifier); }
    qsizetype openCallCount() const { return m_open.size(); }

Q_SIGNALS:
    void callStarted(const CallEntry &call);
    void callAnswered(const CallEntry &call);
    void callEnded(const CallEntry &call);
    // The prepared number or the contact's name of an open call changed.
    void callChanged(const CallEntry &call);
    void corvaneStateChanged(const QString &identifier, CallModel::CorvaneState state, const QString &problem,
        bool detectionScriptFailed, bool endScriptFailed);

private:
    void finish(CallEntry &call, CallModel::Outcome outcome, std::optional<qint64> serviceDuration);

    BoundedCallTable<CallEntry> m_open { maxOpenCalls };
};
