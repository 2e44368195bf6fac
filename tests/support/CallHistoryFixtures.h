// SPDX-License-Identifier: MIT
// Calls for the history's suites and benchmark: entries as the journal hands
// them over, and history files filled in one go.
#pragma once

#include "CallHistoryStore.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <sqlite3.h>

namespace CallHistoryFixtures {

using namespace Qt::StringLiterals;

inline QDateTime baseTime()
{
    return QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
}

// An ended call: answered after 5 s unless it was missed, refused, ...
inline CallEntry endedCall(const QString &identifier, const QString &number, const QString &name,
    CallModel::Outcome outcome, const QDateTime &start = baseTime(),
    CallModel::Direction direction = CallModel::Direction::Incoming, const QString &source = u"sip"_s,
    const QString &device = u"SIP"_s)
{
    CallEntry call;
    call.identifier = identifier;
    call.source = source;
    call.device = device;
    call.direction = direction;
    call.number = number;
    call.preparedNumber = number;
    call.name = name;
    call.start = start;
    call.outcome = outcome;
    call.end = start.addSecs(60);
    if (outcome == CallModel::Outcome::Answered) {
        call.answered = start.addSecs(5);
        call.duration = 55;
    }
    call.corvane = direction == CallModel::Direction::Outgoing ? CallModel::CorvaneState::NotSent
                                                               : CallModel::CorvaneState::Sent;
    return call;
}

inline QString identifier(qint64 i)
{
    return u"00000000-0000-4000-8000-%1"_s.arg(i, 12, 10, QChar(u'0'));
}

// count answered and missed calls, one a minute from baseTime(), written into
// the history at path in one transaction; false when that failed.
inline bool fill(const QString &path, qint64 count)
{
    CallHistoryStore store;
    if (store.openForWriting(path) != CallHistoryStore::Status::Ok || !store.begin())
        return false;
    for (qint64 i = 0; i < count; ++i) {
        const QString number = u"+1 555-%1-%2"_s.arg(100 + i % 900).arg(i % 10000, 4, 10, QChar(u'0'));
        const QString name = i % 3 == 0 ? QString() : u"Caller %1"_s.arg(i);
        const CallModel::Outcome outcome = i % 5 == 0 ? CallModel::Outcome::Missed : CallModel::Outcome::Answered;
        CallEntry call = endedCall(identifier(i), number, name, outcome, baseTime().addSecs(60 * i));
        if (!store.upsert(call))
            return false;
    }
    return store.markMissedSeen() && store.commit();
}

// Runs sql on the file at path (created when create says so) through its own
// connection; the first column of the first row, as text.
inline QString query(const QString &path, const char *sql, bool create = false)
{
    sqlite3 *db = nullptr;
    QString result;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

} // namespace CallHistoryFixtures
