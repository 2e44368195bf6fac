// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <optional>

// "CALL <id> <PROPERTY> [value]": a Skype line or command about a call, its
// property upper-cased.
struct SkypeCallLine
{
    QString id;
    QString property;
    QString value;
};
std::optional<SkypeCallLine> readSkypeCallLine(const QString &line);

// What Skype adds by itself to the lines a scenario plays about its calls,
// for skype-simulator and skype-replay: "CALL <id> CONF_ID 0" before a call's
// first ring, and "CALL <id> DURATION 1", 2, ... once a second of scenario
// time while it is in progress (from STATUS INPROGRESS to its end status).
class SkypeCallClock
{
public:
    using Send = std::function<void(const QString &line)>;

    struct Call
    {
        bool confIdSent = false;
        bool inProgress = false;
        qint64 inProgressSince = 0;
        qint64 duration = 0; // of the last DURATION line sent
        QString status; // upper-cased
    };

    // Sends line, played at scenario time now (ms), and whatever Skype sends
    // before it.
    void play(const QString &line, qint64 now, const Send &send);
    // When the next DURATION line is due; none while no call is in progress.
    std::optional<qint64> nextTick() const;
    // Sends the DURATION lines due by now, call by call in order of id, so
    // that overlapping calls tick in a fixed order; after a call's lines,
    // ticked(id, first, last) if set.
    void tick(qint64 now, const Send &send,
        const std::function<void(const QString &id, qint64 first, qint64 last)> &ticked = nullptr);
    // Skype quit: its calls end with it.
    void clear() { m_calls.clear(); }
    const Call *call(const QString &id) const;

private:
    std::map<QString, Call> m_calls;
};
