// SPDX-License-Identifier: MIT
#include "DefaultsStore.h"
#include "PropertyList.h"
#include "TestSupport.h"
#include "UserLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QSaveFile>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using TestSupport::StderrCapture;

namespace {

// Asked for at each use and not kept in a variable for the whole run, because init() gives every
// test another home.
QString appFile()
{
    return UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::appDomain));
}

QString globalFile()
{
    return UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::globalDomain));
}

// Gives an empty array for a missing or unreadable file as well as for an empty one, so a test
// that needs the file to exist checks that separately.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folder first: a new home need not have one for preferences yet.
void put(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

QByteArray xmlDomain(const QVariantMap &values)
{
    return PropertyList::writeXml(values);
}

// {"shouldLog": arrays that each hold the next one twice, 40 levels deep}:
// some 200 bytes of binary property list that stand for 2^41 values.
QByteArray sharedArraysDomain()
{
    // Kept small enough for one-byte offsets: 8 bytes of header, 3 and 10 for the first two
    // objects, 40 times 3 for the arrays and 1 for the last value put the offset table at 142,
    // below 256.
    constexpr int levels = 40;
    QList<QByteArray> objects { QByteArray("\xD1\x01\x02"), QByteArray("\x59shouldLog") };
    // An array refers twice to the object after it. The first is object 2 and names object 3
    // twice; the last is object 41 and names the plain value at 42.
    for (int i = 0; i < levels; ++i)
        objects << QByteArray("\xA2") + char(objects.size() + 1) + char(objects.size() + 1);
    objects << QByteArray("\x09");
    QByteArray out("bplist00");
    QByteArray table;
    for (const QByteArray &object : objects) {
        // Taken before the object is appended, so it is the position where that object starts.
        table.append(char(out.size()));
        out.append(object);
    }
    const char tableOffset = char(out.size());
    out.append(table);
    QByteArray trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    // 43 objects: the dictionary, its key, 40 arrays and the final value.
    trailer[15] = char(objects.size());
    trailer[31] = tableOffset;
    return out + trailer;
}

// Hidden files are listed too, so a leftover temporary or a copy set aside cannot go unnoticed.
// Sorting by name gives comparisons a fixed order.
QStringList preferencesEntries()
{
    return QDir(UserLibrary::preferencesPath()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Checks DefaultsStore through the files it leaves: most tests write with one store and read with
// a second, which knows only what reached the disk. A value is looked up in the app domain, then
// the global domain, then the registered defaults, and only the app domain is ever written.
// Damaged files, failed writes and values that cannot be stored must neither lose settings nor
// stop later saves. init() gives each test a temporary home, so no test sees another's files.
class tst_DefaultsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void valuesSurviveAReload();
    void valuesTakeTheTypesAReloadGives_data();
    void valuesTakeTheTypesAReloadGives();
    void searchOrder();
    void stringsXmlCannotCarryAreStillSaved_data();
    void stringsXmlCannotCarryAreStillSaved();
    void unreadableAppDomainIsKeptAside_data();
    void unreadableAppDomainIsKeptAside();
    void earlierCorruptCopyIsNeverReplaced();
    void interruptedWriteKeepsTheOldFile();
    void readsOfALoadedDomainTouchNoFile();
    void unreadableGlobalDomainIsAbsentAndUntouched();
    void refusesValuesThatAreNoPropertyList();
    void resetReadsTheFilesAgain();
    void usableFromManyThreads();
    void homeWhoseNameIsNoUtf8IsNotRenamed();

private:
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
};

void tst_DefaultsStore::init()
{
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    QVERIFY(m_home->isValid());
}

void tst_DefaultsStore::cleanup()
{
    // Runs after failed tests too, so the home never outlasts its test.
    m_home.reset();
}

void tst_DefaultsStore::valuesSurviveAReload()
{
    // The integer is -(2^53 + 1), which a double cannot hold, so a detour through floating point
    // would change it. The data has an explicit length because it begins with a zero byte.
    const QVariantMap values {
        { u"string"_s, u"Grüße"_s },
        { u"integer"_s, qint64(-9007199254740993) },
        { u"real"_s, 0.1 },
        { u"bool"_s, true },
        { u"date"_s, QDateTime(QDate(2026, 12, 22), QTime(4, 30, 15), Qt::UTC) },
        { u"data"_s, QByteArray("\0\x01\xff", 3) },
        { u"list"_s, QVariantList { u"a"_s, qint64(2) } },
        { u"map"_s, QVariantMap { { u"k"_s, false } } },
    };
    {
        // The block ends this store before the file is examined.
        DefaultsStore store;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            store.setObject(it.key(), it.value());
    }
    QVERIFY(PropertyList::readFile(appFile()).ok());
    QCOMPARE(PropertyList::readFile(appFile()).format, PropertyList::Format::Xml);

    DefaultsStore reloaded;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QCOMPARE(reloaded.object(it.key()), it.value());
    // Compares the whole domain, so an extra key would fail as well as a missing one.
    QCOMPARE(reloaded.loadedDomain(QString::fromUtf16(UserLibrary::appDomain)), values);

    reloaded.removeObject(u"string"_s);
    // A new store proves that the removal reached the file and not just memory.
    QVERIFY(!DefaultsStore().object(u"string"_s).isValid());
}

// A value must have the same type right after it is set as after a reload; otherwise callers would
// see types change at the next start.
void tst_DefaultsStore::valuesTakeTheTypesAReloadGives_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("int") << QVariant(5) << QVariant(qint64(5));
    QTest::newRow("unsigned in range") << QVariant(quint64(7)) << QVariant(qint64(7));
    QTest::newRow("float") << QVariant(0.5f) << QVariant(0.5);
    QTest::newRow("string list") << QVariant(QStringList { u"a"_s, u"b"_s })
                                 << QVariant(QVariantList { u"a"_s, u"b"_s });
    // The conversion has to reach into nested containers: both the int and the unsigned value two
    // levels down become qint64.
    QTest::newRow("int inside a dictionary")
        << QVariant(QVariantMap { { u"n"_s, QVariantList { 1, 2u } } })
        << QVariant(QVariantMap { { u"n"_s, QVariantList { qint64(1), qint64(2) } } });
    QTest::newRow("hash") << QVariant(QVariantHash { { u"n"_s, QVariantList { 1, 2u } } })
                          << QVariant(QVariantMap { { u"n"_s, QVariantList { qint64(1), qint64(2) } } });
    QTest::newRow("null string is an empty one") << QVariant(QString()) << QVariant(u""_s);
    QTest::newRow("date keeps whole seconds")
        << QVariant(QDateTime(QDate(2026, 12, 22), QTime(4, 30, 15, 999), Qt::LocalTime))
        << QVariant(QDateTime(QDate(2026, 12, 22), QTime(4, 30, 15), Qt::UTC));
    // -500 ms is half a second before the epoch. Rounding down gives second -1, where cutting off
    // the fraction would give 0.
    QTest::newRow("date before 1970 rounds down") << QVariant(QDateTime::fromMSecsSinceEpoch(-500, Qt::UTC))
                                                  << QVariant(QDateTime::fromSecsSinceEpoch(-1, Qt::UTC));
}

void tst_DefaultsStore::valuesTakeTheTypesAReloadGives()
{
    QFETCH(QVariant, written);
    QFETCH(QVariant, expected);

    DefaultsStore store;
    store.setObject(u"key"_s, written);
    store.registerDefaults({ { u"registered"_s, written } });
    // Checks three sources: the value just set, the registered default, and the value read back
    // from disk by another store.
    for (const QVariant &value :
        { store.object(u"key"_s), store.object(u"registered"_s), DefaultsStore().object(u"key"_s) }) {
        // Types are compared first, since QVariant treats an int 5 and a qint64 5 as equal.
        QCOMPARE(value.typeId(), expected.typeId());
        QCOMPARE(value, expected);
        // A null string equals an empty one in Qt, so the comparison above cannot tell them apart.
        if (expected.typeId() == QMetaType::QString)
            QVERIFY(!value.toString().isNull());
        if (expected.typeId() == QMetaType::QDateTime)
            QCOMPARE(value.toDateTime().toMSecsSinceEpoch(), expected.toDateTime().toMSecsSinceEpoch());
    }
    // Empty for rows that hold no dictionary. For the others it checks the type of a nested
    // number, which the loose comparison of values would let pass.
    const QVariantMap nested = store.object(u"key"_s).toMap();
    if (!nested.isEmpty())
        QCOMPARE(nested.value(u"n"_s).toList().first().typeId(), QMetaType::LongLong);
}

void tst_DefaultsStore::searchOrder()
{
    // Written before the store exists, as a loaded domain is not read again.
    put(globalFile(), xmlDomain({ { u"both"_s, u"global"_s }, { u"globalOnly"_s, u"global"_s } }));
    DefaultsStore store;
    store.registerDefaults({ { u"both"_s, u"registered"_s }, { u"registeredOnly"_s, u"registered"_s } });
    // The global file beats the registered default.
    QCOMPARE(store.object(u"both"_s), QVariant(u"global"_s));
    store.setObject(u"both"_s, u"app"_s);
    QCOMPARE(store.object(u"both"_s), QVariant(u"app"_s));

    const QVariantMap expected {
        { u"both"_s, u"app"_s },
        { u"globalOnly"_s, u"global"_s },
        { u"registeredOnly"_s, u"registered"_s },
    };
    // The merged view follows the same order key by key: "both" has values in all three places and
    // shows the app's.
    QCOMPARE(store.dictionaryRepresentation(), expected);

    // The global domain is read, never written.
    QCOMPARE(PropertyList::readFile(globalFile()).value.toMap().value(u"both"_s), QVariant(u"global"_s));
    store.removeObject(u"both"_s);
    // Removing the app's value uncovers the global one beneath it, not the registered default.
    QCOMPARE(store.object(u"both"_s), QVariant(u"global"_s));
}

// XML 1.0 allows neither the escape character nor half a surrogate pair. One row brings such a
// string in from an existing file, the other through setObject().
void tst_DefaultsStore::stringsXmlCannotCarryAreStillSaved_data()
{
    QTest::addColumn<bool>("fromBinaryFile");
    QTest::addColumn<QString>("odd");
    QTest::newRow("control character in a binary domain file") << true << u"escape \x1b here"_s;
    QTest::newRow("unpaired surrogate written") << false << QString(QChar(0xd800));
}

void tst_DefaultsStore::stringsXmlCannotCarryAreStillSaved()
{
    QFETCH(bool, fromBinaryFile);
    QFETCH(QString, odd);

    if (fromBinaryFile)
        put(appFile(), PropertyList::writeBinary(QVariantMap { { u"odd"_s, odd } }));
    StderrCapture log;
    {
        DefaultsStore store;
        if (!fromBinaryFile)
            store.setObject(u"odd"_s, odd);
        // An unrelated change saves the whole domain, so the odd string has to be written along
        // with it.
        store.setObject(u"later"_s, true);
        QVERIFY(store.synchronize());
    }
    // Saving in another format is no failure and must not be reported as one.
    QVERIFY(log.entries().isEmpty());

    DefaultsStore reloaded;
    QCOMPARE(reloaded.object(u"odd"_s), QVariant(odd));
    QCOMPARE(reloaded.object(u"later"_s), QVariant(true));
    // Without such a string the domain goes back to XML.
    reloaded.removeObject(u"odd"_s);
    QCOMPARE(PropertyList::readFile(appFile()).format, PropertyList::Format::Xml);
}

void tst_DefaultsStore::unreadableAppDomainIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("plain text") << QByteArray("this is not a property list\n");
    QTest::newRow("XML cut off after a whole value") << xmlDomain({ { u"shouldLog"_s, true } }).chopped(9);
    // The explicit length keeps the zero bytes, at which the literal would otherwise end.
    QTest::newRow("binary with a bad trailer") << QByteArray("bplist00\x08\x00\x00\x00", 12);
    // A valid property list, but a domain has to be a dictionary.
    QTest::newRow("top level is a list") << PropertyList::writeXml(QVariantList { u"a"_s });
    // What a full disk left of a save: no empty domain, the settings are not reset unseen.
    QTest::newRow("empty file") << QByteArray("");
    QTest::newRow("arrays sharing each other 40 levels deep") << sharedArraysDomain();
}

void tst_DefaultsStore::unreadableAppDomainIsKeptAside()
{
    QFETCH(QByteArray, data);
    put(appFile(), data);

    // Set up before the store, so that whatever it logs while loading is caught.
    StderrCapture log;
    DefaultsStore store;
    store.registerDefaults({ { u"shouldLog"_s, false } });
    // The cut-off XML row holds true for this key. Getting the registered false shows that no part
    // of a damaged file is used.
    QCOMPARE(store.object(u"shouldLog"_s), QVariant(false));

    const QStringList entries = preferencesEntries();
    // One entry means the file was moved aside rather than copied: the original name is gone.
    QCOMPARE(entries.size(), 1);
    const QString aside = entries.first();
    QVERIFY2(
        QRegularExpression(u"^com\\.corvane\\.skypemonitor\\.plist\\.corrupt-\\d{8}T\\d{6}$"_s).match(aside).hasMatch(),
        qPrintable(aside));
    QCOMPARE(contents(UserLibrary::preferencesPath() + u'/' + aside), data);

    const QList<QByteArray> logged = log.entries();
    // Logged once, with the new file name, so that the user can find the old settings.
    QCOMPARE(logged.size(), 1);
    QVERIFY(logged.first().contains(QFile::encodeName(aside)));

    // Writing starts a new file; the copy stays as it was.
    store.setObject(u"shouldLog"_s, true);
    // Only the new key is there; nothing from the damaged file has been carried over.
    QCOMPARE(PropertyList::readFile(appFile()).value, QVariant(QVariantMap { { u"shouldLog"_s, true } }));
    QCOMPARE(contents(UserLibrary::preferencesPath() + u'/' + aside), data);
    // Still the one entry from loading: the later save adds none.
    QCOMPARE(log.entries().size(), 1);
}

void tst_DefaultsStore::earlierCorruptCopyIsNeverReplaced()
{
    // Copies already there for this second and the next few: the new one gets
    // a name of its own.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList earlier;
    // Occupies the names from now to four seconds ahead, so the store meets a taken one even if
    // the clock moves on during the test.
    for (int s = 0; s < 5; ++s) {
        const QString path = appFile() + u".corrupt-"_s + now.addSecs(s).toString(u"yyyyMMddTHHmmss"_s);
        put(path, "earlier " + QByteArray::number(s));
        earlier.append(path);
    }
    put(appFile(), "broken");
    StderrCapture log;
    DefaultsStore store;
    // This read makes the store load the broken file and set it aside.
    QVERIFY(!store.object(u"x"_s).isValid());

    // The five earlier copies and the new one.
    QCOMPARE(preferencesEntries().size(), 6);
    QVERIFY(!QFileInfo::exists(appFile()));
    for (int s = 0; s < 5; ++s)
        QCOMPARE(contents(earlier.at(s)), "earlier " + QByteArray::number(s));
}

void tst_DefaultsStore::interruptedWriteKeepsTheOldFile()
{
    DefaultsStore store;
    store.setObject(u"key"_s, u"old"_s);
    const QByteArray before = contents(appFile());
    // Guards the later comparison: contents() also gives an empty array for a missing file, and
    // two empties would match.
    QVERIFY(!before.isEmpty());

    bool hookRan = false;
    // Returning false makes the save fail before the new file takes the old one's place.
    store.setWriteHook([&hookRan](QSaveFile &) {
        hookRan = true;
        return false;
    });
    store.setObject(u"key"_s, u"new"_s);
    QVERIFY(hookRan);
    QCOMPARE(contents(appFile()), before);
    QCOMPARE(preferencesEntries(), QStringList { QFileInfo(appFile()).fileName() }); // no temporary left
    // The failed save does not undo the change in memory.
    QCOMPARE(store.object(u"key"_s), QVariant(u"new"_s));
    // The change is still pending, so synchronize() tries again and fails while the hook is set.
    QVERIFY(!store.synchronize());

    store.setWriteHook({});
    // With the hook gone the pending change is saved, without another setObject().
    QVERIFY(store.synchronize());
    QCOMPARE(DefaultsStore().object(u"key"_s), QVariant(u"new"_s));
}

void tst_DefaultsStore::readsOfALoadedDomainTouchNoFile()
{
    put(appFile(), xmlDomain({ { u"key"_s, u"on disk"_s } }));
    put(globalFile(), xmlDomain({ { u"global"_s, qint64(1) } }));
    DefaultsStore store;
    QCOMPARE(store.object(u"key"_s), QVariant(u"on disk"_s));
    const quint64 reads = store.fileReadCount();
    // One read for each of the two domain files.
    QCOMPARE(reads, quint64(2));

    // Files changed or gone behind the store's back are not looked at again.
    put(appFile(), xmlDomain({ { u"key"_s, u"changed"_s } }));
    QVERIFY(QFile::remove(globalFile()));
    // Covers a key from each file and a missing one: a miss must not send the store back to disk
    // either.
    for (int i = 0; i < 1000; ++i) {
        QCOMPARE(store.object(u"key"_s), QVariant(u"on disk"_s));
        QCOMPARE(store.object(u"global"_s), QVariant(qint64(1)));
        QVERIFY(!store.object(u"missing"_s).isValid());
    }
    store.dictionaryRepresentation();
    QCOMPARE(store.fileReadCount(), reads);
}

// Unlike the app's own file, a broken global one is neither moved aside nor logged, as it is not
// the store's to change.
void tst_DefaultsStore::unreadableGlobalDomainIsAbsentAndUntouched()
{
    const QByteArray garbage("{ unterminated = ");
    put(globalFile(), garbage);
    StderrCapture log;
    DefaultsStore store;
    store.registerDefaults({ { u"key"_s, u"registered"_s } });
    QCOMPARE(store.object(u"key"_s), QVariant(u"registered"_s));
    store.setObject(u"other"_s, qint64(3));

    QCOMPARE(contents(globalFile()), garbage);
    QCOMPARE(
        preferencesEntries(), (QStringList { QFileInfo(globalFile()).fileName(), QFileInfo(appFile()).fileName() }));
    QVERIFY(log.entries().isEmpty());
}

void tst_DefaultsStore::refusesValuesThatAreNoPropertyList()
{
    DefaultsStore store;
    store.setObject(u"good"_s, u"kept"_s);
    StderrCapture log;
    // QPoint has no counterpart among property list types. The store refuses it with one log entry
    // and does not keep it in memory either.
    store.setObject(u"bad"_s, QVariant::fromValue(QPoint(1, 2)));
    QCOMPARE(log.entries().size(), 1);
    QVERIFY(!store.object(u"bad"_s).isValid());

    // One bad value must not make every later save fail.
    store.setObject(u"later"_s, true);
    const QVariantMap onDisk = PropertyList::readFile(appFile()).value.toMap();
    QCOMPARE(onDisk, (QVariantMap { { u"good"_s, u"kept"_s }, { u"later"_s, true } }));
}

void tst_DefaultsStore::resetReadsTheFilesAgain()
{
    DefaultsStore store;
    store.registerDefaults({ { u"registered"_s, qint64(7) } });
    store.setObject(u"key"_s, u"mine"_s);
    // Changes the file behind the store's back; until reset() the store goes on answering from
    // memory.
    put(appFile(), xmlDomain({ { u"key"_s, u"edited elsewhere"_s } }));
    QCOMPARE(store.object(u"key"_s), QVariant(u"mine"_s));

    // Drops the loaded domains without writing them, or "mine" would overwrite the edit.
    // Registered defaults are in no file, so they have to survive.
    store.reset();
    QCOMPARE(store.object(u"key"_s), QVariant(u"edited elsewhere"_s));
    QCOMPARE(store.object(u"registered"_s), QVariant(qint64(7)));
}

void tst_DefaultsStore::usableFromManyThreads()
{
    DefaultsStore store;
    store.registerDefaults({ { u"shared"_s, qint64(0) } });
    constexpr int threads = 4;
    constexpr int keysEach = 25;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Each thread writes keys of its own, so the result does not depend on timing: thread 2
        // stores 2007 under "t2k7".
        workers.emplace_back([&store, t] {
            for (int k = 0; k < keysEach; ++k) {
                const QString key = u"t%1k%2"_s.arg(t).arg(k);
                store.setObject(key, qint64(t * 1000 + k));
                (void)store.object(u"shared"_s);
                (void)store.dictionaryRepresentation();
            }
        });
    }
    // All threads have to end before the results are checked, and before store is destroyed.
    for (std::thread &worker : workers)
        worker.join();

    // All 100 keys must be in the file. One thread saving an older state over another's would lose
    // some of them.
    DefaultsStore reloaded;
    for (int t = 0; t < threads; ++t) {
        for (int k = 0; k < keysEach; ++k)
            QCOMPARE(reloaded.object(u"t%1k%2"_s.arg(t).arg(k)), QVariant(qint64(t * 1000 + k)));
    }
}

void tst_DefaultsStore::homeWhoseNameIsNoUtf8IsNotRenamed()
{
    // A home named with a byte that is no UTF-8: Qt would read its name with
    // U+FFFD there, which names a sibling folder.
    const QByteArray parent = QFile::encodeName(m_home->path());
    const QByteArray home = parent + "/h\xff";
    QVERIFY(QDir().mkpath(QFile::decodeName(parent)));
    // Made with the plain system call, which takes the bytes as they are; a QString path could not
    // carry the stray byte.
    QCOMPARE(::mkdir(home.constData(), 0700), 0);
    TestSupport::EnvGuard homeGuard("HOME", home);
    // Takes away any outer XDG_CONFIG_HOME, which could lead to a settings folder that does not
    // depend on HOME.
    TestSupport::EnvGuard configGuard("XDG_CONFIG_HOME", QByteArray());
    TestSupport::StderrCapture capture;
    {
        // Values still work within one store even though they cannot be saved.
        DefaultsStore store;
        store.setObject(u"shouldLog"_s, true);
        QCOMPARE(store.object(u"shouldLog"_s), QVariant(true));
        store.setObject(u"startOnLaunch"_s, false);
    }
    // A second store finds nothing, so the values lived only in the first one's memory.
    DefaultsStore again;
    QCOMPARE(again.object(u"shouldLog"_s), QVariant());
    // Nothing written anywhere else, and said once why.
    struct stat info
    {
    };
    // These three bytes are U+FFFD in UTF-8, so this is the sibling folder a converted name would
    // have created.
    QCOMPARE(::stat(QByteArray(parent + "/h\xef\xbf\xbd").constData(), &info), -1);
    QCOMPARE(::stat(QByteArray(home + "/.config").constData(), &info), -1);
    const QList<QByteArray> lines = capture.entries();
    // Two changes and two stores, yet a single message.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("Settings cannot be kept: the name of the folder in HOME is not valid UTF-8"),
        lines.first().constData());
}

QTEST_GUILESS_MAIN(tst_DefaultsStore)
#include "tst_DefaultsStore.moc"
