// SPDX-License-Identifier: MIT
#include "BurstLog.h"

#include "Clock.h"
#include "SystemLog.h"

#include <algorithm>

// Events are either logged at once or counted; a single-shot timer runs flush(), which writes the
// count and rearms itself through arm() until neither a burst nor a count is left.
BurstLog::BurstLog(QString countFormat)
    : m_countFormat(std::move(countFormat))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { flush(); });
}

void BurstLog::happened(const std::function<QString()> &firstLine)
{
    const qint64 now = Clock::monotonicMs();
    // m_logged lets the very first event through: m_lastLineAt starts at 0, which a clock still
    // below minimumGapMs would take for a recent line.
    if (!m_inBurst && m_counted == 0 && (!m_logged || now - m_lastLineAt >= minimumGapMs)) {
        SystemLog::write(firstLine());
        m_logged = true;
        m_lastLineAt = now;
    } else {
        ++m_counted;
    }
    m_inBurst = true;
    m_lastEventAt = now;
    // A flood costs one timer start, not one per event.
    if (!m_timer.isActive())
        arm(now);
}

void BurstLog::flush()
{
    const qint64 now = Clock::monotonicMs();
    if (m_inBurst && now - m_lastEventAt >= quietMs)
        m_inBurst = false;
    if (m_counted > 0 && now - m_lastLineAt >= minimumGapMs) {
        SystemLog::write(m_countFormat.arg(m_counted));
        m_counted = 0;
        m_lastLineAt = now;
    }
    arm(now);
}

void BurstLog::arm(qint64 now)
{
    qint64 due = -1;
    if (m_inBurst)
        due = m_lastEventAt + quietMs;
    if (m_counted > 0)
        due = due < 0 ? m_lastLineAt + minimumGapMs : std::min(due, m_lastLineAt + minimumGapMs);
    // Line at 0, one more event at 500: the burst ends at 1500, the count is written at 60000,
    // then the timer stops.
    if (due < 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(int(std::clamp<qint64>(due - now, 0, minimumGapMs)));
}
