// SPDX-License-Identifier: MIT
#pragma once

#include "Clock.h"

// For tests: a clock that stands still until told to move. It is the one read
// from its construction to its destruction, when the one it replaced comes
// back (mocks nest, the last made going first).
class MockClock : public Clock
{
public:
    static QDateTime defaultStart() { return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC); }

    explicit MockClock(const QDateTime &utc = defaultStart(), qint64 monotonicMs = 0);
    ~MockClock() override;

    // Both clocks move on.
    void advanceMs(qint64 ms);
    void advanceSeconds(qint64 seconds) { advanceMs(seconds * 1000); }
    void setDateTimeUtc(const QDateTime &utc) { m_utc = utc.toUTC(); }
    void setMonotonicMs(qint64 ms) { m_monotonicMs = ms; }
    // Each reading of either clock moves both on by ms afterwards, so that
    // every date read differs from the one before (0, the default: they stand
    // still).
    void setStepPerReading(qint64 ms) { m_stepMs = ms; }

protected:
    QDateTime readDateTimeUtc() override;
    qint64 readMonotonicMs() override;

private:
    QDateTime m_utc;
    qint64 m_monotonicMs;
    qint64 m_stepMs = 0;
    Clock *m_replaced;
};
