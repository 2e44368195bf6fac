// SPDX-License-Identifier: MIT
#pragma once

#include "CallModel.h"
#include "CallRecords.h"
#include "KVE_SkypeCall.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class AppController;

// The call tracker: reads each of Skype's lines into the record of its call
// and decides, from the line's property alone, when Corvane is told of a
// start or an end. It speaks through the controller's operations (log,
// postSkypeCommand, incomingCallDetected, incomingCallEnded,
// incomingCallMissed), which tests may override; the controller owns it and
// hands it every line (AppController::parseString).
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

    AppController &m_controller;
    CallRecords m_records;
};
