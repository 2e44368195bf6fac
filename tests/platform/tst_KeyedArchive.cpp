// SPDX-License-Identifier: MIT
#include "KeyedArchive.h"
#include "PropertyList.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QPoint>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using KeyedArchive::Object;
using PropertyList::Uid;

namespace {

// Tests KeyedArchive by sending values through an archive and back, by reading the raw property
// list of an archive, and by decoding broken archives that must fail with a given reason. The
// broken ones are put together from numbered object references, class entries and a $objects list,
// and reasonOf() turns the outcome of decoding into text. The codec registry is shared by the
// whole process: initTestCase() registers the TestPoint codec that later functions need, and a
// function that replaces it has to put it back.
QVariant uid(quint64 value)
{
    return QVariant::fromValue(Uid{value});
}

// An archive put together by hand, for shapes the archiver never writes.
QByteArray handMade(const QVariantList &objects, const QVariant &root = uid(1))
{
    // $null takes index 0 of $objects, so the first object passed in has UID 1, which is also the
    // default root. The tests below count their references from there.
    const QVariantMap archive{
        {u"$archiver"_s, u"NSKeyedArchiver"_s},
        {u"$version"_s, qint64(100000)},
        {u"$top"_s, QVariantMap{{u"root"_s, root}}},
        {u"$objects"_s, QVariantList{u"$null"_s} + objects},
    };
    return PropertyList::writeBinary(archive);
}

// The entry that an object's $class reference points to. It lists the class itself first and then
// its base class.
QVariantMap classEntry(const QString &name)
{
    return {{u"$classname"_s, name}, {u"$classes"_s, QStringList{name, u"NSObject"_s}}};
}

// A type of the test's own for codec tests: a QPoint archived as "TestPoint".
KeyedArchive::Codec pointCodec(const QString &className = u"TestPoint"_s)
{
    // The same name serves as class name and as head of the hierarchy, so a codec made with
    // another name writes archives that differ in both places.
    KeyedArchive::Codec codec;
    codec.metaTypeId = QMetaType::QPoint;
    codec.className = className;
    codec.classHierarchy = {className, u"NSObject"_s};
    codec.encode = [](const QVariant &v) {
        const QPoint p = v.toPoint();
        return QVariantMap{{u"x"_s, p.x()}, {u"y"_s, p.y()}};
    };
    codec.decode = [](const QVariantMap &fields) {
        // Integers come out of an archive as qint64, even though encode stored ints. A missing
        // field gives an invalid QVariant, which fails the same check, so this also covers absent
        // coordinates.
        if (fields.value(u"x"_s).typeId() != QMetaType::LongLong || fields.value(u"y"_s).typeId() != QMetaType::LongLong)
            throw KeyedArchive::Error("TestPoint needs integer x and y");
        return QVariant(QPoint(int(fields.value(u"x"_s).toLongLong()), int(fields.value(u"y"_s).toLongLong())));
    };
    return codec;
}

// Gives the reason of the Error, or a text starting with "no error" and naming the decoded type.
// Callers can thus test success and failure with one string. Exceptions of other types pass
// through.
QString reasonOf(const QByteArray &data, const QStringList &allowed = {})
{
    try {
        const QVariant v = KeyedArchive::unarchiveObjectWithData(data, allowed);
        return u"no error, got %1"_s.arg(QString::fromLatin1(v.typeName()));
    } catch (const KeyedArchive::Error &error) {
        return error.reason();
    }
}

// The object classes that the tests allow when decoding. Intruder is left out on purpose and must
// be refused. TestPoint needs no entry, because its codec makes it known.
const QStringList viewClasses{u"KVE_LoggingScrollView"_s, u"Pane"_s};

} // namespace

class tst_KeyedArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void standardForm();
    void sharedValuesAreStoredOnce();
    void archiveRefuses_data();
    void archiveRefuses();
    void hostileArchives_data();
    void hostileArchives();
    void truncatedArchive();
    void codecs();
    void codecRegistryIsThreadSafe();
};

void tst_KeyedArchive::initTestCase()
{
    // Without this codec the QPoint rows could not be archived, and the TestPoint row of
    // hostileArchives() would fail with another reason.
    KeyedArchive::registerCodec(pointCodec());
}

void tst_KeyedArchive::roundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");

    // For values that must come back exactly as they went in. Rows whose type changes on the way
    // are written out with a separate expected value.
    const auto same = [](const char *name, const QVariant &v) { QTest::newRow(name) << v << v; };
    same("string", u"Skype \u2605 monitor"_s);
    same("empty string", u""_s);
    // A string with this text must remain a string, although the entry at index 0 with the same
    // text stands for nothing.
    same("string $null is only special at index 0", QVariantList{u"$null"_s});
    same("integer", qint64(-42));
    same("int64 min", std::numeric_limits<qint64>::min());
    same("uint64 max", std::numeric_limits<quint64>::max());
    same("double", 0.1);
    same("booleans", QVariantList{true, false});
    same("date before 1901 with milliseconds",
         QDateTime(QDate(1869, 1, 3), QTime(8, 16, 32, 250), Qt::UTC));
    same("date after 2038", QDateTime(QDate(2199, 8, 20), QTime(1, 10, 11), Qt::UTC));
    // The length is given because the data begins with a zero byte, which would otherwise end it
    // at once.
    same("data", QByteArray("\x00\x01\xFF", 3));
    same("empty list", QVariantList{});
    same("nested containers", QVariantMap{{u"a"_s, QVariantList{1ll, u"x"_s, QVariantMap{{u"b"_s, QByteArray("d")}}}},
                                          {u""_s, QVariantMap{}}});
    same("codec value", QVariant(QPoint(3, -4)));
    same("codec values in a dictionary", QVariantMap{{u"p"_s, QPoint(1, 2)}, {u"q"_s, QPoint(1, 2)}});
    QTest::newRow("nothing") << QVariant() << QVariant();
    QTest::newRow("nothing inside a list") << QVariant(QVariantList{QVariant(), 1ll}) << QVariant(QVariantList{QVariant(), 1ll});
    // The archive keeps no int type, so the number returns as qint64.
    QTest::newRow("int widens") << QVariant(7) << QVariant(qint64(7));
    QTest::newRow("string list") << QVariant(QStringList{u"a"_s, u"b"_s}) << QVariant(QVariantList{u"a"_s, u"b"_s});

    // The log view archives itself as an object of its own class whose fields
    // hold values, codec values and further objects.
    const Object pane{u"Pane"_s, {{u"ratio"_s, 0.5}, {u"origin"_s, QPoint(5, 6)}}};
    // The same pane appears as a field, twice in a list and once in a dictionary, so decoding has
    // to resolve references to objects from every kind of container. The empty field has to
    // survive as well.
    const Object view{u"KVE_LoggingScrollView"_s,
                      {{u"shouldLog"_s, true},
                       {u"entries"_s, 12ll},
                       {u"title"_s, u"Activity"_s},
                       {u"pane"_s, QVariant::fromValue(pane)},
                       {u"panes"_s, QVariantList{QVariant::fromValue(pane), QVariant::fromValue(pane)}},
                       {u"byName"_s, QVariantMap{{u"top"_s, QVariant::fromValue(pane)}}},
                       {u"stamp"_s, QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::UTC)},
                       {u"empty"_s, QVariant()}}};
    same("object with nested objects", QVariant::fromValue(view));
    same("list of objects", QVariantList{QVariant::fromValue(pane), QVariant::fromValue(view)});
}

void tst_KeyedArchive::roundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    const QByteArray data = KeyedArchive::archivedDataWithRootObject(value);
    QVERIFY(data.startsWith("bplist00"));
    const QVariant back = KeyedArchive::unarchiveObjectWithData(data, viewClasses);
    // Compared first because QVariant treats 7 as int and 7 as qint64 as equal, so the comparison
    // of values alone would not notice a wrong type.
    QCOMPARE(back.typeId(), expected.typeId());
    QCOMPARE(back, expected);
}

// What other readers of the standard form rely on.
void tst_KeyedArchive::standardForm()
{
    const QByteArray data = KeyedArchive::archivedDataWithRootObject(
        QVariantMap{{u"list"_s, QVariantList{u"x"_s}}, {u"when"_s, QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC)}});
    const auto plist = PropertyList::read(data);
    QVERIFY2(plist.ok(), qPrintable(plist.error));
    QCOMPARE(plist.format, PropertyList::Format::Binary);
    const QVariantMap archive = plist.value.toMap();
    // QVariantMap sorts its keys, so this order says nothing about the order in the file. The
    // comparison does show that there are no further keys.
    QCOMPARE(archive.keys(), (QStringList{u"$archiver"_s, u"$objects"_s, u"$top"_s, u"$version"_s}));
    QCOMPARE(archive.value(u"$archiver"_s), QVariant(u"NSKeyedArchiver"_s));
    QCOMPARE(archive.value(u"$version"_s), QVariant(qint64(100000)));
    const QVariantList objects = archive.value(u"$objects"_s).toList();
    QCOMPARE(objects.value(0), QVariant(u"$null"_s));
    const QVariant root = archive.value(u"$top"_s).toMap().value(u"root"_s);
    QCOMPARE(root.typeId(), qMetaTypeId<Uid>());

    // Follows a reference into $objects. An index outside the list gives an empty map, so a bad
    // reference shows up as a failed comparison and not as a crash.
    const auto object = [&](const QVariant &ref) { return objects.value(qsizetype(ref.value<Uid>().value)).toMap(); };
    const auto classOf = [&](const QVariantMap &o) { return object(o.value(u"$class"_s)); };
    const QVariantMap dict = object(root);
    QCOMPARE(classOf(dict).value(u"$classname"_s), QVariant(u"NSDictionary"_s));
    QCOMPARE(classOf(dict).value(u"$classes"_s).toStringList(), (QStringList{u"NSDictionary"_s, u"NSObject"_s}));
    // Keys and values are parallel lists of references. The source map is sorted, so index 0 is
    // "list" with its array and index 1 is "when" with its date.
    const QVariantList keys = dict.value(u"NS.keys"_s).toList();
    const QVariantList values = dict.value(u"NS.objects"_s).toList();
    QCOMPARE(keys.size(), 2);
    QCOMPARE(objects.value(qsizetype(keys.at(0).value<Uid>().value)), QVariant(u"list"_s));
    const QVariantMap array = object(values.at(0));
    QCOMPARE(classOf(array).value(u"$classname"_s), QVariant(u"NSArray"_s));
    const QVariantMap date = object(values.at(1));
    QCOMPARE(classOf(date).value(u"$classname"_s), QVariant(u"NSDate"_s));
    // NS.time counts seconds from 2001-01-01 00:00 UTC as a double. The date above is one minute
    // later, which gives 60.0.
    QCOMPARE(date.value(u"NS.time"_s), QVariant(60.0));
}

void tst_KeyedArchive::sharedValuesAreStoredOnce()
{
    const Object pane{u"Pane"_s, {{u"name"_s, u"same"_s}}};
    const QByteArray data = KeyedArchive::archivedDataWithRootObject(
        QVariantList{u"same"_s, u"same"_s, QVariant::fromValue(pane), QVariant::fromValue(pane)});
    const QVariantList objects = PropertyList::read(data).value.toMap().value(u"$objects"_s).toList();
    // The text is used twice in the list and again as a field of the panes, yet it must have a
    // single entry in $objects.
    QCOMPARE(objects.count(QVariant(u"same"_s)), 1);
    // Entries that are no dictionaries turn into empty maps here and add nothing, so this counts
    // the class entries named Pane.
    int paneClasses = 0;
    for (const QVariant &o : objects)
        paneClasses += o.toMap().value(u"$classname"_s) == QVariant(u"Pane"_s);
    QCOMPARE(paneClasses, 1);
}

void tst_KeyedArchive::archiveRefuses_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown type") << QVariant(QSize(1, 2)) << u"cannot archive a value of type QSize"_s;
    // The offending value sits in a list inside a dictionary, so the check has to reach nested
    // values too.
    QTest::newRow("unknown type deep inside") << QVariant(QVariantMap{{u"a"_s, QVariantList{QSize(1, 2)}}})
                                              << u"QSize"_s;
    QTest::newRow("UID") << uid(3) << u"cannot archive"_s;
    QTest::newRow("object without class") << QVariant::fromValue(Object{}) << u"without a class name"_s;
    QTest::newRow("reserved field name") << QVariant::fromValue(Object{u"Pane"_s, {{u"$class"_s, 1}}})
                                         << u"field name $class is reserved"_s;
    QVariant deep = 1;
    // Wraps the number in 300 lists, one inside the other.
    for (int i = 0; i < 300; ++i)
        deep = QVariantList{deep};
    QTest::newRow("nesting too deep") << deep << u"nesting deeper"_s;
    // A few lists in memory that stand for 2^41 values, one object each.
    QVariant shared = u"x"_s;
    // Every round uses the previous value twice, once directly and once as a field of a Pane, so
    // the expanded size at least doubles while memory grows by a few objects.
    for (int i = 0; i < 40; ++i)
        shared = QVariantList{shared, QVariant::fromValue(Object{u"Pane"_s, {{u"inner"_s, shared}}})};
    QTest::newRow("lists sharing each other 40 levels deep") << shared << u"expands to more than 1000000 values"_s;
}

void tst_KeyedArchive::archiveRefuses()
{
    QFETCH(QVariant, value);
    QFETCH(QString, reason);
    try {
        KeyedArchive::archivedDataWithRootObject(value);
        // Reached only if archiving did not throw; it ends the test function as failed.
        QFAIL("no error");
    } catch (const KeyedArchive::Error &error) {
        QVERIFY2(error.reason().contains(reason), qPrintable(error.reason()));
    }
}

void tst_KeyedArchive::hostileArchives_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");

    const QVariantMap arrayClass = classEntry(u"NSArray"_s);
    // Builds an archived array from its element references and the index of its class entry.
    const auto array = [](const QVariantList &refs, quint64 cls) {
        return QVariantMap{{u"$class"_s, uid(cls)}, {u"NS.objects"_s, refs}};
    };

    QTest::newRow("empty data") << QByteArray() << u"no data"_s;
    QTest::newRow("text") << QByteArray("hello there") << u"not a keyed archive"_s;
    // A valid property list whose top value is a list, so it gets past the property-list reader
    // and fails as an archive.
    QTest::newRow("plain property list") << PropertyList::writeBinary(QVariantList{1}) << u"no dictionary"_s;
    QTest::newRow("other archiver") << PropertyList::writeBinary(QVariantMap{{u"$archiver"_s, u"Other"_s}})
                                    << u"$archiver is not NSKeyedArchiver"_s;
    QTest::newRow("Python-written subclass of NSString")
        << TestSupport::readDataFile(u"plist/binary/cpython-keyed-archive.bplist"_s)
        << u"unknown class OC_BuiltinPythonUnicode"_s;
    QTest::newRow("archive without root") << TestSupport::readDataFile(u"plist/binary/rustplist-keyed-archiver.bplist"_s)
                                          << u"without a root object"_s;
    QTest::newRow("unknown class") << handMade({QVariantMap{{u"$class"_s, uid(2)}}, classEntry(u"NSFoo"_s)})
                                   << u"unknown class NSFoo"_s;
    QTest::newRow("object class not allowed")
        << handMade({QVariantMap{{u"$class"_s, uid(2)}}, classEntry(u"Intruder"_s)}) << u"unknown class Intruder"_s;
    // Object 1 is an allowed Pane whose field points to object 3, and the class of that one is
    // entry 4, Intruder. The list of allowed classes has to apply at every level, not just to the
    // root.
    QTest::newRow("disallowed class nested in an allowed one")
        << handMade({QVariantMap{{u"$class"_s, uid(2)}, {u"inner"_s, uid(3)}}, classEntry(u"Pane"_s),
                     QVariantMap{{u"$class"_s, uid(4)}}, classEntry(u"Intruder"_s)})
        << u"unknown class Intruder"_s;
    QTest::newRow("root UID past $objects") << handMade({u"x"_s}, uid(9)) << u"bad reference: UID 9"_s;
    QTest::newRow("root is no UID") << handMade({u"x"_s}, 1) << u"expected an object reference"_s;
    // UID 3 is the string x and resolves, so the error has to come from the second element, 77.
    QTest::newRow("element UID past $objects") << handMade({array({uid(3), uid(77)}, 2), arrayClass, u"x"_s})
                                               << u"bad reference: UID 77"_s;
    QTest::newRow("class UID past $objects") << handMade({QVariantMap{{u"$class"_s, uid(50)}}})
                                             << u"bad reference: class UID 50"_s;
    QTest::newRow("array containing itself") << handMade({array({uid(1)}, 2), arrayClass}) << u"refers to itself"_s;
    // The dictionary is object 1, its value is the array at 4, and that array holds object 1
    // again.
    QTest::newRow("cycle through a dictionary")
        << handMade({QVariantMap{{u"$class"_s, uid(2)}, {u"NS.keys"_s, QVariantList{uid(3)}},
                                 {u"NS.objects"_s, QVariantList{uid(4)}}},
                     classEntry(u"NSDictionary"_s), u"k"_s, array({uid(1)}, 5), arrayClass})
        << u"refers to itself"_s;
    QTest::newRow("object field refers to itself")
        << handMade({QVariantMap{{u"$class"_s, uid(2)}, {u"me"_s, uid(1)}}, classEntry(u"Pane"_s)})
        << u"refers to itself"_s;
    QVariantList chain;
    // Objects 1 to 400 each hold the next one, 401 is the string and 402 the class entry they
    // share.
    for (int i = 1; i <= 400; ++i)
        chain << array({uid(quint64(i + 1))}, 402);
    chain << u"end"_s << arrayClass;
    QTest::newRow("deep nesting") << handMade(chain) << u"nesting deeper"_s;
    // Each array holds the next one twice: decoded once, it stands for 2^41 values.
    QVariantList shared;
    // Both references of array i go to object i + 1. Array 40 ends at the string in place 41, and
    // the class entry is number 42.
    for (int i = 1; i <= 40; ++i)
        shared << array({uid(quint64(i + 1)), uid(quint64(i + 1))}, 42);
    shared << u"end"_s << arrayClass;
    QTest::newRow("arrays sharing each other 40 levels deep")
        << handMade(shared) << u"expands to more than 1000000 values"_s;
    // Object 3 is the number 5 and serves as key and value alike; it is refused in its role as
    // key.
    QTest::newRow("dictionary key is no string")
        << handMade({QVariantMap{{u"$class"_s, uid(2)}, {u"NS.keys"_s, QVariantList{uid(3)}},
                                 {u"NS.objects"_s, QVariantList{uid(3)}}},
                     classEntry(u"NSDictionary"_s), 5})
        << u"key is no string"_s;
    QTest::newRow("keys and values of different counts")
        << handMade({QVariantMap{{u"$class"_s, uid(2)}, {u"NS.keys"_s, QVariantList{uid(3)}},
                                 {u"NS.objects"_s, QVariantList{}}},
                     classEntry(u"NSDictionary"_s), u"k"_s})
        << u"1 keys and 0 values"_s;
    QTest::newRow("array without NS.objects") << handMade({QVariantMap{{u"$class"_s, uid(2)}}, arrayClass})
                                              << u"NSArray without NS.objects"_s;
    QTest::newRow("date with a string time")
        << handMade({QVariantMap{{u"$class"_s, uid(2)}, {u"NS.time"_s, u"soon"_s}}, classEntry(u"NSDate"_s)})
        << u"NSDate without a valid NS.time"_s;
    QTest::newRow("class entry without name") << handMade({QVariantMap{{u"$class"_s, uid(2)}}, QVariantMap{}})
                                              << u"without $classname"_s;
    QTest::newRow("object without class") << handMade({QVariantMap{{u"a"_s, 1}}}) << u"object without $class"_s;
    // The Error thrown inside the codec's decode function must reach the caller with its text
    // intact.
    QTest::newRow("codec refuses its fields")
        << handMade({QVariantMap{{u"$class"_s, uid(2)}, {u"x"_s, u"one"_s}}, classEntry(u"TestPoint"_s)})
        << u"TestPoint needs integer x and y"_s;
}

void tst_KeyedArchive::hostileArchives()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    // Decodes a second time to put the actual reason into the failure message.
    QVERIFY2(reasonOf(data, viewClasses).contains(reason), qPrintable(reasonOf(data, viewClasses)));
}

// Every cut of a real archive throws Error (never crashes or returns a value).
void tst_KeyedArchive::truncatedArchive()
{
    const Object view{u"KVE_LoggingScrollView"_s, {{u"panes"_s, QVariantList{QPoint(1, 2), u"x"_s}}}};
    const QByteArray data = KeyedArchive::archivedDataWithRootObject(QVariant::fromValue(view));
    // Runs from the empty input up to one byte short of the whole archive.
    for (qsizetype size = 0; size < data.size(); ++size) {
        const QString reason = reasonOf(data.left(size), viewClasses);
        QVERIFY2(!reason.startsWith(u"no error"), qPrintable(u"cut at %1: %2"_s.arg(size).arg(reason)));
    }
}

void tst_KeyedArchive::codecs()
{
    // A codec's fields may hold objects of allowed classes and other codec values.
    const QVariant value = QVariantList{QPoint(1, 1), QVariant::fromValue(Object{u"Pane"_s, {{u"at"_s, QPoint(2, 2)}}})};
    QCOMPARE(KeyedArchive::unarchiveObjectWithData(KeyedArchive::archivedDataWithRootObject(value), viewClasses), value);

    // A second codec for the same type replaces the first, class name included.
    KeyedArchive::registerCodec(pointCodec(u"OtherPoint"_s));
    const QByteArray other = KeyedArchive::archivedDataWithRootObject(QPoint(7, 8));
    // No class names are allowed in this call: a registered codec is enough for its class to be
    // decoded.
    QCOMPARE(KeyedArchive::unarchiveObjectWithData(other), QVariant(QPoint(7, 8)));
    const QVariantList objects = PropertyList::read(other).value.toMap().value(u"$objects"_s).toList();
    QVERIFY(std::any_of(objects.cbegin(), objects.cend(), [](const QVariant &o) {
        return o.toMap().value(u"$classname"_s) == QVariant(u"OtherPoint"_s);
    }));
    // The list is archived anew, so its points carry the new name and decode with the second
    // codec.
    QVERIFY(reasonOf(KeyedArchive::archivedDataWithRootObject(value), viewClasses).contains(u"no error"));
    // Puts the first codec back, both for the check below and for the test that runs after this
    // one.
    KeyedArchive::registerCodec(pointCodec());
    // Archives of the replaced class name no longer decode.
    QVERIFY2(reasonOf(other).contains(u"unknown class OtherPoint"), qPrintable(reasonOf(other)));
}

// Four threads archive and decode 200 points each while threads 0 and 2 keep registering the
// codec. They register an equal codec every time, so each result must be right whichever
// registration it meets.
void tst_KeyedArchive::codecRegistryIsThreadSafe()
{
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop changes it; failures can be a reference
        // because the threads are joined before it goes out of scope.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                if (t % 2 == 0)
                    KeyedArchive::registerCodec(pointCodec());
                const QVariant value = QVariantList{QPoint(t, i)};
                const QVariant back = KeyedArchive::unarchiveObjectWithData(KeyedArchive::archivedDataWithRootObject(value));
                // Mismatches are counted here and checked on the main thread, after every worker
                // has ended.
                if (back != value)
                    ++failures;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);
}

QTEST_GUILESS_MAIN(tst_KeyedArchive)
#include "tst_KeyedArchive.moc"
