// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>

// The time the monitor reads: the wall clock (the dates of call records) and
// the monotonic clock (how long a call or a connection lasted, when a record
// expires). Everyone reads it through the static functions, so that a test can
// put a MockClock in its place for as long as the mock lives.
class Clock
{
public:
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;

    static QDateTime currentDateTimeUtc();
    // Local time.
    static QDateTime currentDateTime();
    // Milliseconds on the monotonic clock, of any origin.
    static qint64 monotonicMs();

protected:
    Clock() = default;
    virtual ~Clock();

    virtual QDateTime readDateTimeUtc();
    virtual qint64 readMonotonicMs();

    // Makes clock the one read (nullptr: the system's); returns the one it
    // replaces. Not for use while other threads read the clock.
    static Clock *install(Clock *clock);
};
