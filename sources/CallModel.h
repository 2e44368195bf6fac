// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The call model every source maps its service's states into, and that the
// history, the notifications and the broker read. Each source maps its own
// states by one table beside it (see sources/README.md).
namespace CallModel {

enum class Direction {
    Incoming,
    Outgoing,
};

// How a call ended.
enum class Outcome {
    Answered, // taken, then ended by either side
    Missed, // an incoming call nobody took
    Refused, // declined by the callee
    Busy, // the other side was busy
    Cancelled, // given up before it was taken (by the caller, or taken elsewhere)
    Failed, // the network or the service could not place or carry it
    Unknown, // the source went away mid-call, or the service did not say
};

// What Corvane was told of a call.
enum class CorvaneState {
    Pending, // its script is queued or running
    Sent, // every script it needed ran and succeeded
    Failed, // a script failed (the problem says how)
    NotSent, // Corvane is not told of such calls (outgoing ones)
    Dropped, // the monitor quit before a script had run
};

// Stable lower-case ids, as the export, the broker and the history's file
// write them: "incoming", "outgoing"; "answered", "missed", "refused", "busy",
// "cancelled", "failed", "unknown"; "pending", "sent", "failed", "not-sent",
// "dropped".
QString directionId(Direction direction);
QString outcomeId(Outcome outcome);
QString corvaneStateId(CorvaneState state);
std::optional<Direction> directionFromId(QStringView id);
std::optional<Outcome> outcomeFromId(QStringView id);
std::optional<CorvaneState> corvaneStateFromId(QStringView id);

} // namespace CallModel
