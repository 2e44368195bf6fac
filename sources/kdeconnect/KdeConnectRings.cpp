// SPDX-License-Identifier: MIT
#include "KdeConnectRings.h"

QStringList KdeConnectRings::ring(const QString &device, const QString &number, qint64 nowMs, const QString &callId)
{
    QStringList ended = expire(nowMs);
    // A ring repeated is a call of its own: the one before ends unknown.
    const QString ringKey = key(device, number);
    if (const std::optional<Ring> before = m_rings.take(ringKey))
        ended << before->callId;
    if (const auto evicted = m_rings.insert(ringKey, Ring { nowMs, callId }))
        ended << evicted->value.callId;
    return ended;
}

std::optional<QString> KdeConnectRings::missed(const QString &device, const QString &number, qint64 nowMs)
{
    // Used up: a second missedCall for the same ring is a call of its own.
    // Records past their time are left for expire() to hand back.
    const QString ringKey = key(device, number);
    const Ring *found = m_rings.find(ringKey);
    if (!found || nowMs - found->atMs >= m_lifetimeMs)
        return std::nullopt;
    return m_rings.take(ringKey)->callId;
}

QStringList KdeConnectRings::expire(qint64 nowMs)
{
    QStringList expired;
    while (const auto *oldest = m_rings.oldest()) {
        if (nowMs - oldest->value.atMs < m_lifetimeMs)
            break;
        expired << oldest->value.callId;
        m_rings.remove(QString(oldest->key));
    }
    return expired;
}

std::optional<qint64> KdeConnectRings::nextExpiry() const
{
    const auto *oldest = m_rings.oldest();
    if (!oldest)
        return std::nullopt;
    return oldest->value.atMs + m_lifetimeMs;
}
