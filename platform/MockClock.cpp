// SPDX-License-Identifier: MIT
#include "MockClock.h"

// m_replaced is declared last, so both times and the step are set before install() makes this
// clock the one read.
MockClock::MockClock(const QDateTime &utc, qint64 monotonicMs)
    : m_utc(utc.toUTC())
    , m_monotonicMs(monotonicMs)
    , m_replaced(install(this))
{ }

MockClock::~MockClock()
{
    install(m_replaced);
}

void MockClock::advanceMs(qint64 ms)
{
    m_utc = m_utc.addMSecs(ms);
    m_monotonicMs += ms;
}

QDateTime MockClock::readDateTimeUtc()
{
    const QDateTime now = m_utc;
    advanceMs(m_stepMs);
    return now;
}

qint64 MockClock::readMonotonicMs()
{
    // Kept before the move: with a step of 5, readings from 0 give 0, 5, 10.
    const qint64 now = m_monotonicMs;
    advanceMs(m_stepMs);
    return now;
}
