// SPDX-License-Identifier: MIT
#include "CallHistoryStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The history's own folder under $XDG_DATA_HOME.
constexpr char16_t folderName[] = u"com.corvane.skypemonitor";
constexpr char16_t fileName[] = u"calls.sqlite";
// Owner only. prepareFile() takes these bits away from group and others on what it finds already
// there as well, testing them with 077.
constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

// Between the fields of the search text: no typed text holds it.
constexpr QChar searchSeparator = QChar(0x1F);

// The layout of schema version 2 (docs/call-history.md). The columns a view
// filters on come first, so that a scan of the table decodes little of each row.
constexpr char createCalls2[] = "CREATE TABLE calls ("
                                " id INTEGER PRIMARY KEY,"
                                " deleted INTEGER NOT NULL DEFAULT 0,"
                                " seen INTEGER NOT NULL DEFAULT 1,"
                                " direction TEXT NOT NULL,"
                                " outcome TEXT,"
                                " source TEXT NOT NULL,"
                                " search_text TEXT NOT NULL,"
                                " search_digits TEXT NOT NULL,"
                                " identifier TEXT NOT NULL UNIQUE,"
                                " start_time TEXT NOT NULL,"
                                " answer_time TEXT,"
                                " end_time TEXT,"
                                " device TEXT NOT NULL,"
                                " number TEXT NOT NULL,"
                                " prepared_number TEXT NOT NULL,"
                                " name TEXT NOT NULL,"
                                " contact_name TEXT NOT NULL,"
                                " duration INTEGER,"
                                " corvane TEXT NOT NULL,"
                                " corvane_problem TEXT NOT NULL,"
                                " failed_scripts INTEGER NOT NULL DEFAULT 0)";
// The unseen missed calls, the deleted ones, and those an earlier run left
// open or pending are few: partial indexes keep counting, undoing and
// tidying them at start independent of the history's size.
constexpr char createIndexes2[] = "CREATE INDEX calls_unseen ON calls (id) WHERE seen = 0;"
                                  "CREATE INDEX calls_deleted ON calls (deleted) WHERE deleted <> 0;"
                                  "CREATE INDEX calls_open ON calls (id) WHERE outcome IS NULL;"
                                  "CREATE INDEX calls_pending ON calls (id) WHERE corvane = 'pending';";

// Parameters ?1..?5 of every view: direction, outcome, source, folded search
// text, search digits; each empty when it does not narrow the view.
#define CALL_VIEW_FILTER                                                                                               \
    " deleted = 0 AND (?1 = '' OR direction = ?1) AND (?2 = '' OR outcome = ?2) AND (?3 = '' OR source = ?3)"          \
    " AND (?4 = '' OR instr(search_text, ?4) > 0 OR (?5 <> '' AND instr(search_digits, ?5) > 0))"

// recordFrom() reads these columns by position, from 0 (id) to 17 (failed_scripts), so a change of
// order or number here needs the same change there. Statements that add CALL_VIEW_FILTER leave ?1
// to ?5 to it and number their own parameters from ?6.
#define CALL_RECORD_COLUMNS                                                                                            \
    "SELECT id, seen, direction, outcome, source, identifier, start_time, answer_time, end_time, device, number,"      \
    " prepared_number, name, contact_name, duration, corvane, corvane_problem, failed_scripts FROM calls"

// ?6 is the highest id wanted, ?7 the number of rows and ?8 how many matching rows to skip first.
// Calls that arrive later get higher ids, so they do not shift a page that is read from a fixed
// ?6.
constexpr char pageSql[]
    = CALL_RECORD_COLUMNS " WHERE id <= ?6 AND" CALL_VIEW_FILTER " ORDER BY id DESC LIMIT ?7 OFFSET ?8";
constexpr char indexSql[] = "SELECT id FROM calls WHERE" CALL_VIEW_FILTER " ORDER BY id DESC";
// Eleven columns in the order of the header line in exportCsv(), oldest call first. The name is
// the contact's when there is one, else the one that came with the call.
constexpr char exportSql[] = "SELECT identifier, start_time, end_time, direction, outcome, source, device, number,"
                             " CASE WHEN contact_name <> '' THEN contact_name ELSE name END, duration, corvane"
                             " FROM calls WHERE deleted = 0 ORDER BY id";
// Version 1 knew no deleted calls; it is read as it is.
constexpr char exportSql1[] = "SELECT identifier, start_time, end_time, direction, outcome, source, device, number,"
                              " CASE WHEN contact_name <> '' THEN contact_name ELSE name END, duration, corvane"
                              " FROM calls ORDER BY id";

// Slots of m_statements, one for each cached statement. StatementCount has to stay last, since
// statement() sizes the vector by it.
enum StatementKey {
    UpsertKey,
    CorvaneKey,
    MarkSeenKey,
    UnseenKey,
    PageKey,
    IdAtKey,
    IndexKey,
    NewerKey,
    RecordKey,
    ViewIdKey,
    RankKey,
    SoftDeleteKey,
    UndeleteKey,
    PurgeKey,
    ClearKey,
    PruneKey,
    StatementCount,
};

// Stands for ?6 when a locator has no anchor: each id is at most this, so the read starts at the
// newest call.
constexpr qint64 noBound = std::numeric_limits<qint64>::max();

// Whole seconds in UTC, as in 2024-03-05T09:07:00Z. The fixed width makes the order of the texts
// the order of the times, which prune() relies on. An invalid date gives a null string, which
// bindOrNull() stores as NULL.
QString dateText(const QDateTime &date)
{
    return date.isValid() ? date.toUTC().toString(Qt::ISODate) : QString();
}

// "yyyy-MM-ddTHH:mm:ssZ", as written: read by hand, since a page of calls
// holds three per row and QDateTime's own reader is many times slower.
QDateTime dateFromText(const char *text, size_t size)
{
    // Reads length decimal digits from position at, or gives -1 at the first character that is not
    // one. For "2024-03-05T09:07:00Z", number(5, 2) is 3.
    const auto number = [text](size_t at, size_t length) {
        int value = 0;
        for (size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // The size is tested first, so that the fixed positions are only looked at in a text of 20
    // characters. Text of another shape takes Qt's slower reader.
    if (size != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':'
        || text[19] != 'Z')
        return QDateTime::fromString(QString::fromUtf8(text, qsizetype(size)), Qt::ISODate);
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    return QDateTime(date, time, Qt::UTC);
}

// Keeps only the digits and writes each as ASCII, whatever script it came in: "+49 (30) 12"
// becomes "493012". Stored numbers and typed searches both pass through here, so they can be
// compared character by character.
QString digitsOf(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        if (c.isDigit())
            digits += QChar(u'0' + c.digitValue());
    }
    return digits;
}

// What a typed search matches in the search columns.
struct SearchTerms
{
    QString text;
    QString digits;
};

// Typed "030-12 3" gives the text "030-12 3" and the digits "030123", so it also finds a number
// stored as "030 123". Typed "Ann 5" gives the text "ann 5" and no digits, because a letter rules
// out a number. Blank input leaves both empty, which narrows nothing.
SearchTerms searchTerms(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    SearchTerms terms { trimmed.toCaseFolded(), QString() };
    // Digits alone with a number's separators also match across separators.
    static const QString separators = u" +-()./"_s;
    // Also stays true for separators alone, such as "+-". The digits are then empty, and the
    // filter skips its digit test for empty digits.
    bool numberLike = true;
    for (QChar c : trimmed) {
        if (!c.isDigit() && !separators.contains(c)) {
            numberLike = false;
            break;
        }
    }
    if (numberLike)
        terms.digits = digitsOf(trimmed);
    return terms;
}

// SQLite's extended codes carry the primary code in their low byte: 267 (SQLITE_CORRUPT_VTAB) &
// 0xff is 11 (SQLITE_CORRUPT). Other errors, such as a lock or a full disk, say nothing about the
// file's content and do not count as damage.
bool isDamage(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

} // namespace

// Owns one prepared statement and finalizes it when destroyed. The long-lived ones sit in
// m_statements and are fetched through statement(); those needed once, while opening, migrating or
// exporting, are locals. Parameters count from 1 and result columns from 0, as in SQLite. It must
// not outlive the connection it was prepared on.
class CallHistoryStore::Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        // PERSISTENT tells SQLite that the statement will be kept for long and used many times.
        m_rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_rc == SQLITE_OK; }
    int prepareError() const { return m_rc; }
    // Ready for a new run: the last one finished, its values unbound.
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    void bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because utf8 is gone
        // when bind() returns, before the statement is stepped.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    // A null string binds NULL.
    void bindOrNull(int index, const QString &text)
    {
        if (text.isNull())
            sqlite3_bind_null(m_stmt, index);
        else
            bind(index, text);
    }
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    void bindNull(int index) { sqlite3_bind_null(m_stmt, index); }
    int step() { return sqlite3_step(m_stmt); }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    QString text(int column) const
    {
        // The text is fetched before its byte count: sqlite3_column_text() may convert the value,
        // and the count has to be that of the converted text.
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
    }
    // Hands out SQLite's own buffer without a copy, or null for a NULL column. It holds only until
    // the statement is stepped, reset or finalized, so the caller must use or copy it before the
    // next row. An integer column is converted to its decimal text.
    const char *rawText(int column, size_t *size) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        *size = size_t(sqlite3_column_bytes(m_stmt, column));
        return data;
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_ERROR;
};

CallHistoryStore::CallHistoryStore() = default;

CallHistoryStore::~CallHistoryStore()
{
    close();
}

QString CallHistoryStore::defaultPath()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is to be ignored.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + u"/.local/share"_s;
    return data + u'/' + QString::fromUtf16(folderName) + u'/' + QString::fromUtf16(fileName);
}

void CallHistoryStore::close()
{
    // The cached statements go first, since sqlite3_close() refuses a connection that still has
    // unfinalized statements. m_error and m_damaged stay as they are, so open() can still choose
    // its status by them after closing.
    m_statements.clear();
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    m_fileVersion = 0;
}

// Always returns false, so that a caller can report and leave in one expression. It has to run
// before close(), because the detailed message belongs to the connection; without one only the
// general text of rc is left. m_damaged, once set, stays set until the next open(), so a later
// harmless error does not hide the damage.
bool CallHistoryStore::fail(int rc, const char *what)
{
    m_damaged = m_damaged || isDamage(rc);
    const QString reason = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    m_error = QString::fromUtf8(what) + u": "_s + reason;
    return false;
}

bool CallHistoryStore::exec(const char *sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK || fail(rc, "cannot run a statement");
}

// Prepares a statement on first use and hands back the same one afterwards. sql is not looked at
// again once the slot is filled, so a key must stand for the same text at each call. The reference
// comes back reset and unbound, and the next call with the same key resets it again: read what you
// need from it before that.
CallHistoryStore::Statement &CallHistoryStore::statement(int key, const char *sql)
{
    // close() empties the vector, so it gets its slots again at the first use after each open.
    if (m_statements.empty())
        m_statements.resize(StatementCount);
    std::unique_ptr<Statement> &slot = m_statements[size_t(key)];
    if (!slot || !slot->ok())
        slot = std::make_unique<Statement>(m_db, sql);
    slot->reset();
    return *slot;
}

// Gives the new path, or an empty string when the file could not be renamed; then its WAL and
// shared-memory files are left alone too.
QString CallHistoryStore::moveAside(const QString &path)
{
    const QString base = path + u".corrupt-"_s + QDateTime::currentDateTime().toString(u"yyyyMMddTHHmmss"_s);
    // With the name for this second taken, -1 is tried, then -2, and so on. The link test is there
    // because exists() is false for a symbolic link whose target is missing, although the name is
    // in use.
    QString aside = base;
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = base + u'-' + QString::number(n);
    if (!QFile::rename(path, aside))
        return QString();
    // What the WAL holds belongs to the file: it goes along, so that opening
    // the copy shows everything there was.
    if (QFileInfo::exists(path + u"-wal"_s))
        QFile::rename(path + u"-wal"_s, aside + u"-wal"_s);
    // The shared-memory file is only an index of the WAL, which SQLite builds anew when the moved
    // file is opened.
    QFile::remove(path + u"-shm"_s);
    return aside;
}

namespace {

// The history's folder 0700 and the file 0600, made so before SQLite opens
// it (its WAL and shared-memory files take the file's mode).
bool prepareFile(const QString &path, QString *error)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QByteArray folderBytes = QFile::encodeName(folder);
    // Parent folders are made with the usual mode and only the last one with folderMode. EEXIST is
    // the normal case from the second run on.
    if (!QDir().mkpath(QFileInfo(folder).absolutePath())
        || (::mkdir(folderBytes.constData(), folderMode) != 0 && errno != EEXIST)) {
        *error = u"cannot create the folder %1: %2"_s.arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st
    {
    };
    // A folder that was there before with wider rights is narrowed, but only when it belongs to
    // this user: 0755 & 077 is 055, so it becomes 0700.
    if (::stat(folderBytes.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) != 0
        && st.st_uid == ::getuid())
        ::chmod(folderBytes.constData(), folderMode);

    const QByteArray fileBytes = QFile::encodeName(path);
    // Creates an empty file, which SQLite takes as an empty database, and leaves the content of an
    // existing one alone. O_NOFOLLOW makes the open fail with ELOOP when path is a symbolic link;
    // that is no error here, but the mode of the link's target is then not touched.
    const int fd = ::open(fileBytes.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, fileMode);
    if (fd < 0 && errno != ELOOP) {
        *error = u"cannot create %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (fd >= 0) {
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
            ::fchmod(fd, fileMode);
        ::close(fd);
    }
    return true;
}

} // namespace

CallHistoryStore::Status CallHistoryStore::openForWriting(const QString &path)
{
    return open(path, true);
}

CallHistoryStore::Status CallHistoryStore::openForReading(const QString &path)
{
    return open(path, false);
}

// Both ways of opening read the schema version first. Reading ends there and changes nothing in
// the schema; writing goes on to WAL, the connection's settings and createOrMigrate(). When it
// does not end in Ok the store is closed again, and m_error holds the reason.
CallHistoryStore::Status CallHistoryStore::open(const QString &path, bool forWriting)
{
    close();
    m_path = path;
    m_error.clear();
    m_damaged = false;
    if (forWriting) {
        if (!prepareFile(path, &m_error))
            return Status::Failed;
    } else if (!QFileInfo::exists(path)) {
        m_error = u"no call history at %1"_s.arg(path);
        return Status::Missing;
    }
    // No SQLITE_OPEN_CREATE: for writing, prepareFile() has already made the file with the right
    // mode, and reading must not create one.
    const int flags = forWriting ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    // SQLite usually hands out a connection even when opening fails. It supplies the message for
    // fail() and must be closed like any other.
    if (rc != SQLITE_OK) {
        fail(rc, "cannot open the call history");
        close();
        return m_damaged ? Status::Damaged : Status::Failed;
    }
    // Waits up to two seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(m_db, 2000);
    // Until the schema is known to be ours, closing must not even checkpoint
    // the WAL into the file: a newer one is left exactly as it is.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int version = 0;
    {
        Statement pragma(m_db, "PRAGMA user_version");
        // sqlite3_open_v2() hardly touches the file, so this first read is where a file that is no
        // database shows itself.
        rc = pragma.ok() ? pragma.step() : pragma.prepareError();
        if (rc != SQLITE_ROW) {
            fail(rc, "cannot read the call history");
            close();
            return m_damaged ? Status::Damaged : Status::Failed;
        }
        version = int(pragma.integer(0));
    }
    if (version > schemaVersion) {
        m_error = u"its schema version %1 is newer than this monitor's (%2)"_s.arg(version).arg(schemaVersion);
        close();
        return Status::NewerSchema;
    }
    // Version 0 is what SQLite reports for a file that never had one set. Without any table it is
    // a new, empty history; with tables it belongs to something else.
    if (version == 0) {
        Statement count(m_db, "SELECT count(*) FROM sqlite_master");
        rc = count.ok() ? count.step() : count.prepareError();
        if (rc != SQLITE_ROW || count.integer(0) > 0) {
            // Some other database under our name: kept aside like a damaged one.
            if (rc == SQLITE_ROW)
                m_error = u"it is not a call history (no schema version)"_s;
            else
                fail(rc, "cannot read the call history");
            m_damaged = m_damaged || rc == SQLITE_ROW;
            close();
            return m_damaged ? Status::Damaged : Status::Failed;
        }
    }
    // exportCsv() chooses its SQL by this version, since a file opened for reading is not migrated
    // and may still be version 0 or 1.
    m_fileVersion = version;
    if (!forWriting)
        return Status::Ok;
    // The schema is known now and this connection will write, so closing may move the WAL's
    // content into the file again.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    // WAL: readers (an export) never wait for the writer. NORMAL: a commit
    // survives the monitor being killed; only power loss may take the last ones.
    {
        Statement wal(m_db, "PRAGMA journal_mode = WAL");
        rc = wal.ok() ? wal.step() : wal.prepareError();
        if (rc != SQLITE_ROW || wal.text(0) != u"wal") {
            if (rc == SQLITE_ROW)
                m_error = u"cannot switch the call history to WAL"_s;
            else
                fail(rc, "cannot switch the call history to WAL");
            close();
            return m_damaged ? Status::Damaged : Status::Failed;
        }
    }
    // Deleted calls are overwritten where they lay (they are personal data).
    if (!exec("PRAGMA synchronous = NORMAL; PRAGMA secure_delete = FAST; PRAGMA temp_store = MEMORY")) {
        close();
        return Status::Failed;
    }
    const Status status = createOrMigrate();
    if (status != Status::Ok)
        close();
    return status;
}

// Creating, migrating and tidying form one transaction together with the new version number. If
// any step fails, the rollback leaves the file with its former tables and version, and the next
// open starts over from there. A file already at version 2 skips both branches and is only tidied.
CallHistoryStore::Status CallHistoryStore::createOrMigrate()
{
    const auto failed = [this] {
        rollback();
        return m_damaged ? Status::Damaged : Status::Failed;
    };
    if (!begin())
        return failed();
    if (m_fileVersion == 0) {
        if (!exec(createCalls2) || !exec(createIndexes2))
            return failed();
    } else if (m_fileVersion == 1 && !migrateFrom1()) {
        return failed();
    }
    // An earlier run that ended without a word (killed, a crash) left its
    // open calls without an end and their scripts without an answer.
    static_assert(schemaVersion == 2, "the version written below");
    // The tidying needs the columns of version 2, so it comes after the table was created or
    // rebuilt. Calls that were hidden but not yet removed when an earlier run ended are deleted
    // here.
    if (!exec("PRAGMA user_version = 2") || !exec("UPDATE calls SET outcome = 'unknown' WHERE outcome IS NULL")
        || !exec("UPDATE calls SET corvane = 'dropped' WHERE corvane = 'pending'") || !purgeDeleted() || !commit())
        return failed();
    m_fileVersion = schemaVersion;
    return Status::Ok;
}

// Version 1 had no search columns, no seen, deleted or failed-scripts flags,
// and the filtered columns last: the table is built anew.
bool CallHistoryStore::migrateFrom1()
{
    if (!exec("ALTER TABLE calls RENAME TO calls_1") || !exec(createCalls2))
        return false;
    Statement select(m_db,
        "SELECT id, identifier, source, device, direction, number, prepared_number, name, contact_name,"
        " start_time, answer_time, end_time, outcome, duration, corvane, corvane_problem FROM calls_1");
    // Ids are carried over, so the order of the calls stays. Old calls count as seen, which keeps
    // them out of the unseen count; deleted and failed_scripts take their default 0.
    Statement insert(m_db,
        "INSERT INTO calls (id, seen, direction, outcome, source, search_text, search_digits, identifier,"
        " start_time, answer_time, end_time, device, number, prepared_number, name, contact_name,"
        " duration, corvane, corvane_problem)"
        " VALUES (?1, 1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)");
    if (!select.ok())
        return fail(select.prepareError(), "cannot read the old call history");
    if (!insert.ok())
        return fail(insert.prepareError(), "cannot migrate the call history");
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        // Only the fields that searchText() and searchDigits() look at, and the identifier, are
        // filled in; the other columns go straight from select to insert.
        CallEntry call;
        call.identifier = select.text(1);
        call.number = select.text(5);
        call.preparedNumber = select.text(6);
        call.name = select.text(7);
        call.contactName = select.text(8);
        insert.reset();
        insert.bind(1, select.integer(0));
        insert.bind(2, select.text(4));
        // NULL has to stay NULL: createOrMigrate() finds the calls left open by `outcome IS NULL`
        // after this. The same care goes to the answer time, the end time and the duration.
        select.isNull(12) ? insert.bindNull(3) : insert.bind(3, select.text(12));
        insert.bind(4, select.text(2));
        insert.bind(5, searchText(call));
        insert.bind(6, searchDigits(call));
        insert.bind(7, call.identifier);
        insert.bind(8, select.text(9));
        select.isNull(10) ? insert.bindNull(9) : insert.bind(9, select.text(10));
        select.isNull(11) ? insert.bindNull(10) : insert.bind(10, select.text(11));
        insert.bind(11, select.text(3));
        insert.bind(12, call.number);
        insert.bind(13, call.preparedNumber);
        insert.bind(14, call.name);
        insert.bind(15, call.contactName);
        select.isNull(13) ? insert.bindNull(16) : insert.bind(16, select.integer(13));
        insert.bind(17, select.text(14));
        insert.bind(18, select.text(15));
        if (const int irc = insert.step(); irc != SQLITE_DONE)
            return fail(irc, "cannot migrate the call history");
    }
    // The select must have run to its end, both so that no call is lost and because SQLite does
    // not drop a table that a statement is still reading.
    if (rc != SQLITE_DONE)
        return fail(rc, "cannot read the old call history");
    // DROP TABLE takes the old table's own indexes with it. The new ones are built once over the
    // full table rather than kept up with each insert.
    return exec("DROP TABLE calls_1") && exec(createIndexes2);
}

// IMMEDIATE takes the write lock now, waiting at most the busy timeout, instead of failing at a
// later write inside the transaction.
bool CallHistoryStore::begin()
{
    return exec("BEGIN IMMEDIATE");
}

bool CallHistoryStore::commit()
{
    return exec("COMMIT");
}

// Does nothing without an open transaction, as when SQLite has already rolled back by itself after
// an error. ROLLBACK bypasses exec(), so that a failure here does not replace the reason in
// m_error.
void CallHistoryStore::rollback()
{
    if (inTransaction())
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool CallHistoryStore::inTransaction() const
{
    // SQLite leaves autocommit mode, and so gives 0, between BEGIN and the end of the transaction.
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

const char *CallHistoryStore::pageStatement()
{
    return pageSql;
}

const char *CallHistoryStore::indexStatement()
{
    return indexSql;
}

const char *CallHistoryStore::exportStatement()
{
    return exportSql;
}

// The values for ?1 to ?5, in that order. Incoming calls searched for "030-12" from any source
// give "incoming", "", "", "030-12", "03012"; missed calls put "missed" second and leave the
// direction open. Null strings are made empty, because the filter tests for '' and a comparison
// with NULL would match no row.
QStringList CallHistoryStore::viewParameters(const CallView &view)
{
    using Kind = CallView::Kind;
    const SearchTerms terms = searchTerms(view.search);
    return { view.kind == Kind::Incoming  ? u"incoming"_s
            : view.kind == Kind::Outgoing ? u"outgoing"_s
                                          : u""_s,
        view.kind == Kind::Missed ? u"missed"_s : u""_s, view.source.isNull() ? u""_s : view.source,
        terms.text.isNull() ? u""_s : terms.text, terms.digits.isNull() ? u""_s : terms.digits };
}

// Folded the same way as the typed text in searchTerms(), so that instr(), which compares exactly,
// finds a match whatever the case. The separators keep a match from running from the end of one
// field into the next.
QString CallHistoryStore::searchText(const CallEntry &call)
{
    const QString text = call.contactName + searchSeparator + call.name + searchSeparator + call.number
        + searchSeparator + call.preparedNumber;
    return text.toCaseFolded();
}

// The number as it came and as it was prepared, digits only: "030 12-34" and "+49 30 1234" give
// "0301234 49301234". Typed digits hold no space, so a match cannot span the two.
QString CallHistoryStore::searchDigits(const CallEntry &call)
{
    return digitsOf(call.number) + u' ' + digitsOf(call.preparedNumber);
}

// Writes a call whether it is new or known; the identifier decides. For a known call the id,
// direction, source, start time and deleted mark keep their first values, so it keeps its place in
// the list, and a call the user deleted stays hidden when a late change arrives.
bool CallHistoryStore::upsert(const CallEntry &call)
{
    // A known call becomes unseen only at the step from open (NULL) to missed. Writing the same
    // missed call again, say after its script has answered, keeps seen as it is, so a call already
    // marked as seen does not return to the count.
    Statement &upsert = statement(UpsertKey,
        "INSERT INTO calls (seen, direction, outcome, source, search_text, search_digits, identifier, start_time,"
        " answer_time, end_time, device, number, prepared_number, name, contact_name, duration, corvane,"
        " corvane_problem, failed_scripts)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)"
        " ON CONFLICT (identifier) DO UPDATE SET"
        " seen = CASE WHEN calls.outcome IS NULL AND excluded.outcome = 'missed' THEN 0 ELSE calls.seen END,"
        " outcome = excluded.outcome, search_text = excluded.search_text, search_digits = excluded.search_digits,"
        " answer_time = excluded.answer_time, end_time = excluded.end_time, device = excluded.device,"
        " number = excluded.number, prepared_number = excluded.prepared_number, name = excluded.name,"
        " contact_name = excluded.contact_name, duration = excluded.duration, corvane = excluded.corvane,"
        " corvane_problem = excluded.corvane_problem, failed_scripts = excluded.failed_scripts");
    // Counts only when the call is inserted, as for one whose first write already has its end. For
    // a call already in the table the CASE above decides.
    const bool missed = call.outcome == CallModel::Outcome::Missed;
    upsert.bind(1, qint64(missed ? 0 : 1));
    upsert.bind(2, CallModel::directionId(call.direction));
    if (call.outcome)
        upsert.bind(3, CallModel::outcomeId(*call.outcome));
    else
        upsert.bindNull(3);
    upsert.bind(4, call.source);
    upsert.bind(5, searchText(call));
    upsert.bind(6, searchDigits(call));
    upsert.bind(7, call.identifier);
    upsert.bind(8, dateText(call.start));
    upsert.bindOrNull(9, dateText(call.answered));
    upsert.bindOrNull(10, dateText(call.end));
    upsert.bind(11, call.device);
    upsert.bind(12, call.number);
    upsert.bind(13, call.preparedNumber);
    upsert.bind(14, call.name);
    upsert.bind(15, call.contactName);
    if (call.duration)
        upsert.bind(16, *call.duration);
    else
        upsert.bindNull(16);
    upsert.bind(17, CallModel::corvaneStateId(call.corvane));
    upsert.bind(18, call.corvaneProblem);
    // Two flags in one column: 1 for the detection script, 2 for the end script, 3 when both
    // failed. recordFrom() takes them apart again.
    upsert.bind(19, qint64((call.detectionScriptFailed ? 1 : 0) | (call.endScriptFailed ? 2 : 0)));
    const int rc = upsert.step();
    return rc == SQLITE_DONE || fail(rc, "cannot write a call");
}

// Changes only the script columns and leaves the rest of the row as last written. An identifier
// that is not in the table changes nothing and still counts as success.
bool CallHistoryStore::setCorvaneState(
    const QString &identifier, CallModel::CorvaneState state, const QString &problem, std::optional<int> failedScripts)
{
    Statement &update = statement(CorvaneKey,
        "UPDATE calls SET corvane = ?2, corvane_problem = ?3,"
        " failed_scripts = CASE WHEN ?4 < 0 THEN failed_scripts ELSE ?4 END"
        " WHERE identifier = ?1");
    update.bind(1, identifier);
    update.bind(2, CallModel::corvaneStateId(state));
    update.bind(3, problem.isNull() ? u""_s : problem);
    // -1 stands for "not given" and makes the CASE keep the stored flags; 0 would clear them.
    update.bind(4, qint64(failedScripts.value_or(-1)));
    const int rc = update.step();
    return rc == SQLITE_DONE || fail(rc, "cannot write a call");
}

// Deleted calls are marked as well, so undoing a deletion later does not bring an already
// acknowledged call back into the count.
bool CallHistoryStore::markMissedSeen()
{
    Statement &update = statement(MarkSeenKey, "UPDATE calls SET seen = 1 WHERE seen = 0");
    const int rc = update.step();
    return rc == SQLITE_DONE || fail(rc, "cannot write a call");
}

// Hidden calls do not count until they are restored. A failed read gives 0 too, and only m_error
// tells the two apart.
qint64 CallHistoryStore::unseenMissedCount()
{
    Statement &count
        = statement(UnseenKey, "SELECT count(*) FROM calls WHERE seen = 0 AND deleted = 0 AND outcome = 'missed'");
    const int rc = count.step();
    if (rc != SQLITE_ROW) {
        fail(rc, "cannot read the call history");
        return 0;
    }
    return count.integer(0);
}

// Fills ?1 to ?5 only. Each statement with CALL_VIEW_FILTER needs this call, and its own
// parameters from ?6 on are bound separately.
void CallHistoryStore::bindView(Statement &statement, const CallView &view)
{
    const QStringList values = viewParameters(view);
    for (qsizetype i = 0; i < values.size(); ++i)
        statement.bind(int(i) + 1, values.at(i));
}

// Expects a statement made with CALL_RECORD_COLUMNS that stands on a row. Direction and script
// state ids that are not recognized fall back to Incoming and Pending, so one odd row does not
// stop a page from loading.
CallRecord CallHistoryStore::recordFrom(Statement &s)
{
    CallRecord record;
    record.id = s.integer(0);
    CallEntry &call = record.call;
    call.direction = CallModel::directionFromId(s.text(2)).value_or(CallModel::Direction::Incoming);
    if (!s.isNull(3))
        call.outcome = CallModel::outcomeFromId(s.text(3));
    record.unseenMissed = s.integer(1) == 0 && call.outcome == CallModel::Outcome::Missed;
    call.source = s.text(4);
    call.identifier = s.text(5);
    const auto date = [&s](int column) {
        size_t size = 0;
        const char *text = s.rawText(column, &size);
        return text ? dateFromText(text, size) : QDateTime();
    };
    call.start = date(6);
    if (!s.isNull(7))
        call.answered = date(7);
    if (!s.isNull(8))
        call.end = date(8);
    call.device = s.text(9);
    call.number = s.text(10);
    call.preparedNumber = s.text(11);
    call.name = s.text(12);
    call.contactName = s.text(13);
    if (!s.isNull(14))
        call.duration = s.integer(14);
    call.corvane = CallModel::corvaneStateFromId(s.text(15)).value_or(CallModel::CorvaneState::Pending);
    call.corvaneProblem = s.text(16);
    const qint64 failed = s.integer(17);
    call.detectionScriptFailed = (failed & 1) != 0;
    call.endScriptFailed = (failed & 2) != 0;
    return record;
}

// With matching ids 10, 8, 7 and 5, anchor 8, offset 1 and count 2 give 7 and 5; an anchor of 0
// starts at 10. Fewer than count rows mean the end of the view, or a read that failed on the way,
// which m_error records.
QList<CallRecord> CallHistoryStore::page(const CallView &view, const CallLocator &locator, qint64 count)
{
    Statement &page = statement(
        PageKey, CALL_RECORD_COLUMNS " WHERE id <= ?6 AND" CALL_VIEW_FILTER " ORDER BY id DESC LIMIT ?7 OFFSET ?8");
    bindView(page, view);
    page.bind(6, locator.anchorId > 0 ? locator.anchorId : noBound);
    page.bind(7, count);
    page.bind(8, locator.offset);
    QList<CallRecord> records;
    int rc;
    while ((rc = page.step()) == SQLITE_ROW)
        records.append(recordFrom(page));
    if (rc != SQLITE_DONE)
        fail(rc, "cannot read the call history");
    return records;
}

// Turns a locator into the id of the call it points at, by the same rule as page(): among 10, 8, 7
// and 5, anchor 8 with offset 1 is 7. There is no value when the locator lies past the end of the
// view or the read fails.
std::optional<qint64> CallHistoryStore::idAt(const CallView &view, const CallLocator &locator)
{
    Statement &idAt = statement(
        IdAtKey, "SELECT id FROM calls WHERE id <= ?6 AND" CALL_VIEW_FILTER " ORDER BY id DESC LIMIT 1 OFFSET ?7");
    bindView(idAt, view);
    idAt.bind(6, locator.anchorId > 0 ? locator.anchorId : noBound);
    idAt.bind(7, locator.offset);
    const int rc = idAt.step();
    if (rc == SQLITE_ROW)
        return idAt.integer(0);
    if (rc != SQLITE_DONE)
        fail(rc, "cannot read the call history");
    return std::nullopt;
}

// Walks the whole view once, counting the calls and keeping the id of each stride-th. With stride
// 100 and 250 calls, anchors holds the ids at positions 0, 100 and 200; position 230 is then
// anchor 2 with offset 30, so page() skips at most stride - 1 rows. stride must be above 0. No
// value means cancelled or failed, and only a failure sets m_error.
std::optional<CallViewIndex> CallHistoryStore::index(
    const CallView &view, qint64 stride, const std::function<bool()> &cancelled)
{
    Statement &scan = statement(IndexKey, indexSql);
    bindView(scan, view);
    CallViewIndex index;
    int rc;
    while ((rc = scan.step()) == SQLITE_ROW) {
        if (index.count % stride == 0) {
            index.anchors.push_back(scan.integer(0));
            // Asked at every sixteenth anchor, that is once in 16 * stride matching calls, which
            // keeps the question cheap beside the scan.
            if (cancelled && index.anchors.size() % 16 == 0 && cancelled())
                return std::nullopt;
        }
        ++index.count;
    }
    if (rc != SQLITE_DONE) {
        fail(rc, "cannot read the call history");
        return std::nullopt;
    }
    return index;
}

// afterId itself is left out. When more than limit calls are newer, the newest are given and the
// older ones among them are missing: ids 11 to 15 after 10 with limit 3 give 15, 14, 13.
QList<CallRecord> CallHistoryStore::newer(const CallView &view, qint64 afterId, qint64 limit)
{
    Statement &newer
        = statement(NewerKey, CALL_RECORD_COLUMNS " WHERE id > ?6 AND" CALL_VIEW_FILTER " ORDER BY id DESC LIMIT ?7");
    bindView(newer, view);
    newer.bind(6, afterId);
    newer.bind(7, limit);
    QList<CallRecord> records;
    int rc;
    while ((rc = newer.step()) == SQLITE_ROW)
        records.append(recordFrom(newer));
    if (rc != SQLITE_DONE)
        fail(rc, "cannot read the call history");
    return records;
}

std::optional<CallRecord> CallHistoryStore::record(const QString &identifier)
{
    Statement &record = statement(RecordKey, CALL_RECORD_COLUMNS " WHERE identifier = ?1 AND deleted = 0");
    record.bind(1, identifier);
    const int rc = record.step();
    if (rc == SQLITE_ROW)
        return recordFrom(record);
    if (rc != SQLITE_DONE)
        fail(rc, "cannot read the call history");
    return std::nullopt;
}

// The position of a call in the view, counted from 0 at the newest: among 10, 8, 7 and 5, id 7 has
// two above it and so rank 2. It takes two steps, first the id, then the count of matching calls
// with a higher one. There is no value when the call is deleted or the view does not show it.
std::optional<qint64> CallHistoryStore::rankOf(const CallView &view, const QString &identifier)
{
    Statement &find = statement(ViewIdKey, "SELECT id FROM calls WHERE identifier = ?6 AND" CALL_VIEW_FILTER);
    bindView(find, view);
    find.bind(6, identifier);
    int rc = find.step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            fail(rc, "cannot read the call history");
        return std::nullopt;
    }
    const qint64 id = find.integer(0);
    Statement &rank = statement(RankKey, "SELECT count(*) FROM calls WHERE id > ?6 AND" CALL_VIEW_FILTER);
    bindView(rank, view);
    rank.bind(6, id);
    rc = rank.step();
    if (rc != SQLITE_ROW) {
        fail(rc, "cannot read the call history");
        return std::nullopt;
    }
    return rank.integer(0);
}

// Both ends are included and hiId is the higher one, since views run from new to old. Only calls
// the view shows are hidden, so others between the two ids stay. Calls already hidden keep the
// token of their own deletion, and each token undoes just its own. token must not be 0, which
// marks a call as not deleted.
bool CallHistoryStore::softDelete(const CallView &view, qint64 hiId, qint64 loId, qint64 token)
{
    Statement &hide
        = statement(SoftDeleteKey, "UPDATE calls SET deleted = ?6 WHERE id <= ?7 AND id >= ?8 AND" CALL_VIEW_FILTER);
    bindView(hide, view);
    hide.bind(6, token);
    hide.bind(7, hiId);
    hide.bind(8, loId);
    const int rc = hide.step();
    return rc == SQLITE_DONE || fail(rc, "cannot delete calls");
}

bool CallHistoryStore::undelete(qint64 token)
{
    Statement &show = statement(UndeleteKey, "UPDATE calls SET deleted = 0 WHERE deleted = ?1");
    show.bind(1, token);
    const int rc = show.step();
    return rc == SQLITE_DONE || fail(rc, "cannot restore calls");
}

// Removes the hidden calls of all tokens for good, after which undelete() finds nothing to
// restore. createOrMigrate() runs it at each opening for writing, before new tokens are given out
// from 1, so an undo cannot bring back calls hidden in an earlier run.
bool CallHistoryStore::purgeDeleted()
{
    Statement &purge = statement(PurgeKey, "DELETE FROM calls WHERE deleted <> 0");
    const int rc = purge.step();
    return rc == SQLITE_DONE || fail(rc, "cannot delete calls");
}

// Takes hidden and still open calls too. The id column has no AUTOINCREMENT, so new calls count
// from 1 again and ids read before this no longer mean anything.
bool CallHistoryStore::clear()
{
    Statement &clear = statement(ClearKey, "DELETE FROM calls");
    const int rc = clear.step();
    return rc == SQLITE_DONE || fail(rc, "cannot clear the call history");
}

// Compares texts, which works because dateText() wrote both sides in the same form. A call that
// started exactly at cutoff stays, and so does an open one however old it is, since its end is
// still to be written.
bool CallHistoryStore::prune(const QDateTime &cutoff)
{
    Statement &prune = statement(PruneKey, "DELETE FROM calls WHERE start_time < ?1 AND outcome IS NOT NULL");
    prune.bind(1, dateText(cutoff));
    const int rc = prune.step();
    return rc == SQLITE_DONE || fail(rc, "cannot remove old calls");
}

namespace {

// RFC 4180: a field holding a comma, a double quote or a line break is
// quoted, its quotes doubled; nothing else is touched.
void appendCsvField(std::string &out, const char *data, size_t size)
{
    bool quote = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == ',' || c == '"' || c == '\n' || c == '\r') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out.append(data, size);
        return;
    }
    out += '"';
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '"')
            out += '"';
        out += data[i];
    }
    out += '"';
}

} // namespace

// One SELECT gives one snapshot, so calls written by another connection meanwhile do not appear
// halfway through. The text goes to write in blocks, which keeps memory small for a long history.
// When write returns false the export stops without setting m_error: the callback's owner has to
// remember the reason, as writeCsv() does.
bool CallHistoryStore::exportCsv(const std::function<bool(const char *data, size_t size)> &write)
{
    const char *sql = m_fileVersion >= 2 ? exportSql : exportSql1;
    std::string out = "id,start,end,direction,outcome,source,device,number,name,duration,corvane\r\n";
    // Such a file has no calls table to select from, so the result is the header line alone.
    if (m_fileVersion == 0) // an empty file: no calls yet
        return write(out.data(), out.size());
    Statement select(m_db, sql);
    if (!select.ok())
        return fail(select.prepareError(), "cannot read the call history");
    constexpr size_t blockSize = 1 << 20;
    // A block is handed over only after the row that reaches 1 MiB is complete, and the extra 4096
    // bytes usually hold that overshoot without growing the buffer.
    out.reserve(blockSize + 4096);
    constexpr int columns = 11;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                out += ',';
            size_t size = 0;
            const char *data = select.rawText(column, &size);
            // NULL, as the end and duration of an open call, becomes an empty field.
            if (data)
                appendCsvField(out, data, size);
        }
        out += "\r\n";
        if (out.size() >= blockSize) {
            if (!write(out.data(), out.size()))
                return false;
            out.clear();
        }
    }
    if (rc != SQLITE_DONE)
        return fail(rc, "cannot read the call history");
    // Hands over what is left since the last full block, or the header alone when there are no
    // calls.
    return write(out.data(), out.size());
}
