// SPDX-License-Identifier: MIT
#pragma once

#include "CallRecords.h"
#include "KVE_SkypeCall.h"

#include <QString>

#include <memory>

class AppController;

// The call tracker: reads each of Skype's lines into the record of its call
// and decides, from the line's property alone, when Corvane is told of a
// start or an end. It speaks through the controller's operations (log,
// postSkypeCommand, incomingCallDetected, incomingCallEnded,
// incomingCallMissed), which tests may override; the controller owns it and
// hands it every line (AppController::parseString).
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

    CallRecords &records() { return m_records; }
    const CallRecords &records() const { return m_records; }

private:
    AppController &m_controller;
    CallRecords m_records;
};
