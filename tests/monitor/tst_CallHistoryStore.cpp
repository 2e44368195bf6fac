// SPDX-License-Identifier: MIT
// The call history's file on real SQLite files: its modes and WAL, a file of
// the first schema migrated, damaged and newer files, the views (filters,
// search, every rank reached from its anchor), deleting and undoing, the
// unseen missed calls, retention.
#include "CallHistoryFixtures.h"
#include "CallHistoryStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace CallHistoryFixtures;
using CallModel::Direction;
using CallModel::Outcome;
using Status = CallHistoryStore::Status;

// Works on CallHistoryStore directly, without the writer thread, on files in a new folder for each
// test. The tests write through upsert() or the fill() fixture, read back through the store's own
// queries, and look at the file from outside by SQL, by its mode and by its digest. Much hangs on
// openForWriting(), which creates, migrates or refuses a file, drops deleted calls and ends those
// left open, so several tests open the same file twice. The declaration here lets a CallView::Kind
// be a column of the views table.
Q_DECLARE_METATYPE(CallView::Kind)

namespace {

// Gives the permission bits alone, without the file type. A file that is missing gives 0, which
// matches none of the modes expected below.
mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Runs one or more statements on a connection of its own and creates the file if there is none.
// The handle is closed even after a failed open, because SQLite usually hands one out then too.
bool exec(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
        && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// An unreadable file gives an empty array, which no SHA-256 digest equals, so it cannot pass for
// an unchanged one.
QByteArray digest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

QStringList identifiersOf(const QList<CallRecord> &records)
{
    QStringList out;
    for (const CallRecord &record : records)
        out << record.call.identifier;
    return out;
}

// The first schema, as a monitor of that version wrote it.
constexpr char version1[] = "CREATE TABLE calls (id INTEGER PRIMARY KEY, identifier TEXT NOT NULL UNIQUE,"
                            " source TEXT NOT NULL, device TEXT NOT NULL, direction TEXT NOT NULL,"
                            " number TEXT NOT NULL, prepared_number TEXT NOT NULL, name TEXT NOT NULL,"
                            " contact_name TEXT NOT NULL, start_time TEXT NOT NULL, answer_time TEXT,"
                            " end_time TEXT, outcome TEXT, duration INTEGER, corvane TEXT NOT NULL,"
                            " corvane_problem TEXT NOT NULL);"
                            "INSERT INTO calls VALUES (7, 'A1', 'skype', 'Skype', 'incoming', '+1 555-555-0100',"
                            " '15555550100', 'Carol Jones', '', '2026-03-01T09:00:00Z', '2026-03-01T09:00:04Z',"
                            " '2026-03-01T09:01:00Z', 'answered', 56, 'sent', '');"
                            "INSERT INTO calls VALUES (9, 'A2', 'modem', 'Phone', 'incoming', '+49 30 1234567', '',"
                            " '', 'Dora', '2026-03-02T09:00:00Z', NULL, '2026-03-02T09:00:30Z', 'missed', NULL,"
                            " 'failed', 'osascript exited with status 1: no Corvane');"
                            "PRAGMA user_version = 1;";

} // namespace

class tst_CallHistoryStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void newFileIsPrivateAndInWal();
    void firstSchemaIsMigrated();
    void unusableFiles_data();
    void unusableFiles();
    void views_data();
    void views();
    void everyRankIsReachedFromItsAnchor();
    void deleteAndUndo();
    void unseenMissedCalls();
    void pruneKeepsRecentAndOpenCalls();
    void earlierRunsOpenCallsEndUnknown();

private:
    // Neither of the two folders above the file exists at first, so a store that writes has to
    // create both.
    QString path() const { return m_dir->path() + u"/data/com.corvane.skypemonitor/calls.sqlite"_s; }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_CallHistoryStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_CallHistoryStore::newFileIsPrivateAndInWal()
{
    CallHistoryStore store;
    QCOMPARE(store.openForWriting(path()), Status::Ok);
    QVERIFY(store.begin());
    QVERIFY(store.upsert(endedCall(u"C1"_s, u"+15555550100"_s, u"Ann"_s, Outcome::Answered)));
    QVERIFY(store.commit());
    QCOMPARE(modeOf(path()), mode_t(0600));
    QCOMPARE(modeOf(QFileInfo(path()).absolutePath()), mode_t(0700));
    // Looked at while the store is open, since SQLite removes this file when the last connection
    // closes. It holds the same calls as the main file, so it has to be as private.
    QCOMPARE(modeOf(path() + u"-wal"_s), mode_t(0600));
    QCOMPARE(query(path(), "PRAGMA journal_mode"), u"wal"_s);
    QCOMPARE(query(path(), "PRAGMA user_version"), u"2"_s);

    // A looser file left by hand is tightened.
    store.close();
    // chmod() sets the mode whatever the umask is, so the file really is readable by others before
    // it is opened again.
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0644) == 0);
    QCOMPARE(store.openForWriting(path()), Status::Ok);
    QCOMPARE(modeOf(path()), mode_t(0600));
}

void tst_CallHistoryStore::firstSchemaIsMigrated()
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QVERIFY(exec(path(), version1));

    // Read as it is, untouched, by a reader.
    {
        CallHistoryStore reader;
        // A reader has to cope with the old schema as it stands: migrating would write to a file
        // that may belong to a running monitor.
        QCOMPARE(reader.openForReading(path()), Status::Ok);
        QCOMPARE(reader.fileSchemaVersion(), 1);
    }
    QCOMPARE(query(path(), "PRAGMA user_version"), u"1"_s);

    CallHistoryStore store;
    QCOMPARE(store.openForWriting(path()), Status::Ok);
    QCOMPARE(store.fileSchemaVersion(), 2);
    QCOMPARE(query(path(), "PRAGMA user_version"), u"2"_s);
    QCOMPARE(query(path(), "PRAGMA integrity_check"), u"ok"_s);

    const std::optional<CallRecord> carol = store.record(u"A1"_s);
    QVERIFY(carol);
    // The row keeps its id and is not numbered anew from 1; ids are what the views use to find
    // their place.
    QCOMPARE(carol->id, 7);
    QCOMPARE(carol->call.source, u"skype"_s);
    QCOMPARE(carol->call.number, u"+1 555-555-0100"_s);
    QCOMPARE(carol->call.preparedNumber, u"15555550100"_s);
    QCOMPARE(carol->call.name, u"Carol Jones"_s);
    QCOMPARE(carol->call.start, QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    QCOMPARE(carol->call.answered, QDateTime(QDate(2026, 3, 1), QTime(9, 0, 4), Qt::UTC));
    QCOMPARE(carol->call.outcome, Outcome::Answered);
    QCOMPARE(carol->call.duration, 56);
    QCOMPARE(carol->call.corvane, CallModel::CorvaneState::Sent);

    const std::optional<CallRecord> dora = store.record(u"A2"_s);
    QVERIFY(dora);
    // This row has an empty name and a contact's name, so the shown name has to come from the
    // contact.
    QCOMPARE(dora->call.shownName(), u"Dora"_s);
    QVERIFY(!dora->call.answered.isValid());
    // NULL has to stay apart from 0: a missed call has no duration, which is not the same as a
    // call of no length.
    QCOMPARE(dora->call.duration, std::nullopt);
    QCOMPARE(dora->call.corvane, CallModel::CorvaneState::Failed);
    QCOMPARE(dora->call.corvaneProblem, u"osascript exited with status 1: no Corvane"_s);
    // The first schema's missed calls count as seen, and are found by the new search.
    QCOMPARE(store.unseenMissedCount(), 0);
    // The stored number "+49 30 1234567" holds 301234 once its spaces are gone, so the migration
    // must have prepared old rows for the search too.
    QCOMPARE(
        identifiersOf(store.page(CallView { CallView::Kind::All, {}, u"301234"_s }, {}, 10)), QStringList { u"A2"_s });
    QCOMPARE(
        identifiersOf(store.page(CallView { CallView::Kind::All, {}, u"carol"_s }, {}, 10)), QStringList { u"A1"_s });
}

void tst_CallHistoryStore::unusableFiles_data()
{
    QTest::addColumn<QByteArray>("sql"); // run on a new file first; empty: none
    QTest::addColumn<QByteArray>("bytes"); // then, when not empty, the file's bytes instead
    // Carried as an int, so that the status enum needs no meta-type of its own.
    QTest::addColumn<int>("status");

    QTest::newRow("not a database") << QByteArray() << QByteArray("this is not a database\n").repeated(200)
                                    << int(Status::Damaged);
    // A sound SQLite file without a calls table counts as damaged, so it is set aside and not
    // written into.
    QTest::newRow("another program's database")
        << QByteArray("CREATE TABLE notes (text TEXT)") << QByteArray() << int(Status::Damaged);
    // Version 3 is one above the current 2, the lowest number that has to be refused.
    QTest::newRow("newer schema") << QByteArray("CREATE TABLE calls (id INTEGER PRIMARY KEY, later TEXT);"
                                                "PRAGMA user_version = 3")
                                  << QByteArray() << int(Status::NewerSchema);
    QTest::newRow("empty file: a new history") << QByteArray() << QByteArray() << int(Status::Ok);
}

void tst_CallHistoryStore::unusableFiles()
{
    QFETCH(QByteArray, sql);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QDir().mkpath(QFileInfo(path()).absolutePath());
    if (!sql.isEmpty())
        QVERIFY(exec(path(), sql.constData()));
    // A row with neither SQL nor bytes gets here too and leaves a file of zero length. A row with
    // SQL and no bytes does not, as truncating would wipe the database just made.
    if (!bytes.isEmpty() || sql.isEmpty()) {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    const QByteArray before = digest(path());

    CallHistoryStore store;
    QCOMPARE(int(store.openForWriting(path())), status);
    // A file that opens becomes a history and changes, so the checks for an untouched file apply
    // to the refused ones.
    if (status == int(Status::Ok))
        return;
    QVERIFY(!store.isOpen());
    QVERIFY(!store.errorString().isEmpty());
    // Nothing was written into it, nor left beside it.
    QCOMPARE(digest(path()), before);
    QVERIFY(!QFile::exists(path() + u"-wal"_s));
    // Compares two yes-or-no answers: a reader has to report a newer schema for exactly the row
    // that has one. What else it says of a damaged file is left open.
    QCOMPARE(store.openForReading(path()) == Status::NewerSchema, status == int(Status::NewerSchema));

    if (status == int(Status::Damaged)) {
        const QString aside = CallHistoryStore::moveAside(path());
        QVERIFY(aside.startsWith(path() + u".corrupt-"_s));
        QCOMPARE(digest(aside), before);
        QVERIFY(!QFile::exists(path()));
        // With the damaged file out of the way the same path opens as a new, empty history.
        QCOMPARE(store.openForWriting(path()), Status::Ok);
        // A second copy the same second gets a name of its own.
        store.close();
        const QString second = CallHistoryStore::moveAside(path());
        QVERIFY(!second.isEmpty());
        QVERIFY(second != aside);
    }
}

void tst_CallHistoryStore::views_data()
{
    QTest::addColumn<CallView::Kind>("kind");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected"); // newest first

    const QStringList all { u"C8"_s, u"C7"_s, u"C6"_s, u"C5"_s, u"C4"_s, u"C3"_s, u"C2"_s, u"C1"_s };
    using Kind = CallView::Kind;
    QTest::newRow("all, newest first") << Kind::All << QString() << QString() << all;
    QTest::newRow("missed") << Kind::Missed << QString() << QString() << QStringList { u"C6"_s, u"C2"_s };
    QTest::newRow("incoming") << Kind::Incoming << QString() << QString()
                              << QStringList { u"C8"_s, u"C7"_s, u"C6"_s, u"C5"_s, u"C2"_s, u"C1"_s };
    QTest::newRow("outgoing") << Kind::Outgoing << QString() << QString() << QStringList { u"C4"_s, u"C3"_s };
    QTest::newRow("one source") << Kind::All << u"skype"_s << QString() << QStringList { u"C5"_s, u"C2"_s };
    QTest::newRow("missed of one source") << Kind::Missed << u"skype"_s << QString() << QStringList { u"C2"_s };
    // C1 is stored as "+1 555-555-0100" and C2 as "+15555550100". Both come down to 15555550100,
    // which holds 5550100; C4 ends in 0199 and stays out.
    QTest::newRow("digits whatever the separators")
        << Kind::All << QString() << u"5550100"_s << QStringList { u"C2"_s, u"C1"_s };
    // The search text is stripped the same way: "(555) 0100" becomes 5550100.
    QTest::newRow("digits typed with separators")
        << Kind::All << QString() << u"(555) 0100"_s << QStringList { u"C2"_s, u"C1"_s };
    QTest::newRow("number as typed") << Kind::All << QString() << u"+44 20"_s << QStringList { u"C3"_s };
    QTest::newRow("name, case ignored") << Kind::All << QString() << u"CAROL"_s
                                        << QStringList { u"C6"_s, u"C2"_s, u"C1"_s };
    // SQLite's own LIKE ignores case for ASCII letters alone, so finding "Renée" by "RENÉE" needs
    // folding that knows É.
    QTest::newRow("name beyond ASCII") << Kind::All << QString() << u"RENÉE"_s << QStringList { u"C7"_s };
    QTest::newRow("the contact's name") << Kind::All << QString() << u"mum"_s << QStringList { u"C8"_s };
    QTest::newRow("an address") << Kind::All << QString() << u"sip:bob@"_s << QStringList { u"C5"_s };
    // One letter is enough to make the text no number; if it were dropped, this would find C1 and
    // C2.
    QTest::newRow("letters do not match digits") << Kind::All << QString() << u"5550100x"_s << QStringList();
    // The quote has to reach SQLite as part of a value. Pasted into the statement, it would match
    // every call or break the syntax.
    QTest::newRow("SQL is only text") << Kind::All << QString() << u"' OR 1=1 --"_s << QStringList();
    QTest::newRow("search and filter") << Kind::Missed << QString() << u"carol"_s << QStringList { u"C6"_s, u"C2"_s };
}

void tst_CallHistoryStore::views()
{
    QFETCH(CallView::Kind, kind);
    QFETCH(QString, source);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);

    CallHistoryStore store;
    QCOMPARE(store.openForWriting(path()), Status::Ok);
    QVERIFY(store.begin());
    const QDateTime t = baseTime();
    // Has a contact's name and no name from the source, so the search for "mum" can succeed
    // through the contact alone.
    CallEntry mum = endedCall(u"C8"_s, u"+33 1 23 45 67 89"_s, QString(), Outcome::Answered, t.addSecs(8));
    mum.contactName = u"Mum"_s;
    // Written in the order of their times, a second apart, so newest first means C8 down to C1 by
    // either measure.
    const QList<CallEntry> calls {
        endedCall(u"C1"_s, u"+1 555-555-0100"_s, u"Carol Jones"_s, Outcome::Answered, t.addSecs(1)),
        endedCall(u"C2"_s, u"+15555550100"_s, u"Carol Jones"_s, Outcome::Missed, t.addSecs(2), Direction::Incoming,
            u"skype"_s, u"Skype"_s),
        endedCall(u"C3"_s, u"+44 20 7946 0000"_s, QString(), Outcome::Busy, t.addSecs(3), Direction::Outgoing),
        endedCall(u"C4"_s, u"+1 555-555-0199"_s, u"Dan"_s, Outcome::Answered, t.addSecs(4), Direction::Outgoing),
        endedCall(u"C5"_s, u"sip:bob@example.org"_s, u"Bob"_s, Outcome::Refused, t.addSecs(5), Direction::Incoming,
            u"skype"_s, u"Skype"_s),
        endedCall(u"C6"_s, u"+49 30 1234567"_s, u"carol"_s, Outcome::Missed, t.addSecs(6)),
        endedCall(u"C7"_s, u"+33 6 12 34 56 78"_s, u"Renée Léa"_s, Outcome::Answered, t.addSecs(7)),
        mum,
    };
    for (const CallEntry &call : calls)
        QVERIFY(store.upsert(call));
    QVERIFY(store.commit());

    const CallView view { kind, source, search };
    QCOMPARE(identifiersOf(store.page(view, {}, 100)), expected);
    const std::optional<CallViewIndex> index = store.index(view, 2);
    QVERIFY(index);
    QCOMPARE(index->count, expected.size());
    if (!expected.isEmpty()) {
        // The last of the expected calls has as many before it as the list has others: with all
        // eight shown, C1 has rank 7.
        QCOMPARE(store.rankOf(view, expected.last()), expected.size() - 1);
        // What is newer than the last call is the rest of the list, without that call itself and
        // in the same order.
        QCOMPARE(identifiersOf(store.newer(view, store.record(expected.last())->id, 100)),
            expected.mid(0, expected.size() - 1));
    }
}

void tst_CallHistoryStore::everyRankIsReachedFromItsAnchor()
{
    constexpr qint64 count = 1000;
    QVERIFY(fill(path(), count));
    CallHistoryStore store;
    QCOMPARE(store.openForWriting(path()), Status::Ok);
    // Every fifth call is missed: the view skips the others.
    for (const CallView::Kind kind : { CallView::Kind::All, CallView::Kind::Missed }) {
        const CallView view { kind, {}, {} };
        // How far apart two neighbours of the view are in the numbering of fill(): 1 when all are
        // shown, 5 when the missed ones are.
        const qint64 step = kind == CallView::Kind::All ? 1 : 5;
        // Asks for an anchor at every 16th rank, so a place is reached in at most 15 steps from
        // one.
        const std::optional<CallViewIndex> index = store.index(view, 16);
        QVERIFY(index);
        QCOMPARE(index->count, count / step);
        // The top, both sides of the second anchor at 16, and the last rank: the places where
        // counting from an anchor could be off by one.
        for (qint64 rank : { qint64(0), qint64(15), qint64(16), qint64(17), index->count - 1 }) {
            // Rank 17 is one step past the second anchor: 17 / 16 = 1 and 17 % 16 = 1.
            const CallLocator locator { index->anchors[size_t(rank / 16)], rank % 16 };
            const QList<CallRecord> page = store.page(view, locator, 3);
            QVERIFY(!page.isEmpty());
            // The newest call has the highest number. Rank 17 is 1000 - 1 - 17 = 982 among all
            // calls, and 1000 - 5 - 17 * 5 = 910 among the missed ones.
            QCOMPARE(page.first().call.identifier, identifier(count - step - rank * step));
            QCOMPARE(store.idAt(view, locator), page.first().id);
        }
        // The last anchors stand at rank 992 of 1000 and 192 of 200, so 16 steps on is past the
        // end of both; that gives no id, not the last one.
        QCOMPARE(store.idAt(view, CallLocator { index->anchors.back(), 16 }), std::nullopt);
    }
}

void tst_CallHistoryStore::deleteAndUndo()
{
    QVERIFY(fill(path(), 10));
    CallHistoryStore store;
    QCOMPARE(store.openForWriting(path()), Status::Ok);
    const CallView all;
    const auto shown = [&] { return identifiersOf(store.page(all, {}, 100)); };
    const QStringList before = shown();
    // Ranks 2..4 and 7.
    const std::optional<qint64> rank2 = store.idAt(all, { 0, 2 }), rank4 = store.idAt(all, { 0, 4 }),
                                rank7 = store.idAt(all, { 0, 7 });
    // The ids are taken before anything is deleted, because once ranks 2 to 4 are gone, what was
    // rank 7 has become rank 4.
    QVERIFY(rank2 && rank4 && rank7);
    QVERIFY(store.begin());
    // A range runs from the newer id to the older, both included. The last argument numbers the
    // deletion, so that either can be undone without the other.
    QVERIFY(store.softDelete(all, *rank2, *rank4, 1));
    QVERIFY(store.softDelete(all, *rank7, *rank7, 2));
    QVERIFY(store.commit());
    QCOMPARE(shown(), (QStringList { before[0], before[1], before[5], before[6], before[8], before[9] }));
    QCOMPARE(store.index(all)->count, 6);
    // A deleted call is hidden from a lookup by identifier too, although its row is still in the
    // file.
    QCOMPARE(store.record(before[3]), std::nullopt);

    QVERIFY(store.undelete(2));
    QCOMPARE(shown().size(), 7);
    // Reopened: what is still deleted is gone for good.
    store.close();
    QCOMPARE(store.openForWriting(path()), Status::Ok);
    // Counted in SQL, which also sees rows marked as deleted: 10 less the three of the first
    // deletion, which was not undone.
    QCOMPARE(query(path(), "SELECT count(*) FROM calls"), u"7"_s);
    // Undoing a deletion whose calls are gone succeeds and changes nothing.
    QVERIFY(store.undelete(1));
    QCOMPARE(shown().size(), 7);
}

void tst_CallHistoryStore::unseenMissedCalls()
{
    CallHistoryStore store;
    QCOMPARE(store.openForWriting(path()), Status::Ok);
    CallEntry ringing = endedCall(u"R"_s, u"+15555550100"_s, u"Carol"_s, Outcome::Missed);
    // With no outcome and no end the call is still ringing, so it must not count as missed yet.
    ringing.outcome.reset();
    ringing.end = QDateTime();
    QVERIFY(store.upsert(ringing));
    QCOMPARE(store.unseenMissedCount(), 0);
    // The same identifier updates the row already there. R and S then make two; T was answered and
    // does not count.
    QVERIFY(store.upsert(endedCall(u"R"_s, u"+15555550100"_s, u"Carol"_s, Outcome::Missed)));
    QVERIFY(store.upsert(endedCall(u"S"_s, u"+15555550101"_s, u"Dan"_s, Outcome::Missed)));
    QVERIFY(store.upsert(endedCall(u"T"_s, u"+15555550102"_s, u"Eve"_s, Outcome::Answered)));
    QCOMPARE(store.unseenMissedCount(), 2);
    QVERIFY(store.record(u"R"_s)->unseenMissed);
    QVERIFY(store.markMissedSeen());
    QCOMPARE(store.unseenMissedCount(), 0);
    QVERIFY(!store.record(u"R"_s)->unseenMissed);
    // A call written again after it was seen stays seen.
    QVERIFY(store.upsert(endedCall(u"R"_s, u"+15555550100"_s, u"Carol"_s, Outcome::Missed)));
    QCOMPARE(store.unseenMissedCount(), 0);
}

void tst_CallHistoryStore::pruneKeepsRecentAndOpenCalls()
{
    CallHistoryStore store;
    QCOMPARE(store.openForWriting(path()), Status::Ok);
    const QDateTime now = baseTime();
    QVERIFY(store.upsert(endedCall(u"old"_s, u"1"_s, {}, Outcome::Answered, now.addDays(-40))));
    QVERIFY(store.upsert(endedCall(u"recent"_s, u"2"_s, {}, Outcome::Answered, now.addDays(-10))));
    // Older than the call that is pruned, so nothing but its missing outcome can save it.
    CallEntry open = endedCall(u"open"_s, u"3"_s, {}, Outcome::Answered, now.addDays(-41));
    open.outcome.reset();
    QVERIFY(store.upsert(open));
    QVERIFY(store.prune(now.addDays(-30)));
    // "open" comes first although its time is 31 days before that of "recent": it was written
    // last, and the list follows the order of writing.
    QCOMPARE(identifiersOf(store.page(CallView(), {}, 10)), (QStringList { u"open"_s, u"recent"_s }));
}

void tst_CallHistoryStore::earlierRunsOpenCallsEndUnknown()
{
    {
        // This store stands for the earlier run and is gone at the end of the block, with its call
        // still open.
        CallHistoryStore store;
        QCOMPARE(store.openForWriting(path()), Status::Ok);
        CallEntry open = endedCall(u"open"_s, u"3"_s, {}, Outcome::Answered);
        open.outcome.reset();
        open.corvane = CallModel::CorvaneState::Pending;
        QVERIFY(store.upsert(open));
    }
    CallHistoryStore store;
    QCOMPARE(store.openForWriting(path()), Status::Ok);
    const std::optional<CallRecord> open = store.record(u"open"_s);
    QVERIFY(open);
    // Nothing more will be heard of a call from a run that is over. Opening for writing therefore
    // settles it: the missing outcome becomes Unknown, and the pending state becomes Dropped.
    QCOMPARE(open->call.outcome, Outcome::Unknown);
    QCOMPARE(open->call.corvane, CallModel::CorvaneState::Dropped);
}

QTEST_GUILESS_MAIN(tst_CallHistoryStore)
#include "tst_CallHistoryStore.moc"
