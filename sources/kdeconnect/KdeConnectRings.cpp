// SPDX-License-Identifier: MIT
#include "KdeConnectRings.h"

void KdeConnectRings::ring(const QString &device, const QString &number, qint64 nowMs)
{
    expire(nowMs);
    const QString k = key(device, number);
    m_latest.insert(k, nowMs);
    m_order.push_back({k, nowMs});
    // A ring repeated behind an older one leaves its earlier entry in the
    // middle of the list: compact now and then, so that it stays bounded.
    if (qsizetype(m_order.size()) > 2 * maxRecords) {
        std::erase_if(m_order, [this](const Ring &r) {
            const auto latest = m_latest.constFind(r.key);
            return latest == m_latest.constEnd() || latest.value() != r.atMs;
        });
    }
    while (m_latest.size() > maxRecords && !m_order.empty()) {
        const Ring oldest = m_order.front();
        m_order.pop_front();
        const auto latest = m_latest.constFind(oldest.key);
        if (latest != m_latest.constEnd() && latest.value() == oldest.atMs)
            m_latest.erase(latest);
    }
}

bool KdeConnectRings::missed(const QString &device, const QString &number, qint64 nowMs)
{
    expire(nowMs);
    // Used up: a second missedCall for the same ring is a call of its own.
    return !m_latest.remove(key(device, number));
}

void KdeConnectRings::expire(qint64 nowMs)
{
    while (!m_order.empty() && nowMs - m_order.front().atMs >= m_lifetimeMs) {
        const Ring oldest = m_order.front();
        m_order.pop_front();
        const auto latest = m_latest.constFind(oldest.key);
        if (latest != m_latest.constEnd() && latest.value() == oldest.atMs)
            m_latest.erase(latest);
    }
    // Entries whose record was used up stay in the order list until they
    // expire; drop them from the front now so that it stays short.
    while (!m_order.empty()) {
        const auto latest = m_latest.constFind(m_order.front().key);
        if (latest != m_latest.constEnd() && latest.value() == m_order.front().atMs)
            break;
        m_order.pop_front();
    }
}

std::optional<qint64> KdeConnectRings::nextExpiry() const
{
    if (m_order.empty())
        return std::nullopt;
    return m_order.front().atMs + m_lifetimeMs;
}

void KdeConnectRings::clear()
{
    m_latest.clear();
    m_order.clear();
}
