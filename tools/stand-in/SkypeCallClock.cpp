// SPDX-License-Identifier: MIT
#include "SkypeCallClock.h"

#include <QStringList>

using namespace Qt::StringLiterals;

// Splits lines about calls into their parts and keeps, per call id, the state from which extra
// CONF_ID and DURATION lines are made. play() passes a line on and updates that state, nextTick()
// tells when the next second of a call is due, and tick() sends the seconds reached. Time is
// handed in by the caller, so nothing here runs by itself. Splitting at single spaces keeps the
// spacing inside a value.
std::optional<SkypeCallLine> readSkypeCallLine(const QString &line)
{
    const QStringList words = line.split(u' ');
    if (words.size() < 3 || words.at(0).compare(u"CALL"_s, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return SkypeCallLine { words.at(1), words.at(2).toUpper(), words.mid(3).join(u' ') };
}

void SkypeCallClock::play(const QString &line, qint64 now, const Send &send)
{
    static const QStringList endStatuses { u"FINISHED"_s, u"MISSED"_s, u"REFUSED"_s, u"BUSY"_s, u"CANCELLED"_s,
        u"FAILED"_s };
    const std::optional<SkypeCallLine> callLine = readSkypeCallLine(line);
    if (!callLine) {
        send(line);
        return;
    }
    // Creates the entry on the first line about an id, whatever its property, and from then on
    // call() finds it.
    Call &call = m_calls[callLine->id];
    if (callLine->property == u"CONF_ID"_s)
        call.confIdSent = true;
    const bool isStatus = callLine->property == u"STATUS"_s;
    const QString status = callLine->value.trimmed().toUpper();
    if (isStatus && status == u"RINGING"_s && !call.confIdSent) {
        // Skype names the conference of a call before it rings.
        call.confIdSent = true;
        send(u"CALL "_s + callLine->id + u" CONF_ID 0"_s);
    }
    send(line);
    if (!isStatus)
        return;
    call.status = status;
    // A repeated INPROGRESS does not restart the count. A status that is neither this nor an end
    // status leaves the call ticking.
    if (status == u"INPROGRESS"_s && !call.inProgress) {
        call.inProgress = true;
        call.inProgressSince = now;
        call.duration = 0;
    } else if (endStatuses.contains(status)) {
        call.inProgress = false;
    }
}

std::optional<qint64> SkypeCallClock::nextTick() const
{
    std::optional<qint64> next;
    for (const auto &[id, call] : m_calls) {
        if (!call.inProgress)
            continue;
        // Counted from the start, so late ticks do not add up: begun at 2500 with 3 seconds sent,
        // the next is due at 6500.
        const qint64 tick = call.inProgressSince + (call.duration + 1) * 1000;
        if (!next || tick < *next)
            next = tick;
    }
    return next;
}

void SkypeCallClock::tick(
    qint64 now, const Send &send, const std::function<void(const QString &id, qint64 first, qint64 last)> &ticked)
{
    for (auto &[id, call] : m_calls) {
        const qint64 first = call.duration + 1;
        // Catches up when several seconds have passed: with 1 sent, a start at 0 and now at 3000,
        // it sends 2 and 3.
        while (call.inProgress && call.inProgressSince + (call.duration + 1) * 1000 <= now) {
            ++call.duration;
            send(u"CALL "_s + id + u" DURATION "_s + QString::number(call.duration));
        }
        if (ticked && call.duration >= first)
            ticked(id, first, call.duration);
    }
}

const SkypeCallClock::Call *SkypeCallClock::call(const QString &id) const
{
    const auto found = m_calls.find(id);
    return found == m_calls.end() ? nullptr : &found->second;
}
