// SPDX-License-Identifier: MIT
#include "Bundle.h"
#include "DefaultsStore.h"
#include "FakeWindow.h"
#include "KVE_UserDefaults.h"
#include "KVE_UserDefaultsController.h"
#include "KeyedArchive.h"
#include "PropertyList.h"
#include "TestSupport.h"
#include "UserLibrary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using TestSupport::StderrCapture;

namespace {

// Tests KVE_UserDefaults together with the store, the controller and the property list files
// beneath it, inside a temporary home folder. The store and the controller are single shared
// objects, so init() and cleanup() empty them around every test row. Most tests write or register
// values through KVE_UserDefaults and then read them back from memory, from the controller or from
// the file. The restart test starts this same program again with one of two arguments, and main()
// then runs a small writer or verifier in place of the tests.
const QString writeChildArgument = u"--write-settings"_s;
const QString verifyChildArgument = u"--verify-settings"_s;

// Creates the missing parent folders first, because QFile does not, then replaces any earlier
// content. A failed check in here records the failure but returns only from this helper, so the
// calling test goes on.
void put(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

// Places a ready-made XML file where the domain is looked up, going around KVE_UserDefaults, as if
// another program had written it.
void putDomain(const QString &domain, const QVariantMap &values)
{
    put(UserLibrary::domainFilePath(domain), PropertyList::writeXml(values));
}

// What one process writes and the next one reads back.
struct RestartCase
{
    const char16_t *key;
    QVariant expected;
};

// The keys and values must be kept in step by hand with writeSettingsChild(). The float is the one
// that differs from what is passed in: 0.1 written in single precision comes back as double(0.1f),
// about 0.10000000149.
QList<RestartCase> restartCases()
{
    return {
        { u"bool", true },
        { u"integer", qint64(-1234567890123) },
        { u"double", 2.5e-300 },
        { u"float", double(0.1f) },
        { u"string", u"+1 (555) ✆"_s },
        { u"date", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC) },
        { u"list", QVariantList { u"a"_s, qint64(1) } },
    };
}

// Runs in a process of its own, started by settingsSurviveARestart(). main() calls it before any
// QCoreApplication exists, so these writes have to work without one.
int writeSettingsChild()
{
    KVE_UserDefaults::writeBoolDefault(true, u"bool"_s);
    KVE_UserDefaults::writeIntegerDefault(-1234567890123, u"integer"_s);
    KVE_UserDefaults::writeDoubleDefault(2.5e-300, u"double"_s);
    KVE_UserDefaults::writeFloatDefault(0.1, u"float"_s);
    KVE_UserDefaults::writeDefault(u"+1 (555) ✆"_s, u"string"_s);
    KVE_UserDefaults::writeDefault(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC), u"date"_s);
    KVE_UserDefaults::writeDefault(QVariantList { u"a"_s, qint64(1) }, u"list"_s);
    return 0;
}

// Runs in the second process, which holds nothing in memory from the first, so the values can only
// come from disk. It goes through the whole list instead of stopping at the first mismatch, and
// the exit code tells the parent whether there was one.
int verifySettingsChild()
{
    int failures = 0;
    for (const RestartCase &c : restartCases()) {
        const QVariant value = KVE_UserDefaults::readDefault(QString::fromUtf16(c.key));
        if (value != c.expected) {
            // The parent test reads this from standard error and shows it as its failure message.
            QTextStream(stderr) << "mismatch for " << QString::fromUtf16(c.key) << '\n';
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

// Qt Test calls init() before and cleanup() after every test function, and for table-driven ones
// around every row. The _data slots run before the init() of their rows, so they cannot use
// m_home.
class tst_KVE_UserDefaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void freshInstallation();
    void missingKey();
    void typedWrites_data();
    void typedWrites();
    void removeKeepsTheRegisteredValue();
    void archivedData();
    void positionWindowOnLaunch_data();
    void positionWindowOnLaunch();
    void lastDirectory_data();
    void lastDirectory();
    void resetRevertsToTheRegisteredTable();
    void settingsSurviveARestart();
    void failedWriteIsTriedOnce_data();
    void failedWriteIsTriedOnce();

    void missingPersistentDomain_data();
    void missingPersistentDomain();
    void persistentDomainTypedReads();
    void persistentDomainForms_data();
    void persistentDomainForms();
    void storeDomainsByName();
    void userCountryCode_data();
    void userCountryCode();
    void plistValueOfAFile_data();
    void plistValueOfAFile();
    void infoDictionaryValues();
    void updateValueGoesThroughTheController();
    void touchBundleDate();

private:
    // Owns the home folder of the current row; it is null between cleanup() and the next init().
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
};

// The store and the controller outlive a row. Without emptying both, a value registered by an
// earlier test would still be found by missingKey(), and a later resetDefaults() would work from
// an old table.
void tst_KVE_UserDefaults::init()
{
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    QVERIFY(m_home->isValid());
    DefaultsStore::standard().discardAll();
    KVE_UserDefaultsController::shared()->setInitialValues({});
}

// Lets go of the store's contents while the folder they belong to still exists, and only then
// gives up the folder. Qt Test runs this after a failed or skipped row as well.
void tst_KVE_UserDefaults::cleanup()
{
    DefaultsStore::standard().discardAll();
    m_home.reset();
}

// Registers the application's table with no settings file present, which is the state on a first
// start.
void tst_KVE_UserDefaults::freshInstallation()
{
    KVE_UserDefaults::registerDefaults(KVE_UserDefaults::applicationDefaults());

    QCOMPARE(KVE_UserDefaults::readBoolDefault(u"startOnLaunch"_s), true);
    QCOMPARE(KVE_UserDefaults::readBoolDefault(u"shouldLog"_s), false);
    QCOMPARE(KVE_UserDefaults::readBoolDefault(u"formatPhoneNumbers"_s), false);
    for (const QString &key : { u"stripPrefix"_s, u"addPrefix"_s }) {
        const QVariant value = KVE_UserDefaults::readDefault(key);
        QCOMPARE(value.typeId(), QMetaType::QString);
        QCOMPARE(value.toString(), QString());
        // A null string compares equal to an empty one, so the comparison above would not notice
        // the difference. The prefixes must be empty but not null.
        QVERIFY(!value.toString().isNull());
    }
    for (const QString &key :
        { u"shouldLog"_s, u"startOnLaunch"_s, u"stripPrefix"_s, u"addPrefix"_s, u"formatPhoneNumbers"_s })
        QVERIFY2(KVE_UserDefaults::defaultExists(key), qPrintable(key));
    // Registered values live in memory only.
    QVERIFY(!QFileInfo::exists(UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::appDomain))));
    // Registering a whole table also hands it to the controller, which reverts to it later.
    QCOMPARE(KVE_UserDefaultsController::shared()->initialValues(), KVE_UserDefaults::applicationDefaults());
}

// An absent key reads as an invalid value, false or zero, and doing so is not an error: the
// captured log must stay empty.
void tst_KVE_UserDefaults::missingKey()
{
    const QString key = u"neverSeen"_s;
    StderrCapture log;
    QVERIFY(!KVE_UserDefaults::readDefault(key).isValid());
    QCOMPARE(KVE_UserDefaults::readBoolDefault(key), false);
    QCOMPARE(KVE_UserDefaults::readIntegerDefault(key), qint64(0));
    QCOMPARE(KVE_UserDefaults::readFloatDefault(key), 0.0);
    QCOMPARE(KVE_UserDefaults::readDoubleDefault(key), 0.0);
    QVERIFY(!KVE_UserDefaults::defaultExists(key));
    QVERIFY(!KVE_UserDefaults::readArchivedDataDefault(key).isValid());
    QVERIFY(!KVE_UserDefaults::allDefaults().contains(key));
    QVERIFY(log.entries().isEmpty());
}

// "kind" picks the write method, "written" is its argument and "stored" is what an untyped read
// must return. The other columns are the results of the typed reads.
void tst_KVE_UserDefaults::typedWrites_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("boolValue");
    QTest::addColumn<qint64>("integerValue");
    QTest::addColumn<double>("doubleValue");

    // The nearest float to 0.1, widened to double, is 0.10000000149011612. It is true as a bool
    // because it is not zero, even though it truncates to the integer 0.
    QTest::newRow("float 0.1 is kept in single precision")
        << u"float"_s << QVariant(0.1) << QVariant(0.10000000149011612) << true << qint64(0) << 0.10000000149011612;
    QTest::newRow("double 0.1 is kept exactly")
        << u"double"_s << QVariant(0.1) << QVariant(0.1) << true << qint64(0) << 0.1;
    // As a double this limit rounds to 2^63, so the exact integer comes back only if it is stored
    // and read without a detour through double.
    QTest::newRow("integer at the 64-bit limit")
        << u"integer"_s << QVariant(qint64(9223372036854775807)) << QVariant(qint64(9223372036854775807)) << true
        << qint64(9223372036854775807) << 9223372036854775807.0;
    QTest::newRow("bool NO") << u"bool"_s << QVariant(false) << QVariant(false) << false << qint64(0) << 0.0;
    // The text is stored unchanged and converted on reading: the blank is skipped, the integer
    // stops at the point with 12, and the double stops at "kg" with 12.5.
    QTest::newRow("string read as number")
        << u"object"_s << QVariant(u" 12.5kg"_s) << QVariant(u" 12.5kg"_s) << true << qint64(12) << 12.5;
    QTest::newRow("string YES") << u"object"_s << QVariant(u"YES"_s) << QVariant(u"YES"_s) << true << qint64(0) << 0.0;
}

void tst_KVE_UserDefaults::typedWrites()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, written);
    QFETCH(QVariant, stored);
    QFETCH(bool, boolValue);
    QFETCH(qint64, integerValue);
    QFETCH(double, doubleValue);

    const QString key = u"key"_s;
    if (kind == u"float")
        KVE_UserDefaults::writeFloatDefault(written.toDouble(), key);
    else if (kind == u"double")
        KVE_UserDefaults::writeDoubleDefault(written.toDouble(), key);
    else if (kind == u"integer")
        KVE_UserDefaults::writeIntegerDefault(written.toLongLong(), key);
    else if (kind == u"bool")
        KVE_UserDefaults::writeBoolDefault(written.toBool(), key);
    else
        KVE_UserDefaults::writeDefault(written, key);

    // Once from memory, once from the file after the store is let go.
    for (int pass = 0; pass < 2; ++pass) {
        QCOMPARE(KVE_UserDefaults::readDefault(key), stored);
        QCOMPARE(KVE_UserDefaults::readBoolDefault(key), boolValue);
        QCOMPARE(KVE_UserDefaults::readIntegerDefault(key), integerValue);
        QCOMPARE(KVE_UserDefaults::readDoubleDefault(key), doubleValue);
        // The float read returns a double that holds only single precision, so a stored double 0.1
        // is expected as 0.10000000149011612 here.
        QCOMPARE(KVE_UserDefaults::readFloatDefault(key), double(float(doubleValue)));
        // The key is not in the controller's table, which init() emptied, so the reset must keep
        // the written value for the second pass to find.
        KVE_UserDefaults::resetDefaults();
    }
}

// A written value covers the registered one for the same key. Removing it uncovers the registered
// value, so the key still exists afterwards.
void tst_KVE_UserDefaults::removeKeepsTheRegisteredValue()
{
    KVE_UserDefaults::registerDefault(u"registered"_s, u"key"_s);
    KVE_UserDefaults::writeDefault(u"written"_s, u"key"_s);
    QCOMPARE(KVE_UserDefaults::readDefault(u"key"_s), QVariant(u"written"_s));
    KVE_UserDefaults::removeDefault(u"key"_s);
    QCOMPARE(KVE_UserDefaults::readDefault(u"key"_s), QVariant(u"registered"_s));
    QVERIFY(KVE_UserDefaults::defaultExists(u"key"_s));
    // A value registered singly, in no table of the controller, has to survive a reset too.
    KVE_UserDefaults::resetDefaults();
    QCOMPARE(KVE_UserDefaults::readDefault(u"key"_s), QVariant(u"registered"_s));
}

// Covers the three things an archived read can meet: bytes that decode, a value that is not bytes
// and is returned as it is, and bytes that do not decode.
void tst_KVE_UserDefaults::archivedData()
{
    const QVariantList strings { u"one"_s, u"two"_s, u"drei ß"_s };
    KVE_UserDefaults::writeArchivedDataDefault(strings, u"archived"_s);
    QCOMPARE(KVE_UserDefaults::readDefault(u"archived"_s).typeId(), QMetaType::QByteArray);
    QCOMPARE(KVE_UserDefaults::readArchivedDataDefault(u"archived"_s), QVariant(strings));

    KVE_UserDefaults::writeDefault(u"plain"_s, u"plain"_s);
    QCOMPARE(KVE_UserDefaults::readArchivedDataDefault(u"plain"_s), QVariant(u"plain"_s));

    KVE_UserDefaults::writeDefault(QByteArray("no keyed archive"), u"garbage"_s);
    // Capturing starts after the writes, so the single entry expected below comes from the failed
    // read.
    StderrCapture log;
    QVERIFY(!KVE_UserDefaults::readArchivedDataDefault(u"garbage"_s).isValid());
    const QList<QByteArray> entries = log.entries();
    QCOMPARE(entries.size(), 1);
    // The prefix "error: " is 7 characters long, so a size above 7 demands a message after it.
    QVERIFY2(entries.first().startsWith("error: ") && entries.first().size() > 7, entries.first().constData());
}

// "centred" is the expected number of center() calls: 0 when a frame is saved under "NSWindow
// Frame " plus the window's autosave name, otherwise 1.
void tst_KVE_UserDefaults::positionWindowOnLaunch_data()
{
    QTest::addColumn<QString>("autosaveName");
    QTest::addColumn<QString>("savedKey");
    QTest::addColumn<int>("centred");

    QTest::newRow("saved frame") << u"Main"_s << u"NSWindow Frame Main"_s << 0;
    QTest::newRow("no saved frame") << u"Main"_s << QString() << 1;
    QTest::newRow("another window's frame") << u"Preferences"_s << u"NSWindow Frame Main"_s << 1;
    // With an empty name the key is the bare prefix, and its trailing blank must not be trimmed.
    QTest::newRow("empty name uses the key ending in a blank") << QString() << u"NSWindow Frame "_s << 0;
}

void tst_KVE_UserDefaults::positionWindowOnLaunch()
{
    QFETCH(QString, autosaveName);
    QFETCH(QString, savedKey);
    QFETCH(int, centred);

    // A null key marks the row in which nothing is saved beforehand.
    if (!savedKey.isNull())
        KVE_UserDefaults::writeDefault(u"10 20 300 200"_s, savedKey);
    FakeWindow window(autosaveName);
    KVE_UserDefaults::positionWindowOnLaunch(&window);
    QCOMPARE(window.centred, centred);
    // A null window must be accepted; reaching the end of the test is the check.
    KVE_UserDefaults::positionWindowOnLaunch(nullptr);
}

// Only a leading tilde is expanded, either alone or with the name of a known user. A missing value
// or one that is not a string gives a null string.
void tst_KVE_UserDefaults::lastDirectory_data()
{
    QTest::addColumn<QVariant>("stored");
    // The real path cannot be put into the table, since the temporary home is created by init()
    // after the rows have been built.
    QTest::addColumn<QString>("expected"); // "HOME" stands for the home folder

    QTest::newRow("tilde path") << QVariant(u"~/Documents/Calls"_s) << u"HOME/Documents/Calls"_s;
    QTest::newRow("tilde alone") << QVariant(u"~"_s) << u"HOME"_s;
    QTest::newRow("root's home by name") << QVariant(u"~root/x"_s) << u"/root/x"_s;
    QTest::newRow("unknown user stays") << QVariant(u"~no-such-user-here/x"_s) << u"~no-such-user-here/x"_s;
    QTest::newRow("absolute path") << QVariant(u"/srv/calls"_s) << u"/srv/calls"_s;
    QTest::newRow("tilde inside") << QVariant(u"/a/~/b"_s) << u"/a/~/b"_s;
    QTest::newRow("missing") << QVariant() << QString();
    QTest::newRow("not a string") << QVariant(qint64(3)) << QString();
}

void tst_KVE_UserDefaults::lastDirectory()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);
    // The row assumes that root's home is /root, which is not so on every system.
    if (QTest::currentDataTag() == QByteArray("root's home by name") && QDir(u"/root"_s).exists() == false)
        QSKIP("no user root with /root here");

    if (stored.isValid())
        KVE_UserDefaults::writeDefault(stored, u"NSNavLastRootDirectory"_s);
    const QString result = KVE_UserDefaults::lastDirectory();
    // Swaps the four placeholder letters for the current home, so "HOME/Documents/Calls" becomes a
    // path inside the temporary folder.
    if (expected.startsWith(u"HOME"))
        expected.replace(0, 4, QDir::homePath());
    QCOMPARE(result, expected);
    // Null and empty strings compare equal, so nullness is checked separately.
    QCOMPARE(result.isNull(), expected.isNull());
}

// The controller's table, not the latest registration, decides what a reset restores, and keys
// outside that table are left alone.
void tst_KVE_UserDefaults::resetRevertsToTheRegisteredTable()
{
    auto *controller = KVE_UserDefaultsController::shared();
    KVE_UserDefaults::registerDefaults({ { u"a"_s, qint64(1) }, { u"b"_s, u"first"_s } });
    // Changes "a" to 2 in the store but not in the controller's table, which is why the reset
    // below brings back 1.
    KVE_UserDefaults::registerDefault(qint64(2), u"a"_s);
    KVE_UserDefaults::writeDefault(u"user's"_s, u"b"_s);
    KVE_UserDefaults::writeDefault(u"kept"_s, u"unrelated"_s);

    KVE_UserDefaults::resetDefaults();
    QCOMPARE(KVE_UserDefaults::readDefault(u"a"_s), QVariant(qint64(1)));
    QCOMPARE(KVE_UserDefaults::readDefault(u"b"_s), QVariant(u"first"_s));
    // The key is in no registered table, so the reset has no value to revert it to and keeps what
    // the user wrote.
    QCOMPARE(KVE_UserDefaults::readDefault(u"unrelated"_s), QVariant(u"kept"_s));

    // A second table replaces the controller's initial values as a whole; the
    // store keeps every key registered.
    KVE_UserDefaults::registerDefaults({ { u"a"_s, qint64(5) } });
    QCOMPARE(controller->initialValues(), (QVariantMap { { u"a"_s, qint64(5) } }));
    QCOMPARE(KVE_UserDefaults::readDefault(u"b"_s), QVariant(u"first"_s));
    KVE_UserDefaults::writeIntegerDefault(9, u"a"_s);
    KVE_UserDefaults::resetDefaults();
    // The written 9 is gone and the value from the second table shows through.
    QCOMPARE(KVE_UserDefaults::readIntegerDefault(u"a"_s), qint64(5));

    // Reverting is saved: a new process sees it too.
    DefaultsStore::standard().reset();
    // Reverting takes the key out of the file instead of saving the registered 5 there, so a later
    // change of the registered value would still take effect.
    QVERIFY(!PropertyList::readFile(UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::appDomain)))
                 .value.toMap()
                 .contains(u"a"_s));
}

// Uses two further processes, so that neither the store nor the controller can carry a value
// across in memory.
void tst_KVE_UserDefaults::settingsSurviveARestart()
{
    const QString self = QCoreApplication::applicationFilePath();
    QProcess writer;
    writer.start(self, { writeChildArgument });
    // Waits up to 60 seconds; a program that cannot be started fails here as well.
    QVERIFY(writer.waitForFinished(60000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);

    QProcess reader;
    reader.start(self, { verifyChildArgument });
    QVERIFY(reader.waitForFinished(60000));
    QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());

    // And this process, which had nothing loaded of it, reads the same.
    for (const RestartCase &c : restartCases())
        QCOMPARE(KVE_UserDefaults::readDefault(QString::fromUtf16(c.key)), c.expected);
}

// Two ways to make saving fail: a folder without write permission, and a plain file in the
// folder's place.
void tst_KVE_UserDefaults::failedWriteIsTriedOnce_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("read-only Preferences folder") << true;
    // Stops root as well, who writes into read-only folders.
    QTest::newRow("a file where the Preferences folder goes") << false;
}

// Follows one save failure through four changes, then removes the obstacle and checks that the
// next write saves what had piled up.
void tst_KVE_UserDefaults::failedWriteIsTriedOnce()
{
    QFETCH(bool, readOnlyFolder);
    const QString preferences = UserLibrary::preferencesPath();
    const QString domainFile = UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::appDomain));
    if (readOnlyFolder) {
        QVERIFY(QDir().mkpath(preferences));
        QVERIFY(QFile::setPermissions(preferences, QFile::ReadOwner | QFile::ExeOwner));
        // Permission bits do not stop every user, so a trial file shows whether they work here.
        // Before skipping, the file is removed and the permission given back, so that the home
        // folder can be cleaned up.
        if (QFile probe(preferences + u"/probe"_s); probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(preferences, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("this user writes into read-only folders (root)");
        }
    } else {
        // With a plain file at this path, neither the folder nor anything in it can be created.
        put(preferences, "in the way");
    }
    StderrCapture log;
    // Reads the log anew at each call and returns the total so far, so the numbers expected below
    // grow by one with each change. A matching entry adds true, which counts as 1.
    const auto failedWrites = [&log] {
        int n = 0;
        for (const QByteArray &entry : log.entries())
            n += entry.startsWith("Settings could not be written");
        return n;
    };
    // One try and one line for each change, whichever way it comes.
    KVE_UserDefaults::writeBoolDefault(true, u"shouldLog"_s);
    QCOMPARE(failedWrites(), 1);
    KVE_UserDefaults::writeDefault(u"+1"_s, u"addPrefix"_s);
    QCOMPARE(failedWrites(), 2);
    KVE_UserDefaultsController::shared()->setValue(u"stripPrefix"_s, u"0"_s);
    // A change made through the controller must not be saved twice, once by it and once by the
    // store.
    QCOMPARE(failedWrites(), 3);
    KVE_UserDefaults::removeDefault(u"addPrefix"_s);
    QCOMPARE(failedWrites(), 4);
    // The total equals the number of failed writes, so nothing else was logged along the way.
    QCOMPARE(log.entries().size(), 4);
    // A failed save does not lose the value in memory.
    QCOMPARE(KVE_UserDefaults::readBoolDefault(u"shouldLog"_s), true);

    // Pending until the next save that succeeds, which writes them all.
    if (readOnlyFolder)
        QVERIFY(QFile::setPermissions(preferences, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    else
        QVERIFY(QFile::remove(preferences));
    KVE_UserDefaults::writeIntegerDefault(7, u"later"_s);
    // Still four entries: the write that came after the obstacle was removed reported nothing.
    QCOMPARE(log.entries().size(), 4);
    const QVariantMap expected {
        { u"shouldLog"_s, true },
        { u"stripPrefix"_s, u"0"_s },
        { u"later"_s, qint64(7) },
    };
    // The whole file is compared. "addPrefix" was written and then removed while saving failed, so
    // it must not appear.
    QCOMPARE(PropertyList::readFile(domainFile).value, QVariant(expected));
}

void tst_KVE_UserDefaults::missingPersistentDomain_data()
{
    QTest::addColumn<QString>("domain");
    QTest::newRow("no file") << u"com.example.absent"_s;
    // The test creates com.example.there with k = 1. If the name were simply joined to the folder,
    // this path would reach that file and the reads would return 1.
    QTest::newRow("slash") << u"../Preferences/com.example.there"_s;
    QTest::newRow("dot") << u"."_s;
    QTest::newRow("dot dot") << u".."_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("unreadable file") << u"com.example.broken"_s;
}

// Whether the domain has no file, an unusable name or a damaged file, the reads give the same
// results as for a missing key.
void tst_KVE_UserDefaults::missingPersistentDomain()
{
    QFETCH(QString, domain);
    putDomain(u"com.example.there"_s, { { u"k"_s, qint64(1) } });
    // The document breaks off after a key, with no value and no closing tags, so it cannot be
    // parsed.
    const QByteArray broken("<?xml version=\"1.0\"?><plist><dict><key>k</key>");
    put(UserLibrary::domainFilePath(u"com.example.broken"_s), broken);

    // There must be no result at all here, not an empty map.
    QVERIFY(!KVE_UserDefaults::allDefaultsForPersistentDomain(domain));
    QVERIFY(!KVE_UserDefaults::readDefault(u"k"_s, domain).isValid());
    QCOMPARE(KVE_UserDefaults::readBoolDefault(u"k"_s, domain), false);
    QCOMPARE(KVE_UserDefaults::readIntegerDefault(u"k"_s, domain), qint64(0));
    QCOMPARE(KVE_UserDefaults::readFloatDefault(u"k"_s, domain), 0.0);
    QCOMPARE(KVE_UserDefaults::readDoubleDefault(u"k"_s, domain), 0.0);
    QVERIFY(!KVE_UserDefaults::readArchivedDataDefault(u"k"_s, domain).isValid());
    QVERIFY(!KVE_UserDefaults::defaultExists(u"k"_s, domain));

    // A foreign domain's file is never moved or changed.
    QFile file(UserLibrary::domainFilePath(u"com.example.broken"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), broken);
}

// Reads of a named domain convert values just as the application's own reads do, but they differ
// in error handling and in keeping nothing between calls.
void tst_KVE_UserDefaults::persistentDomainTypedReads()
{
    const QString domain = u"com.example.numbers"_s;
    putDomain(domain,
        { { u"answer"_s, qint64(42) }, { u"text"_s, u" 2.5"_s }, { u"garbage"_s, QByteArray("no keyed archive") } });

    QCOMPARE(KVE_UserDefaults::readIntegerDefault(u"answer"_s, domain), qint64(42));
    QCOMPARE(KVE_UserDefaults::readDoubleDefault(u"answer"_s, domain), 42.0);
    QCOMPARE(KVE_UserDefaults::readBoolDefault(u"answer"_s, domain), true);
    // The value is not bytes, so there is nothing to unarchive and it is returned unchanged.
    QCOMPARE(KVE_UserDefaults::readArchivedDataDefault(u"answer"_s, domain), QVariant(qint64(42)));
    // From " 2.5" the blank is skipped and the integer stops at the point, giving 2, while the
    // float read below gives 2.5.
    QCOMPARE(KVE_UserDefaults::readIntegerDefault(u"text"_s, domain), qint64(2));
    QCOMPARE(KVE_UserDefaults::readFloatDefault(u"text"_s, domain), 2.5);
    QCOMPARE(KVE_UserDefaults::readBoolDefault(u"text"_s, domain), true);
    QVERIFY(KVE_UserDefaults::defaultExists(u"answer"_s, domain));
    QVERIFY(!KVE_UserDefaults::defaultExists(u"absent"_s, domain));

    // Unlike the application's own read, this one lets the error through.
    QVERIFY_THROWS_EXCEPTION(KeyedArchive::Error, KVE_UserDefaults::readArchivedDataDefault(u"garbage"_s, domain));

    // Read anew on every call: a change to the file shows at once.
    putDomain(domain, { { u"answer"_s, qint64(43) } });
    QCOMPARE(KVE_UserDefaults::readIntegerDefault(u"answer"_s, domain), qint64(43));
}

void tst_KVE_UserDefaults::persistentDomainForms_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("XML") << u"settings/goplist-all-types.xml.plist"_s;
    QTest::newRow("binary") << u"settings/goplist-all-types.bplist"_s;
    QTest::newRow("OpenStep text") << u"settings/goplist-all-types.openstep.plist"_s;
}

// Puts the same content, in three encodings, first into a foreign domain and then into the
// application's own.
void tst_KVE_UserDefaults::persistentDomainForms()
{
    QFETCH(QString, fixture);
    const QByteArray data = TestSupport::readDataFile(fixture);
    const QVariant strings(QVariantList { u"Hello, ASCII"_s, u"Hello, 世界"_s });
    const QVariant bytes(QByteArray("\x01\x02\x03\x04"));

    const QString domain = u"com.example.forms"_s;
    // The file name is the same for all three forms, so the format has to be recognised from the
    // content.
    put(UserLibrary::domainFilePath(domain), data);
    QCOMPARE(KVE_UserDefaults::readDefault(u"strings"_s, domain), strings);
    QCOMPARE(KVE_UserDefaults::readDefault(u"data"_s, domain), bytes);
    QCOMPARE(KVE_UserDefaults::allDefaultsForPersistentDomain(domain)->size(), 6);

    // The application's own domain may come in any form; it is written back as XML.
    const QString appFile = UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::appDomain));
    put(appFile, data);
    // The file was placed behind the store's back, so the store must let go of its state to see
    // it.
    DefaultsStore::standard().reset();
    QCOMPARE(KVE_UserDefaults::readDefault(u"strings"_s), strings);
    KVE_UserDefaults::writeBoolDefault(true, u"added"_s);
    const PropertyList::ReadResult saved = PropertyList::readFile(appFile);
    // One write turns the file into XML whatever form it had. The checks below make sure that the
    // old entries survive next to the new one.
    QCOMPARE(saved.format, PropertyList::Format::Xml);
    QCOMPARE(saved.value.toMap().value(u"data"_s), bytes);
    QCOMPARE(saved.value.toMap().value(u"added"_s), QVariant(true));
}

// Covers two special names: the global domain, whose file is named differently, and the
// application's own domain.
void tst_KVE_UserDefaults::storeDomainsByName()
{
    putDomain(u"NSGlobalDomain"_s, { { u"AppleLocale"_s, u"en_GB"_s } });
    QVERIFY(QFileInfo::exists(m_home->preferencesPath() + u"/.GlobalPreferences.plist"_s));
    QCOMPARE(KVE_UserDefaults::readDefault(u"AppleLocale"_s, u"NSGlobalDomain"_s), QVariant(u"en_GB"_s));
    // Without a domain the read falls back to the global one when the application has no value
    // itself.
    QCOMPARE(KVE_UserDefaults::readDefault(u"AppleLocale"_s), QVariant(u"en_GB"_s));

    const QString app = QString::fromUtf16(UserLibrary::appDomain);
    // Nothing has been written yet, so the application's domain does not exist.
    QVERIFY(!KVE_UserDefaults::allDefaultsForPersistentDomain(app));
    KVE_UserDefaults::registerDefault(true, u"registeredOnly"_s);
    KVE_UserDefaults::writeIntegerDefault(7, u"written"_s);
    // The domain holds only what was written; the registered key must not show up in it.
    QCOMPARE(KVE_UserDefaults::allDefaultsForPersistentDomain(app), (QVariantMap { { u"written"_s, qint64(7) } }));
}

// The sources are tried in order: the fifth element of the stored city list, then the country of
// the time zone, then US.
void tst_KVE_UserDefaults::userCountryCode_data()
{
    QTest::addColumn<QVariant>("city");
    QTest::addColumn<QByteArray>("timeZone");
    QTest::addColumn<QString>("expected");

    // The country code is the fifth element, at index 4, here in small letters; the result must be
    // in capitals.
    const QVariantList london { u"51.50"_s, u"-0.12"_s, u"0"_s, u"Europe/London"_s, u"gb"_s, u"London"_s };
    QTest::newRow("fifth element in small letters") << QVariant(london) << QByteArray("UTC") << u"GB"_s;
    QTest::newRow("key missing, zone with a region") << QVariant() << QByteArray("Europe/Berlin") << u"DE"_s;
    QTest::newRow("key missing, UTC") << QVariant() << QByteArray("UTC") << u"US"_s;
    QTest::newRow("key missing, unknown zone") << QVariant() << QByteArray("Nowhere/Special") << u"US"_s;
    QTest::newRow("four elements") << QVariant(london.mid(0, 4)) << QByteArray("UTC") << u"US"_s;
    // The first four elements lack the country code, so the list is passed over and the zone
    // decides: Asia/Tokyo gives JP.
    QTest::newRow("four elements, zone with a region")
        << QVariant(london.mid(0, 4)) << QByteArray("Asia/Tokyo") << u"JP"_s;
    QTest::newRow("not a list") << QVariant(u"gb"_s) << QByteArray("UTC") << u"US"_s;
}

void tst_KVE_UserDefaults::userCountryCode()
{
    QFETCH(QVariant, city);
    QFETCH(QByteArray, timeZone);
    QFETCH(QString, expected);

    // Must stay in scope for the whole test, because userCountryCode() reads the zone at the end.
    TestSupport::EnvGuard tz("TZ", timeZone);
    // Makes the C library take up the changed TZ variable at once.
    tzset();
    if (city.isValid())
        putDomain(u"NSGlobalDomain"_s, { { u"com.apple.TimeZonePref.Last_Selected_City"_s, city } });
    QCOMPARE(KVE_UserDefaults::userCountryCode(), expected);
}

// Sets apart a key missing from a readable file, which is silent, from a file that cannot be used,
// which is logged.
void tst_KVE_UserDefaults::plistValueOfAFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("logged");

    const QVariant strings(QVariantList { u"Hello, ASCII"_s, u"Hello, 世界"_s });
    QTest::newRow("XML") << u"settings/goplist-all-types.xml.plist"_s << u"strings"_s << strings << false;
    QTest::newRow("binary") << u"settings/goplist-all-types.bplist"_s << u"strings"_s << strings << false;
    QTest::newRow("missing key") << u"settings/goplist-all-types.bplist"_s << u"absent"_s << QVariant() << false;
    QTest::newRow("missing file") << u"settings/no-such-file.plist"_s << u"strings"_s << QVariant() << true;
    // Names starting with "MADE:" are no fixtures. The test writes these files itself, since the
    // home folder does not exist yet when the rows are built.
    QTest::newRow("not a property list") << u"MADE:junk"_s << u"strings"_s << QVariant() << true;
    QTest::newRow("top level is no dictionary") << u"MADE:list"_s << u"strings"_s << QVariant() << true;
}

void tst_KVE_UserDefaults::plistValueOfAFile()
{
    QFETCH(QString, file);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QFETCH(bool, logged);

    QString path = TestSupport::dataFile(file);
    if (file == u"MADE:junk") {
        path = m_home->path() + u"/junk.plist"_s;
        put(path, "just text, no property list");
    } else if (file == u"MADE:list") {
        path = m_home->path() + u"/list.plist"_s;
        // A valid property list whose only element is the text "strings". Looking up that key must
        // still fail, because the top level is a list.
        put(path, PropertyList::writeXml(QVariantList { u"strings"_s }));
    }

    // Starts only after the files are in place, so the entry counted below belongs to the call
    // under test.
    StderrCapture log;
    QCOMPARE(KVE_UserDefaults::plistValue(path, key), expected);
    const QList<QByteArray> entries = log.entries();
    QCOMPARE(entries.size(), logged ? 1 : 0);
    // The prefix is 18 characters long, so a size above 18 demands a reason after it. The first
    // entry is touched only when one is expected.
    if (logged)
        QVERIFY2(entries.first().startsWith("plistValue error: ") && entries.first().size() > 18,
            entries.first().constData());
}

// With no path given, the values come from the application's own info dictionary, and an unknown
// key gives an invalid value.
void tst_KVE_UserDefaults::infoDictionaryValues()
{
    QCOMPARE(KVE_UserDefaults::plistValueFromMain(u"CFBundleName"_s), QVariant(u"Corvane Skype Monitor"_s));
    QCOMPARE(KVE_UserDefaults::plistValue(u"CFBundleIdentifier"_s), QVariant(u"com.corvane.skypemonitor"_s));
    QVERIFY(!KVE_UserDefaults::plistValue(u"NoSuchInfoKey"_s).isValid());
}

void tst_KVE_UserDefaults::updateValueGoesThroughTheController()
{
    KVE_UserDefaults::registerDefaults(KVE_UserDefaults::applicationDefaults());
    auto *controller = KVE_UserDefaultsController::shared();
    // Created after the table is registered, so signals sent by that step are not counted.
    QSignalSpy changed(controller, &KVE_UserDefaultsController::valueChanged);

    KVE_UserDefaults::updateValue(u"00"_s, u"stripPrefix"_s);
    QCOMPARE(changed.count(), 1);
    // The outer first() is the earliest signal, the inner one its first argument, which is the
    // key.
    QCOMPARE(changed.first().first().toString(), u"stripPrefix"_s);
    QCOMPARE(controller->value(u"stripPrefix"_s), QVariant(u"00"_s));
    QCOMPARE(KVE_UserDefaults::readDefault(u"stripPrefix"_s), QVariant(u"00"_s));

    // Writes made elsewhere reach bound controls too, and a revert shows.
    changed.clear();
    KVE_UserDefaults::writeBoolDefault(true, u"shouldLog"_s);
    // The write did not go through the controller, yet it must be announced exactly once.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(controller->value(u"shouldLog"_s), QVariant(true));
    changed.clear();
    controller->revertToInitialValues();
    QCOMPARE(controller->value(u"stripPrefix"_s), QVariant(u""_s));
    QCOMPARE(controller->value(u"shouldLog"_s), QVariant(false));
    // A lower bound: the two changed keys must be announced, and the test leaves open whether
    // others are too.
    QVERIFY(changed.count() >= 2);

    // A key only the controller knows reads its initial value.
    controller->setInitialValues({ { u"onlyInitial"_s, qint64(3) } });
    QCOMPARE(controller->value(u"onlyInitial"_s), QVariant(qint64(3)));
    // Initial values set directly on the controller are not registered in the store, unlike those
    // given to registerDefaults().
    QVERIFY(!KVE_UserDefaults::readDefault(u"onlyInitial"_s).isValid());
}

// Checks that the modification time of the bundle folder moves to now while a file, the program
// itself, keeps its own.
void tst_KVE_UserDefaults::touchBundleDate()
{
    const QString bundle = Bundle::resourcePath();
    const QByteArray path = QFile::encodeName(bundle);
    const QString inside = QCoreApplication::applicationFilePath();
    const QByteArray insidePath = QFile::encodeName(inside);
    struct stat before
    {
    };
    QCOMPARE(::stat(insidePath.constData(), &before), 0);

    // Put the folder's time in the past first, so that "now" is told apart.
    const timespec past[2] = { { 0, UTIME_OMIT }, { 946684800, 0 } };
    // UTIME_OMIT in the first entry leaves the access time alone; the second entry sets the
    // modification time.
    QCOMPARE(::utimensat(AT_FDCWD, path.constData(), past, 0), 0);
    const std::time_t start = std::time(nullptr);
    KVE_UserDefaults::touchBundleDate();

    struct stat folder
    {
    };
    QCOMPARE(::stat(path.constData(), &folder), 0);
    // The second of slack allows for file times that are rounded or run slightly behind the clock.
    QVERIFY(folder.st_mtim.tv_sec >= start - 1);
    struct stat after
    {
    };
    QCOMPARE(::stat(insidePath.constData(), &after), 0);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

// The child modes are handled first, so a child neither creates an application object nor runs
// tests, which would start further children. Any other arguments go on to Qt Test.
int main(int argc, char **argv)
{
    if (argc == 2 && QString::fromLocal8Bit(argv[1]) == writeChildArgument)
        return writeSettingsChild();
    if (argc == 2 && QString::fromLocal8Bit(argv[1]) == verifyChildArgument)
        return verifySettingsChild();
    // Must exist before the tests run, since they ask it for the path of the program.
    QCoreApplication app(argc, argv);
    tst_KVE_UserDefaults test;
    // QTEST_GUILESS_MAIN would do this by itself; a hand-written main() has to set the source path
    // that Qt Test uses to find test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KVE_UserDefaults.moc"
