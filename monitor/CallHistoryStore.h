// SPDX-License-Identifier: MIT
#pragma once

#include "CallJournal.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One call as the history keeps it.
struct CallRecord
{
    // The row's id: a later call has a greater one.
    qint64 id = 0;
    CallEntry call;
    // A missed call the user has not seen in the Calls list yet.
    bool unseenMissed = false;
};

// Which calls a list shows, newest first.
struct CallView
{
    enum class Kind { All, Missed, Incoming, Outgoing };
    Kind kind = Kind::All;
    // A source id of the registration table; empty: every source.
    QString source;
    // As typed: matched against names and numbers, case ignored; digits alone
    // (with + - ( ) . / and spaces) also match a number whatever its separators.
    QString search;

    // A call's later changes (its end, its contact's name) can move it into
    // or out of this view.
    bool followsChanges() const { return kind == Kind::Missed || !search.trimmed().isEmpty(); }
    bool operator==(const CallView &) const = default;
};

// A row of a view without its id at hand: the offset-th call of the view at
// or below the call anchorId (0: from the newest call).
struct CallLocator
{
    qint64 anchorId = 0;
    qint64 offset = 0;
};

// The rows of a view: how many, and every stride-th call's id from the
// newest (anchors[i] is the call at rank i * stride), so that any rank is
// reached with a short offset from its anchor.
struct CallViewIndex
{
    qint64 count = 0;
    std::vector<qint64> anchors;
};

// The call history's SQLite file (docs/call-history.md): one row per call,
// WAL, the schema version in PRAGMA user_version, migrated on opening for
// writing and never on opening for reading. Every statement is prepared once
// with fixed text; values are bound, never written into the SQL.
//
// One thread at a time: the history's writer thread, or an export.
class CallHistoryStore
{
public:
    static constexpr int schemaVersion = 2;
    static constexpr int defaultStride = 256;

    enum class Status {
        Ok,
        Missing, // no file (reading only)
        NewerSchema, // left untouched
        Damaged, // not a database, or damaged
        Failed, // it cannot be opened or written (permissions, a full disk)
    };

    CallHistoryStore();
    ~CallHistoryStore();
    CallHistoryStore(const CallHistoryStore &) = delete;
    CallHistoryStore &operator=(const CallHistoryStore &) = delete;

    // $XDG_DATA_HOME/com.corvane.skypemonitor/calls.sqlite (a relative or
    // unset XDG_DATA_HOME counts as ~/.local/share).
    static QString defaultPath();

    // Creates the folder (0700) and the file (0600) when missing, tightens
    // their modes, migrates an older schema, ends the calls an earlier run
    // left open (unknown), marks their scripts still pending as dropped and
    // removes the calls deleted then. A newer schema is closed untouched.
    Status openForWriting(const QString &path);
    // Read only, as it is: an older schema this build knows is read as such.
    Status openForReading(const QString &path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // The schema version the open file has (after opening for writing: ours).
    int fileSchemaVersion() const { return m_fileVersion; }
    // Why the last operation failed, and whether it was damage (the file is
    // not a database, or a page is corrupt).
    QString errorString() const { return m_error; }
    bool lastErrorIsDamage() const { return m_damaged; }
    // Whether damage was seen since the last call; clears it.
    bool takeDamage() { return std::exchange(m_damaged, false); }

    // Keeps a damaged file and its WAL aside (<path>.corrupt-<yyyyMMddTHHmmss>,
    // an earlier copy never replaced); the new name, or empty.
    static QString moveAside(const QString &path);

    // ---- Writing ---------------------------------------------------------
    bool begin();
    bool commit();
    void rollback();
    bool inTransaction() const;

    // Adds the call or brings its row up to date (a deleted row stays deleted).
    bool upsert(const CallEntry &call);
    // What Corvane was told of the call; failedScripts (1 detection, 2 end)
    // unset keeps the row's.
    bool setCorvaneState(const QString &identifier, CallModel::CorvaneState state, const QString &problem,
        std::optional<int> failedScripts);
    bool markMissedSeen();
    // Hides the view's calls from the one at hiId down to the one at loId
    // under token, until undelete(token) or purgeDeleted().
    bool softDelete(const CallView &view, qint64 hiId, qint64 loId, qint64 token);
    bool undelete(qint64 token);
    bool purgeDeleted();
    // Every call, for good, and the file shrunk.
    bool clear();
    // Ended calls that started before cutoff.
    bool prune(const QDateTime &cutoff);

    // ---- Reading -----------------------------------------------------------
    qint64 unseenMissedCount();
    // count calls of view from the one at locator, newest first.
    QList<CallRecord> page(const CallView &view, const CallLocator &locator, qint64 count);
    // The id at locator, or none (past the end).
    std::optional<qint64> idAt(const CallView &view, const CallLocator &locator);
    // None when cancelled() said so (asked every few thousand rows) or on an error.
    std::optional<CallViewIndex> index(
        const CallView &view, qint64 stride = defaultStride, const std::function<bool()> &cancelled = {});
    // The view's calls newer than afterId, newest first, at most limit.
    QList<CallRecord> newer(const CallView &view, qint64 afterId, qint64 limit);
    std::optional<CallRecord> record(const QString &identifier);
    // How many calls of view are newer than the call, or none when it is not in the view.
    std::optional<qint64> rankOf(const CallView &view, const QString &identifier);

    // ---- Export --------------------------------------------------------------
    // The CSV export (README: "--export-calls") of every call, oldest first,
    // in one read: the header, then one line per call, CRLF-ended; write gets
    // the bytes in large blocks and returns false to stop.
    bool exportCsv(const std::function<bool(const char *data, size_t size)> &write);

    // The statements a view and the export run, with the values bound to a
    // view's ?1..?5 (a page binds ?6 anchor id, ?7 count, ?8 offset): for the
    // benchmark, whose yardstick is the sqlite3 shell running the same.
    static const char *pageStatement();
    static const char *indexStatement();
    static const char *exportStatement();
    static QStringList viewParameters(const CallView &view);

    // The search columns' text of a call, as the views match them.
    static QString searchText(const CallEntry &call);
    static QString searchDigits(const CallEntry &call);

private:
    class Statement;
    Status open(const QString &path, bool forWriting);
    Status createOrMigrate();
    bool migrateFrom1();
    bool exec(const char *sql);
    Statement &statement(int key, const char *sql);
    bool fail(int rc, const char *what);
    static void bindView(Statement &statement, const CallView &view);
    static CallRecord recordFrom(Statement &statement);

    sqlite3 *m_db = nullptr;
    QString m_path;
    int m_fileVersion = 0;
    QString m_error;
    bool m_damaged = false;
    std::vector<std::unique_ptr<Statement>> m_statements;
};
