// SPDX-License-Identifier: MIT
#include "KdeConnectRings.h"

void KdeConnectRings::ring(const QString &device, const QString &number, qint64 nowMs)
{
    expire(nowMs);
    // A ring repeated counts from its latest time.
    m_latest.insert(key(device, number), nowMs);
}

bool KdeConnectRings::missed(const QString &device, const QString &number, qint64 nowMs)
{
    expire(nowMs);
    // Used up: a second missedCall for the same ring is a call of its own.
    return !m_latest.remove(key(device, number));
}
