// SPDX-License-Identifier: MIT
#include "LogTextStore.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Entries that fill several chunks: mostly Latin-1, with UTF-16 ones as asked.
QStringList entries(int count, int utf16Every, qsizetype size = 85)
{
    // Every seventh entry, from 0 on, starts with "error" and the rest with "CALL". Each one is
    // padded with dots to size units including its line feed; a text already longer than that
    // would keep its length.
    QStringList list;
    for (int i = 0; i < count; ++i) {
        QString text = u"%1 Ren\u00e9e called, line %2 "_s.arg(i % 7 ? u"CALL"_s : u"error"_s).arg(i);
        // The two characters take 3 units, as U+1F600 is a surrogate pair. They cannot be held as
        // Latin-1, and with utf16Every at 0 no entry gets them.
        if (utf16Every > 0 && i % utf16Every == 0)
            text += u"\u2605\U0001F600"_s;
        list << text.leftJustified(size - 1, u'.') + u'\n';
    }
    return list;
}

void fill(LogTextStore &store, const QStringList &texts)
{
    // Bold comes with every fifth entry and red with "error", in exact case. The two cross: entry
    // 4 is bold, entry 7 red and entry 14 both. An invalid QColor means no background.
    QFont bold(u"Monospace"_s);
    bold.setBold(true);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString &text = texts.at(i);
        store.appendAttributedString(
            text, i % 5 == 4 ? bold : QFont(u"Monospace"_s), text.contains(u"error"_s) ? QColor(Qt::red) : QColor());
    }
}

} // namespace

// Checks the store against plain QString as the reference: the texts are joined into one string,
// and whatever the store reads or finds must equal what QString gives for it. The data mixes
// Latin-1 and UTF-16 entries over several chunks, because the joins between these are where
// offsets can go wrong.
class tst_LogTextStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsBack_data();
    void readsBack();
    void runsMergeNeighbours();
    void findMatchesQString_data();
    void findMatchesQString();
    void clearAndSetString();
    void restorableClear_data();
    void restorableClear();
};

void tst_LogTextStore::readsBack_data()
{
    QTest::addColumn<QStringList>("texts");
    // A chunk holds 256 KiB: 5 000 entries of 85 units fill two Latin-1 ones.
    QTest::newRow("Latin-1, several chunks") << entries(5000, 0);
    // Entries 0, 97, 194 and so on need UTF-16, so single ones stand among long stretches of
    // Latin-1.
    QTest::newRow("UTF-16 now and then") << entries(5000, 97);
    QTest::newRow("every other entry UTF-16") << entries(4000, 2);
    QTest::newRow("all UTF-16") << entries(4000, 1);
    QTest::newRow("entries larger than a chunk")
        << (QStringList { u"small\n"_s, QString(300000, u'x') + u'\n', u"\u00ff\u0100"_s.repeated(100000), u"end"_s });
    // Nothing requires an entry to end in a line feed.
    QTest::newRow("one entry without line feed") << QStringList { u"tail"_s };
    // The text must come back unit by unit, with no line break turned into another. The _s literal
    // knows its length, so U+0000 in the middle does not cut it short.
    QTest::newRow("breaks and controls as logged")
        << QStringList { u"a\rb\r\nc\u2028d\u2029e\u0000f\u00a0\n"_s, u"\ufdd0\ufffc\n"_s };
}

void tst_LogTextStore::readsBack()
{
    QFETCH(QStringList, texts);
    LogTextStore store;
    QSignalSpy appended(&store, &LogTextStore::entriesAppended);
    fill(store, texts);
    const QString whole = texts.join(QString());
    QCOMPARE(store.string(), whole);
    QCOMPARE(store.length(), whole.size());
    QCOMPARE(store.entryCount(), texts.size());
    // One signal for each entry, carrying its index as the first argument.
    QCOMPARE(appended.size(), texts.size());
    QCOMPARE(appended.last().at(0).value<qsizetype>(), texts.size() - 1);

    // Running sums of the lengths, so starts has one item more than texts and its last one is the
    // length of the whole text.
    QList<qsizetype> starts { 0 };
    for (const QString &text : std::as_const(texts))
        starts << starts.last() + text.size();
    // Takes about 300 samples: with 5 000 entries the step is 16. Below 300 entries the division
    // gives 0, and without the lower limit of 1 the loop would never end.
    for (qsizetype i = 0; i < texts.size(); i += std::max<qsizetype>(1, texts.size() / 300)) {
        const qsizetype start = starts.at(i);
        QCOMPARE(store.entryStart(i), start);
        QCOMPARE(store.entryLength(i), texts.at(i).size());
        QCOMPARE(store.entryText(i), texts.at(i));
        QCOMPARE(store.entryAt(start), i);
        // The last unit of an entry still belongs to it; the next position is the start of the
        // following entry.
        QCOMPARE(store.entryAt(start + texts.at(i).size() - 1), i);
    }
    // The entry count is a valid index here and gives the end of the text. Likewise entryAt()
    // takes the end position and answers with the last entry.
    QCOMPARE(store.entryStart(texts.size()), whole.size());
    QCOMPARE(store.entryAt(whole.size()), texts.size() - 1);

    // Any range, across entries and chunks, piece by piece or at once.
    for (qsizetype from = 0; from < whole.size(); from += whole.size() / 37 + 1) {
        // With 85 units an entry, 70 000 units run over more than 800 entries. The length is cut
        // near the end, so that no range asks for more than there is.
        const qsizetype length = std::min<qsizetype>(whole.size() - from, 70000);
        QCOMPARE(store.text(from, length), whole.mid(from, length));
        QString pieces;
        qsizetype next = from;
        store.forEachPiece(from, length, [&](const LogTextPiece &piece) {
            // The pieces must follow each other without a gap or an overlap. Returning false stops
            // the walk, which leaves pieces too short and fails the comparison below.
            if (piece.position != next)
                return false;
            piece.appendTo(pieces);
            next += piece.size;
            return true;
        });
        QCOMPARE(pieces, whole.mid(from, length));
    }
    // Checked apart from the next line, because QCOMPARE takes a null and an empty QString for
    // equal.
    QVERIFY(!store.text(whole.size(), 10).isNull());
    QCOMPARE(store.text(whole.size(), 10), QString());
}

void tst_LogTextStore::runsMergeNeighbours()
{
    // Five entries become four runs: the first two look alike and join to 2 + 3 = 5 units. The
    // third differs from them by its background, and the fourth from the third by its font alone.
    LogTextStore store;
    const QFont plain(u"Monospace"_s);
    QFont bold = plain;
    bold.setBold(true);
    store.appendAttributedString(u"a\n"_s, plain, QColor());
    store.appendAttributedString(u"bb\n"_s, plain, QColor());
    store.appendAttributedString(u"ccc\n"_s, plain, Qt::red);
    store.appendAttributedString(u"d\n"_s, bold, Qt::red);
    store.appendAttributedString(u"e\n"_s, plain, QColor());
    const std::vector<LogTextRun> runs = store.runs();
    QCOMPARE(runs.size(), size_t(4));
    QCOMPARE(runs[0].length, 5);
    QVERIFY(!runs[0].background.isValid());
    QCOMPARE(runs[1].length, 4);
    QCOMPARE(runs[1].background, QColor(Qt::red));
    QCOMPARE(runs[2].length, 2);
    QVERIFY(runs[2].font.bold());
    QCOMPARE(runs[3].length, 2);
    // Looks are shared: the plain one comes back as look 0.
    QCOMPARE(store.lookCount(), 3);
    // Entry 4 looks like the first two but is not next to them: it gets a run of its own while
    // using their look again.
    QCOMPARE(store.entryLook(4), 0);
    QCOMPARE(store.entryBackground(2), QColor(Qt::red));
    QVERIFY(store.entryFont(3).bold());
}

void tst_LogTextStore::findMatchesQString_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("caseSensitive");

    // 7 000 entries of 85 units make 595 000 units, enough for several chunks, with a UTF-16 entry
    // at every 61st place.
    const QStringList many = entries(7000, 61);
    QTest::newRow("in entries, ignoring case") << many << u"ERROR called"_s << false;
    QTest::newRow("case counts") << many << u"error"_s << true;
    QTest::newRow("across entries and chunks") << many << u".\n"_s << false;
    // The match takes the last 40 dots and the line feed of one entry and the first 4 units of the
    // next, 45 units in all.
    QTest::newRow("long needle across entries") << many << QString(40, u'.') + u"\nCALL"_s << false;
    // The needle is 3 units long with a surrogate pair in it, and exists only in the UTF-16
    // entries.
    QTest::newRow("in UTF-16 chunks") << many << u"\u2605\U0001F600"_s << true;
    // Latin-1 text and a needle beyond Latin-1 still fold alike.
    QTest::newRow("Latin-1 text, UTF-16 needle")
        << QStringList { u"x \u00ff y\n"_s, u"\u0178\n"_s } << u"\u0178"_s << false;
    // U+212A folds to a plain "k". The needle is beyond Latin-1 and the text is not, so the store
    // cannot conclude from the needle alone that there is no match.
    QTest::newRow("Kelvin sign") << QStringList { u"kelvin\n"_s } << u"\u212Aelvin"_s << false;
    QTest::newRow("no match") << many << u"nobody"_s << false;
}

void tst_LogTextStore::findMatchesQString()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, needle);
    QFETCH(bool, caseSensitive);
    LogTextStore store;
    fill(store, texts);
    // This one string is the reference: the chunks must not show in any result.
    const QString whole = store.string();
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;

    // Chunk boundaries lie at entry starts: look from around each of many.
    QList<qsizetype> froms { 0, whole.size() - 1, whole.size() };
    for (qsizetype entry = 0; entry < store.entryCount(); entry += 97) {
        const qsizetype start = store.entryStart(entry);
        // These starts lie before, at and just after the entry's first unit. The first one lets a
        // match end exactly at the boundary, the second lets it straddle it.
        froms << start - needle.size() << start - 1 << start << start + 3;
    }
    for (const qsizetype from : std::as_const(froms)) {
        // Around entry 0 some starts are negative. QString counts those from the end, so they
        // would compare something else.
        if (from < 0)
            continue;
        QCOMPARE(store.find(needle, from, cs), whole.indexOf(needle, from, cs));
        // As with lastIndexOf(), a backward search counts matches that start at from or before it.
        QCOMPARE(store.find(needle, from, cs, LogTextStore::FindBackward), whole.lastIndexOf(needle, from, cs));
        // Bounded: forwards only matches starting before the bound.
        const qsizetype bound = from + 500;
        const qsizetype forwards = whole.indexOf(needle, from, cs);
        // The bound itself is excluded: searching from 0 with bound 500, a match at 499 counts and
        // one at 500 gives -1. The empty braces stand for no flags, which means forwards.
        QCOMPARE(store.find(needle, from, cs, {}, bound), forwards < bound ? forwards : -1);
        const qsizetype backwards = whole.lastIndexOf(needle, from, cs);
        // Backwards the bound is included, so a match starting exactly at from - 500 still counts.
        QCOMPARE(store.find(needle, from, cs, LogTextStore::FindBackward, from - 500),
            backwards >= from - 500 ? backwards : -1);
    }
    // Unlike QString::indexOf(), which finds an empty string at the start position, the store
    // never matches one.
    QCOMPARE(store.find(QString(), 0, Qt::CaseInsensitive), -1);
}

void tst_LogTextStore::clearAndSetString()
{
    LogTextStore store;
    fill(store, entries(10, 3));
    QSignalSpy cleared(&store, &LogTextStore::cleared);
    store.setString(u"only\rthis"_s);
    // Replacing the text tells listeners once that the old one is gone. The new text is a single
    // entry, whatever breaks it has, in the default font.
    QCOMPARE(cleared.size(), 1);
    QCOMPARE(store.string(), u"only\rthis"_s);
    QCOMPARE(store.entryCount(), 1);
    QCOMPARE(store.runs().size(), size_t(1));
    QCOMPARE(store.entryFont(0), QFont());
    store.clear();
    QCOMPARE(store.length(), 0);
    // An empty store has no entry to name, so even position 0 gives -1.
    QCOMPARE(store.entryAt(0), -1);
    QCOMPARE(store.string(), QString());
    QVERIFY(store.runs().empty());
    // An empty text adds no entry, so each entry has at least one unit.
    store.appendAttributedString(QString(), QFont(), QColor());
    QCOMPARE(store.entryCount(), 0);
}

// "between" names what happens after the clear and before the restore; an empty one means nothing.
// "restored" is what restoreCleared() must then return.
void tst_LogTextStore::restorableClear_data()
{
    QTest::addColumn<QString>("between");
    QTest::addColumn<bool>("restored");
    QTest::newRow("restored right away") << QString() << true;
    QTest::newRow("a clear of the empty log keeps it") << u"clear again"_s << true;
    QTest::newRow("gone with the next entry") << u"append"_s << false;
    QTest::newRow("gone with a plain clear") << u"clear"_s << false;
    QTest::newRow("gone when the time is up") << u"expire"_s << false;
}

void tst_LogTextStore::restorableClear()
{
    QFETCH(QString, between);
    QFETCH(bool, restored);
    LogTextStore store;
    const QStringList texts = entries(5000, 97);
    fill(store, texts);
    const QString whole = store.string();
    const std::vector<LogTextRun> runs = store.runs();
    // Gives the address of the first stored unit, in whichever of the two encodings the piece has.
    // The callback returns false to stop after one piece; on an empty store the result stays null.
    const auto firstUnit = [&store] {
        const void *unit = nullptr;
        store.forEachPiece(0, 1, [&unit](const LogTextPiece &piece) {
            unit = piece.isLatin1() ? static_cast<const void *>(piece.latin1) : piece.utf16;
            return false;
        });
        return unit;
    };
    const void *firstBytes = firstUnit();
    // Made after fill(), so it records only the changes caused by the clear and by what follows.
    QSignalSpy restorable(&store, &LogTextStore::restorableChanged);

    // Set before the clear, so that the short interval applies to it.
    if (between == u"expire"_s)
        store.setKeepClearedInterval(1);
    store.clearRestorably();
    QCOMPARE(store.length(), 0);
    QCOMPARE(store.entryCount(), 0);
    QVERIFY(store.canRestoreCleared());
    if (between == u"clear again"_s) {
        // The log is already empty here. This second clear must not replace the kept text with
        // nothing.
        store.clearRestorably();
    } else if (between == u"append"_s) {
        store.appendAttributedString(u"new\n"_s, QFont(), QColor());
    } else if (between == u"clear"_s) {
        store.clear();
    } else if (between == u"expire"_s) {
        // wait() runs the event loop, which a timer needs, and returns only on a signal newer than
        // those already recorded, or after 10 seconds.
        QVERIFY(restorable.wait(10000));
    }
    QCOMPARE(store.canRestoreCleared(), restored);
    QSignalSpy appended(&store, &LogTextStore::entriesAppended);
    // The return value tells whether anything came back. Either way nothing is left to restore
    // afterwards, and the last signal says so.
    QCOMPARE(store.restoreCleared(), restored);
    QCOMPARE(store.canRestoreCleared(), false);
    QCOMPARE(restorable.last().at(0).toBool(), false);
    if (!restored) {
        QVERIFY(store.string() != whole);
        return;
    }
    QCOMPARE(store.string(), whole);
    QCOMPARE(store.entryCount(), qsizetype(texts.size()));
    const std::vector<LogTextRun> back = store.runs();
    QCOMPARE(back.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i)
        QVERIFY(back[i].length == runs[i].length && back[i].background == runs[i].background
            && back[i].font == runs[i].font);
    // All 5 000 entries return under a single signal. Its index is 0, the first entry to come
    // back, so a listener has to take in everything from there on.
    QCOMPARE(appended.size(), 1);
    QCOMPARE(appended.first().at(0).value<qsizetype>(), 0);
    // Moved aside, not copied: the same bytes come back.
    QVERIFY(firstBytes);
    QCOMPARE(firstUnit(), firstBytes);
    // And it goes on as before.
    store.appendAttributedString(u"later\n"_s, QFont(), QColor());
    QCOMPARE(store.string(), whole + u"later\n"_s);
}

QTEST_MAIN(tst_LogTextStore)
#include "tst_LogTextStore.moc"
