// SPDX-License-Identifier: MIT
#pragma once

#include "BoundedCallTable.h"

#include <QString>
#include <QStringList>

#include <optional>

// The calls KDE Connect's telephony plugin told of recently, so that a
// "missedCall" ends the call whose ring was reported. KDE Connect says a call
// rings, and later perhaps that it was missed, and nothing in between: a
// record lives for `lifetime` after its ring and is then dropped, its call
// ending without a word of how (answered or declined on the phone).
class KdeConnectRings
{
public:
    static constexpr qint64 defaultLifetimeMs = 120'000;
    // Records kept at most; beyond, the oldest goes first.
    static constexpr qsizetype maxRecords = 1000;

    explicit KdeConnectRings(qint64 lifetimeMs = defaultLifetimeMs)
        : m_rings(maxRecords)
        , m_lifetimeMs(lifetimeMs)
    { }

    // A ring from device for number at nowMs (any monotonic origin), the call
    // callId: noted. The calls whose records it ended: an earlier ring of the
    // same device and number, the oldest record when there is no more room.
    QStringList ring(const QString &device, const QString &number, qint64 nowMs, const QString &callId);
    // A missed call: the call of the ring of the same device and number
    // within the lifetime, whose record is used up; none when the missed call
    // must be reported as a call of its own.
    std::optional<QString> missed(const QString &device, const QString &number, qint64 nowMs);
    // Drops the records older than the lifetime; their calls.
    QStringList expire(qint64 nowMs);
    // When the oldest record expires, if there is one.
    std::optional<qint64> nextExpiry() const;
    qsizetype size() const { return m_rings.size(); }
    void setLifetime(qint64 ms) { m_lifetimeMs = ms; }
    void clear() { m_rings.clear(); }

private:
    struct Ring
    {
        qint64 atMs = 0;
        QString callId;
    };
    static QString key(const QString &device, const QString &number) { return device + u'\n' + number; }

    // The latest ring per device and number, oldest first.
    BoundedCallTable<Ring> m_rings;
    qint64 m_lifetimeMs;
};
