// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTimer>

#include <functional>

// The system-log lines of a thing that may happen in floods (records dropped,
// caller text cut): one line when a burst starts, and one with the count of
// the rest once it stops (nothing for quietMs), at most one line a minute;
// what happens within the minute after a line is counted into the next.
// Reads the time from Clock, so that tests can step through it.
class BurstLog
{
public:
    static constexpr qint64 quietMs = 1000;
    static constexpr qint64 minimumGapMs = 60'000;

    // countFormat holds %1 for the count of the events not logged one by one.
    explicit BurstLog(QString countFormat);
    BurstLog(const BurstLog &) = delete;
    BurstLog &operator=(const BurstLog &) = delete;

    // One event; firstLine is asked for (and logged) only when the event
    // starts a burst that may be logged.
    void happened(const std::function<QString()> &firstLine);
    // Writes what is due by now (the timer calls it).
    void flush();

private:
    void arm(qint64 now);

    QString m_countFormat;
    bool m_inBurst = false;
    bool m_logged = false;
    qint64 m_lastLineAt = 0;
    qint64 m_lastEventAt = 0;
    qint64 m_counted = 0;
    QTimer m_timer;
};
