// SPDX-License-Identifier: MIT
#pragma once

#include "CallRecords.h"

#include <functional>

// The tracker's time, which moves only when the test says so.
class FakeTimer : public TrackerTimer
{
public:
    explicit FakeTimer(qint64 start = 0)
        : time(start)
    { }

    qint64 now() const override { return time; }
    void wakeAt(qint64 at, std::function<void()> wake) override;
    // Moves time on, calling the wake-up that falls due (and any it sets
    // that is due by then too).
    void advance(qint64 milliseconds);

    qint64 time;
    qint64 due = 0;
    std::function<void()> wake;
};
