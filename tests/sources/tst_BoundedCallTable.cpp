// SPDX-License-Identifier: MIT
// The bookkeeping every source shares: open calls evicted oldest first, and
// recent ids that keep their latest sighting and expire.
#include "BoundedCallTable.h"
#include "RecentIdSet.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_BoundedCallTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void evictsTheOldestLeft();
    void recentIdsKeepTheLatestSighting();
};

void tst_BoundedCallTable::evictsTheOldestLeft()
{
    BoundedCallTable<int> table(3);
    QVERIFY(!table.insert(u"a"_s, 1));
    QVERIFY(!table.insert(u"b"_s, 2));
    QVERIFY(!table.insert(u"c"_s, 3));
    QVERIFY(table.isFull());
    // A call that ended leaves a gap; the next one fills it without eviction.
    QCOMPARE(table.take(u"a"_s), std::optional<int>(1));
    QVERIFY(!table.insert(u"d"_s, 4));
    const auto evicted = table.insert(u"e"_s, 5);
    QVERIFY(evicted);
    QCOMPARE(evicted->key, u"b"_s);
    QCOMPARE(evicted->value, 2);
    QVERIFY(!table.contains(u"b"_s));

    // Values stay in place while others come and go.
    int *d = table.find(u"d"_s);
    *d = 40;
    QCOMPARE(table.removeIf([](const QString &key, int) { return key == u"c"_s; }), 1);
    QCOMPARE(*table.find(u"d"_s), 40);
    QCOMPARE(table.find(u"d"_s), d);
    QStringList order;
    for (const auto &entry : table)
        order << entry.key;
    QCOMPARE(order, (QStringList { u"d"_s, u"e"_s }));
    QCOMPARE(table.size(), 2);
}

void tst_BoundedCallTable::recentIdsKeepTheLatestSighting()
{
    RecentIdSet<> ids(2, 100);
    ids.insert(u"a"_s, 0);
    ids.insert(u"b"_s, 10);
    ids.insert(u"a"_s, 20); // seen again: now the newest
    ids.insert(u"c"_s, 30); // b goes, not a
    QVERIFY(ids.contains(u"a"_s) && ids.contains(u"c"_s) && !ids.contains(u"b"_s));
    QCOMPARE(ids.nextExpiry(), std::optional<qint64>(120));
    ids.expire(119);
    QCOMPARE(ids.size(), 2);
    ids.expire(120);
    QVERIFY(!ids.contains(u"a"_s));
    QCOMPARE(ids.nextExpiry(), std::optional<qint64>(130));
    QVERIFY(ids.remove(u"c"_s));
    QVERIFY(!ids.nextExpiry());

    // Without a lifetime nothing expires.
    RecentIdSet<> forgotten(2);
    forgotten.insert(u"x"_s);
    forgotten.expire(1'000'000);
    QVERIFY(forgotten.contains(u"x"_s));
    QVERIFY(!forgotten.nextExpiry());
}

QTEST_GUILESS_MAIN(tst_BoundedCallTable)
#include "tst_BoundedCallTable.moc"
