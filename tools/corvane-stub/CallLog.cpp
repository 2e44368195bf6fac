// SPDX-License-Identifier: MIT
#include "CallLog.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One prepared statement, finalised on every path.
class Statement
{
public:
    // A failed prepare is only recorded here, so callers have to check ok() before they bind or
    // step.
    Statement(sqlite3 *db, const char *sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    // Finalising a null statement does nothing, so a failed prepare needs no special case.
    // Statements are locals of the methods below and so are gone before the connection closes.
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_rc == SQLITE_OK; }
    bool bind(int index, const QString &text)
    {
        // The length passed on is counted in UTF-8 bytes, not characters. SQLITE_TRANSIENT makes
        // SQLite take its own copy, which is needed because utf8 dies when this method returns.
        const QByteArray utf8 = text.toUtf8();
        return sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    bool bindNull(int index) { return sqlite3_bind_null(m_stmt, index) == SQLITE_OK; }
    int step() { return sqlite3_step(m_stmt); }
    QString text(int column) const
    {
        // The text has to be fetched before its size: this call may convert the column to UTF-8,
        // and sqlite3_column_bytes then counts that form. The pointer holds only until the next
        // step, so the result is a copy.
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
    }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_ERROR;
};

// Stores UTC text in whole seconds: a time of 14:30:15.250 at +02:00 ends as 12:30:15Z. An invalid
// date gives empty text, which dateFromText turns back into an invalid date.
QString dateText(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}

QDateTime dateFromText(const QString &text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    return date.isValid() ? date.toUTC() : QDateTime();
}

} // namespace

QString CallLog::defaultPath()
{
    // A variable that is set but empty counts as unset.
    const QString explicitPath = qEnvironmentVariable("CORVANE_STUB_DB");
    if (!explicitPath.isEmpty())
        return explicitPath;
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is to be ignored.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + u"/.local/share"_s;
    return data + u"/corvane-stub/calls.sqlite"_s;
}

bool CallLog::isExplicitPath()
{
    return !qEnvironmentVariable("CORVANE_STUB_DB").isEmpty();
}

CallLog::~CallLog()
{
    // Closing a null handle does nothing, so a log that was never opened can be destroyed too.
    sqlite3_close(m_db);
}

// Always returns false, so that callers can report and return in one line. sqlite3_errmsg tells of
// the latest call on the connection, so this must run before any other SQLite call. A null handle
// means SQLite could not even allocate the connection.
bool CallLog::fail(const char *what)
{
    m_error = QString::fromUtf8(what) + u": "_s + (m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : u"out of memory"_s);
    return false;
}

bool CallLog::open(const QString &path, OpenMode mode)
{
    const bool create = mode != OpenMode::ReadOnly;
    const QString folder = QFileInfo(path).absolutePath();
    if (mode == OpenMode::CreateWithFolder && !QDir().mkpath(folder)) {
        m_error = u"cannot create the folder %1"_s.arg(folder);
        return false;
    }
    // A path the user named is taken as it is: a typo must not leave folders
    // behind (sqlite itself would only say "unable to open").
    if (mode == OpenMode::Create && !QFileInfo(folder).isDir()) {
        m_error
            = u"the folder %1 does not exist; create it or set CORVANE_STUB_DB to a file in an existing folder"_s.arg(
                folder);
        return false;
    }
    const int flags = create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK)
        return fail("cannot open the call log");
    // Several runners may write at once (two calls ending together).
    sqlite3_busy_timeout(m_db, 10'000);
    if (!create)
        return true;
    Statement schema(m_db,
                     "CREATE TABLE IF NOT EXISTS call_log_entries ("
                     " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                     " identifier TEXT NOT NULL,"
                     " number TEXT NOT NULL,"
                     " name TEXT NOT NULL,"
                     " device TEXT NOT NULL,"
                     " note TEXT NOT NULL DEFAULT '',"
                     " start_date TEXT,"
                     " end_date TEXT)");
    if (!schema.ok() || schema.step() != SQLITE_DONE)
        return fail("cannot create the call log");
    return true;
}

bool CallLog::addEntry(const QString &identifier, const QString &number, const QString &name, const QString &device,
                       const QDateTime &startDate)
{
    // end_date is left out and so stays NULL until endEntry sets it.
    Statement insert(m_db,
                     "INSERT INTO call_log_entries (identifier, number, name, device, note, start_date)"
                     " VALUES (?1, ?2, ?3, ?4, '', ?5)");
    // The chain stops at the first failure, so fail() still finds that call's error message.
    if (!insert.ok() || !insert.bind(1, identifier) || !insert.bind(2, number) || !insert.bind(3, name)
        || !insert.bind(4, device) || !insert.bind(5, dateText(startDate)) || insert.step() != SQLITE_DONE)
        return fail("cannot add the entry");
    return true;
}

bool CallLog::endEntry(const QString &identifier, const QString &text, const QDateTime &endDate)
{
    // One statement, so that two stubs ending calls together cannot
    // interleave between reading the note and writing it back.
    Statement update(m_db,
                     "UPDATE call_log_entries SET"
                     " note = CASE WHEN length(note) > 0 THEN note || char(13) || ?1 ELSE ?1 END,"
                     " end_date = ?2"
                     " WHERE id = (SELECT min(id) FROM call_log_entries WHERE identifier = ?3)");
    // The statement picks the lowest id when an identifier occurs twice. A note "a" and the text
    // "b" become "a", a carriage return, "b"; an empty note becomes just "b". With no such
    // identifier, min(id) is NULL, which equals no id, so the update succeeds without changing a
    // row.
    if (!update.ok() || !update.bind(1, text) || !update.bind(2, dateText(endDate)) || !update.bind(3, identifier)
        || update.step() != SQLITE_DONE)
        return fail("cannot update the entry");
    // Clears what an earlier failure left, so that false with an empty error can only mean that no
    // entry matched.
    m_error.clear();
    return sqlite3_changes(m_db) > 0;
}

// An empty list means an empty log; nullopt means that reading failed and errorString() says why.
std::optional<QList<CallLog::Entry>> CallLog::entries()
{
    Statement select(m_db,
                     "SELECT identifier, number, name, device, note, start_date, end_date"
                     " FROM call_log_entries ORDER BY id");
    if (!select.ok()) {
        fail("cannot read the call log");
        return std::nullopt;
    }
    QList<Entry> out;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        // The column numbers follow the order of the SELECT. Only the two dates may be NULL, so
        // only they are checked first.
        out.append(Entry{select.text(0), select.text(1), select.text(2), select.text(3), select.text(4),
                    select.isNull(5) ? QDateTime() : dateFromText(select.text(5)),
                    select.isNull(6) ? QDateTime() : dateFromText(select.text(6))});
    }
    // The loop also ends on an error, such as a database that stays locked. The rows read so far
    // are then dropped rather than returned as if complete.
    if (rc != SQLITE_DONE) {
        fail("cannot read the call log");
        return std::nullopt;
    }
    return out;
}
