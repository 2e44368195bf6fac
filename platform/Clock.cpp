// SPDX-License-Identifier: MIT
#include "Clock.h"

#include <QDeadlineTimer>

#include <atomic>

namespace {

class SystemClock : public Clock
{
};

// Null while the system's clock is read: made on first use, so that a
// reading during static initialisation finds it.
std::atomic<Clock *> s_clock { nullptr };

Clock &current()
{
    static SystemClock system;
    Clock *clock = s_clock.load(std::memory_order_acquire);
    return clock ? *clock : system;
}

} // namespace

Clock::~Clock() = default;

QDateTime Clock::currentDateTimeUtc()
{
    return current().readDateTimeUtc();
}

QDateTime Clock::currentDateTime()
{
    return currentDateTimeUtc().toLocalTime();
}

qint64 Clock::monotonicMs()
{
    return current().readMonotonicMs();
}

QDateTime Clock::readDateTimeUtc()
{
    return QDateTime::currentDateTimeUtc();
}

qint64 Clock::readMonotonicMs()
{
    return QDeadlineTimer::current().deadline();
}

Clock *Clock::install(Clock *clock)
{
    return s_clock.exchange(clock, std::memory_order_acq_rel);
}
