// SPDX-License-Identifier: MIT
#pragma once

#include "CallModel.h"
#include "CallRecords.h"
#include "KVE_SkypeCall.h"

#include <QString>
#include <QStringView>

#include <deque>
#include <memory>
#include <optional>

class AppController;

// The call tracker: reads each of Skype's lines into the record of its call
// and decides, from the line's property alone, when Corvane is told of a
// start or an end. It speaks through the controller's operations (log,
// requestCallProperty, incomingCallDetected, incomingCallEnded,
// incomingCallMissed), which tests may override; the controller owns it and
// hands it every line (AppController::parseString).
//
// A ringing call's three GET answers come back later than the lines Skype
// sends meanwhile; the decisions need them first. So while a call's answers
// are out (CallRecords::replyWait at most) its later lines wait in its
// record, and are read in order once the answers are in: each call is
// decided as if its GET commands had been answered at once. Other calls'
// lines go on meanwhile.
//
// Every call also goes to the controller's journal: an incoming one when
// Corvane is told of it (the journal first), an outgoing one (TYPE
// OUTGOING_PSTN, OUTGOING_P2P) once its number and name are in, its answer
// at STATUS INPROGRESS, its end at its first final status with the outcome
// that status gives (outcomeOf()) and Skype's DURATION for an answered call.
// Corvane is told nothing more for it.
class SkypeCallTracker
{
public:
    explicit SkypeCallTracker(AppController &controller);
    SkypeCallTracker(const SkypeCallTracker &) = delete;
    SkypeCallTracker &operator=(const SkypeCallTracker &) = delete;

    // What AppController::parseString() documents.
    void parseString(const QString &line);
    // The record for callID in the calls list, or a new one appended to it.
    std::shared_ptr<KVE_SkypeCall> skypeCallWithCallID(const QString &callID);
    // Empties the calls list (Skype went, or came anew): the calls the
    // journal has open end as unknown.
    void forgetCalls();

    // How a call ended by its final status word (MISSED, REFUSED, BUSY,
    // CANCELLED, FAILED; FINISHED is answered when the call was in
    // progress, else missed); none for a status that is not final.
    static std::optional<CallModel::Outcome> outcomeOf(QStringView status, bool wasInProgress);

    CallRecords &records() { return m_records; }
    const CallRecords &records() const { return m_records; }

private:
    void startInJournal(CallRecords::Entry &entry, CallModel::Direction direction);
    void endInJournal(CallRecords::Entry &entry);
    // Whether line waits behind its call's answers (it is kept in the record).
    bool holdBack(const QString &line);
    // Reads line now: what parseString() does once a line's turn has come.
    void decide(const QString &line);
    void requestCallInfo(const QString &callID, const std::shared_ptr<KVE_SkypeCall> &call);
    void answered(const QString &callID, const std::weak_ptr<KVE_SkypeCall> &call, quint8 replyBit,
        const std::optional<QString> &reply);
    void waitOver(const QString &callID);
    // Reads the lines of the calls whose wait is over, once no line is being read.
    void readHeldLines();

    AppController &m_controller;
    CallRecords m_records;
    int m_reading = 0;
    // While a ring's requests go out: how many were answered before they returned.
    const KVE_SkypeCall *m_asking = nullptr;
    int m_answeredAtOnce = 0;
    std::deque<QString> m_released;
};
