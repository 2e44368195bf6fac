// SPDX-License-Identifier: MIT
#pragma once

#include "BoundedCallTable.h"

#include <QString>

#include <optional>

// Ids seen lately (calls ended or dropped, rings told of), so that a later
// word about one of them is taken for what it is: at most capacity of them,
// the one seen longest ago going first, and, with a lifetime, none kept longer
// than that after it was last seen. Times are milliseconds of a monotonic
// clock (Clock::monotonicMs()), and only count where there is a lifetime.
template <typename Key = QString> class RecentIdSet
{
public:
    explicit RecentIdSet(qsizetype capacity, std::optional<qint64> lifetimeMs = std::nullopt)
        : m_seen(capacity)
        , m_lifetimeMs(lifetimeMs)
    { }

    // Notes key as seen at nowMs, the newest, also when it was there already.
    void insert(const Key &key, qint64 nowMs = 0)
    {
        m_seen.remove(key);
        m_seen.insert(key, nowMs);
    }
    bool contains(const Key &key) const { return m_seen.contains(key); }
    // Whether key was there.
    bool remove(const Key &key) { return m_seen.remove(key); }

    // Drops the ids whose lifetime is over at nowMs.
    void expire(qint64 nowMs)
    {
        while (const auto *oldest = m_seen.oldest()) {
            if (!m_lifetimeMs || nowMs - oldest->value < *m_lifetimeMs)
                return;
            m_seen.remove(Key(oldest->key));
        }
    }
    // When the oldest id's lifetime is over; none when nothing expires.
    std::optional<qint64> nextExpiry() const
    {
        const auto *oldest = m_seen.oldest();
        if (!oldest || !m_lifetimeMs)
            return std::nullopt;
        return oldest->value + *m_lifetimeMs;
    }
    void setLifetime(std::optional<qint64> lifetimeMs) { m_lifetimeMs = lifetimeMs; }

    qsizetype size() const { return m_seen.size(); }
    bool isEmpty() const { return m_seen.isEmpty(); }
    void clear() { m_seen.clear(); }

private:
    BoundedCallTable<qint64, Key> m_seen;
    std::optional<qint64> m_lifetimeMs;
};
