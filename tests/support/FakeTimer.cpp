// SPDX-License-Identifier: MIT
#include "FakeTimer.h"

void FakeTimer::wakeAt(qint64 at, std::function<void()> wake)
{
    due = at;
    this->wake = std::move(wake);
}

void FakeTimer::advance(qint64 milliseconds)
{
    time += milliseconds;
    while (wake && time >= due) {
        // Taken first: the wake-up may set the next one.
        const std::function<void()> called = std::move(wake);
        wake = nullptr;
        called();
    }
}
