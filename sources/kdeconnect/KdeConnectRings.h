// SPDX-License-Identifier: MIT
#pragma once

#include "RecentIdSet.h"

#include <QString>

#include <optional>

// What KDE Connect's telephony plugin told of recently, so that a "missedCall"
// for a call whose ring was reported adds nothing. KDE Connect says a call
// rings, and later perhaps that it was missed, and nothing in between; a
// record lives for `lifetime` after its ring and is then dropped.
class KdeConnectRings
{
public:
    static constexpr qint64 defaultLifetimeMs = 120'000;
    // Records kept at most; beyond, the oldest goes first.
    static constexpr qsizetype maxRecords = 1000;

    explicit KdeConnectRings(qint64 lifetimeMs = defaultLifetimeMs)
        : m_latest(maxRecords, lifetimeMs)
    { }

    // A ring from device for number at nowMs (any monotonic origin): noted.
    void ring(const QString &device, const QString &number, qint64 nowMs);
    // A missed call: true when it must be reported as a ring of its own (no
    // ring of the same device and number within the lifetime); the record of
    // that ring is used up either way.
    bool missed(const QString &device, const QString &number, qint64 nowMs);
    // Drops the records older than the lifetime.
    void expire(qint64 nowMs) { m_latest.expire(nowMs); }
    // When the oldest record expires, if there is one.
    std::optional<qint64> nextExpiry() const { return m_latest.nextExpiry(); }
    qsizetype size() const { return m_latest.size(); }
    void setLifetime(qint64 ms) { m_latest.setLifetime(ms); }
    void clear() { m_latest.clear(); }

private:
    static QString key(const QString &device, const QString &number) { return device + u'\n' + number; }

    // The latest ring per device and number, oldest first.
    RecentIdSet<> m_latest;
};
