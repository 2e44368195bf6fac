// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <variant>

// Reading the two scripts the monitor sends to Corvane. The source is split
// into AppleScript tokens (words compared without regard to case, string
// literals with their escapes undone, punctuation, line breaks) and must match
// one of the two scripts token for token, its string literals aside.
namespace CorvaneScript {

// tell application "Corvane" to call detected number N name A device D identifier I
struct CallDetected
{
    QString number;
    QString name;
    QString device;
    QString identifier;
};

// The end script: append text (after a carriage return when the note holds
// text) to the note of the first entry with identifier, set its end date.
struct CallEnded
{
    QString identifier;
    QString text;
};

// Why the source is not one of the two scripts.
struct Error
{
    QString message;
};

using Script = std::variant<CallDetected, CallEnded, Error>;

Script parse(const QString &source);

} // namespace CorvaneScript
