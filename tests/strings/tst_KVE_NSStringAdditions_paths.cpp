// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;
using Volume = S::VolumeTable::Volume;

namespace {

// Gives true once the full length was accepted. The default content is one byte, which
// aliasRecord() relies on when it expects a size of 1. Writing to an existing path truncates it in
// place, so the file keeps its inode; a test that needs a new inode must write to a free path or
// rename another file over the old one.
bool writeFile(const QString &path, const QByteArray &content = "x")
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The target is stored in the link as given. A relative one such as "Folder/Report.txt" is
// therefore read from the folder that holds the link, not from the working directory, and the
// target need not exist: several tests lay dangling links and loops this way.
bool link(const QString &target, const QString &linkPath)
{
    return QFile::link(target, linkPath);
}

// Uses lstat, so for a symbolic link this is the inode of the link itself, not of what it leads
// to. A path that can't be examined gives 0.
quint64 inodeOf(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// The bytes of a record without birth time in the version-1 layout: the
// version-2 layout less its last field.
QByteArray versionOne(const S::AliasRecord &record)
{
    // Bytes 4 and 5 hold the version with the high byte first, so setting byte 5 turns 2 into 1.
    // The 8 bytes cut from the end are the birth time field, which is present in version 2 even
    // when the record has none. The flag bytes 6 and 7 stay as they are, so a record with a birth
    // time would give a version-1 record with a flag set, which fromData() refuses.
    QByteArray bytes = record.data();
    bytes[5] = 1;
    bytes.chop(8);
    return bytes;
}

// Gives the test process a mount namespace of its own, so that mounts made
// in it reach no other process. False where that is not permitted.
bool privateMountNamespace()
{
    // The new namespace starts as a copy whose mounts may still be shared with the old one. Making
    // everything below "/" private, recursively, is what stops a later mount from spreading back;
    // unshare() alone would not. Threads started afterwards, such as the worker in
    // hungMountBlocksNoCall(), inherit the namespace.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Volumes for the lexical conversions: nothing needs to exist.
S::VolumeTable lexicalVolumes()
{
    // The table holds the awkward cases on purpose: a name with a space, a name with a colon, and
    // two volumes both called "data". The order matters, since the first "data" is the one the
    // name stands for.
    return S::VolumeTable({{u"Root"_s, u"/"_s},
                           {u"USB Stick"_s, u"/media/ann/USB Stick"_s},
                           {u"a:b"_s, u"/mnt/a:b"_s},
                           {u"data"_s, u"/srv/data"_s},
                           {u"data"_s, u"/mnt/data"_s}});
}

} // namespace

// Tests the path conversions, alias records and alias files, link resolution and mount tables
// against real files in a temporary folder. Qt Test runs initTestCase() once and then init()
// before each test function and again before each row of its data, so every row starts with a
// fresh folder that holds just Folder/Report.txt, and tests may rename or delete at will. Most
// tests pass m_volumes, in which that folder acts as a volume called "Work" without being mounted.
// Those that leave the table out exercise the system's own mount table, and the ones that mount
// something skip themselves where initTestCase() could not get a private namespace.
class tst_KVE_NSStringAdditions_paths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void pathPOSIX_data();
    void pathPOSIX();
    void volumeForPath_data();
    void volumeForPath();
    void fromMountInfo();
    void rootWithoutLabel();
    void systemTable();
    void pathHFS_data();
    void pathHFS();
    void aliasRecord();
    void aliasRecordRefusesBadData_data();
    void aliasRecordRefusesBadData();
    void aliasRecordTruncatedAnywhere();
    void versionOneRecordsRead();
    void resolveRecord();
    void aliasSurvivesAtomicSave();
    void aliasFollowsMoves_data();
    void aliasFollowsMoves();
    void reusedInodeNotTaken_data();
    void reusedInodeNotTaken();
    void searchIsBoundedNearestFirst();
    void searchEntersNoMountPoint();
    void resolveRecordFollowsAtMost32Links_data();
    void resolveRecordFollowsAtMost32Links();
    void aliasFiles();
    void aliasFileRefusesOtherFiles_data();
    void aliasFileRefusesOtherFiles();
    void aliasFileReadDoesNotBlockOnFifo();
    void aliasFileOpenedOnlyWhenRegular();
    void aliasFileWrittenOnlyOverRegularFile();
    void mountTableReadOnlyOnChange();
    void mountTableFollowsMounts();
    void hungMountBlocksNoCall();
    void resolveSymlinkPath();
    void uniquePath();
    void missingReceiver();

private:
    // Owns the temporary folder. Assigning a new one in init() deletes the previous folder with
    // everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root; // canonical path of the temporary folder, the volume "Work"
    S::VolumeTable m_volumes;
    // Set once by initTestCase(). While false, no test may mount anything, because the mount would
    // be made in the namespace shared with other processes.
    bool m_privateMounts = false;
};

void tst_KVE_NSStringAdditions_paths::initTestCase()
{
    // Before the first look at the system's mount table, which stays bound
    // to the namespace it was first read in.
    m_privateMounts = privateMountNamespace();
}

// Builds the starting state for one test or one data row. The path is made canonical because the
// code under test returns paths with links resolved: where the system's temporary folder is itself
// reached through a link, comparisons with the plain path would fail.
void tst_KVE_NSStringAdditions_paths::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = QFileInfo(m_dir->path()).canonicalFilePath();
    // "Work" lies below "/" and is the deeper match, so paths in the folder belong to it and not
    // to "Root".
    m_volumes = S::VolumeTable({{u"Root"_s, u"/"_s}, {u"Work"_s, m_root}});
    QVERIFY(QDir(m_root).mkpath(u"Folder"_s));
    QVERIFY(writeFile(m_root + u"/Folder/Report.txt"_s));
}

void tst_KVE_NSStringAdditions_paths::pathPOSIX_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("expected"); // a null string: nothing

    // An empty receiver gives an empty string back, not a null one. The rows that expect nothing
    // use QString() instead, and pathPOSIX() tells the two apart.
    QTest::newRow("empty") << u""_s << u""_s;
    QTest::newRow("POSIX unchanged") << u"/Users/ann/a.txt"_s << u"/Users/ann/a.txt"_s;
    QTest::newRow("root volume") << u"Root:etc:hosts"_s << u"/etc/hosts"_s;
    QTest::newRow("volume alone") << u"Root:"_s << u"/"_s;
    QTest::newRow("trailing colon dropped") << u"USB Stick:Photos:"_s << u"/media/ann/USB Stick/Photos"_s;
    // The two styles swap their separators inside names: a slash in a volume-style name stands for
    // a colon in the POSIX name, so "a/b.txt" becomes "a:b.txt" and does not open a folder "a".
    QTest::newRow("slash is a colon in a name") << u"USB Stick:a/b.txt"_s << u"/media/ann/USB Stick/a:b.txt"_s;
    // The swap covers the volume name too: "a/b" is looked up as "a:b", whose mount point is
    // /mnt/a:b, and the rest "x" is appended.
    QTest::newRow("volume name with colon") << u"a/b:x"_s << u"/mnt/a:b/x"_s;
    QTest::newRow("first of a shared name wins") << u"data:x"_s << u"/srv/data/x"_s;
    QTest::newRow("not mounted") << u"Elsewhere:x"_s << QString();
    QTest::newRow("no volume name") << u":x"_s << QString();
    // In the volume style an empty component means the parent folder. It is refused rather than
    // followed, as is a literal ".." in the next row, so a converted path can't leave the folder
    // it names.
    QTest::newRow("double colon would climb") << u"Root:a::b"_s << QString();
    QTest::newRow("dot-dot would climb") << u"USB Stick:..:..:etc"_s << QString();
    // A leading slash does not make a receiver pass through unchanged once it holds a colon; the
    // result here is null.
    QTest::newRow("POSIX path holding a colon") << u"/tmp/a:b"_s << QString();
}

void tst_KVE_NSStringAdditions_paths::pathPOSIX()
{
    QFETCH(QString, receiver);
    QFETCH(QString, expected);
    const QString result = S::pathPOSIX(receiver, lexicalVolumes());
    QCOMPARE(result, expected);
    // QString compares a null string equal to an empty one, so the comparison above would accept
    // "" where nothing is expected. This line checks the difference.
    QCOMPARE(result.isNull(), expected.isNull());
}

void tst_KVE_NSStringAdditions_paths::volumeForPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mountPoint");

    QTest::newRow("root") << u"/etc/hosts"_s << u"/"_s;
    QTest::newRow("deepest mount") << u"/media/ann/USB Stick/x"_s << u"/media/ann/USB Stick"_s;
    QTest::newRow("the mount point itself") << u"/media/ann/USB Stick"_s << u"/media/ann/USB Stick"_s;
    // Mount points match by whole components: "/media/ann/USB Sticker" begins with the text
    // "/media/ann/USB Stick" but lies on the root volume.
    QTest::newRow("a prefix of a name is no mount") << u"/media/ann/USB Sticker"_s << u"/"_s;
    // The second "data" is written from its enclosing volume, so that the
    // volume-style path leads back to it.
    QTest::newRow("later duplicate name") << u"/mnt/data/x"_s << u"/"_s;
    // The path reduces to /media/ann/x before the lookup, which is outside the stick. Matching the
    // raw text would have found the stick.
    QTest::newRow("cleaned first") << u"/media/ann/USB Stick/../x"_s << u"/"_s;
}

void tst_KVE_NSStringAdditions_paths::volumeForPath()
{
    QFETCH(QString, path);
    QFETCH(QString, mountPoint);
    const auto volume = lexicalVolumes().volumeForPath(path);
    // QVERIFY leaves the function on failure, which guards the dereference that follows.
    QVERIFY(volume);
    QCOMPARE(volume->mountPoint, mountPoint);
}

// Feeds the parser a hand-written mount table in the format of /proc/self/mountinfo. Fields used
// here are the mount point, which is the fifth, and the source after the lone "-". Files and
// folders named in the text are created first, since labels are found through real links and a
// mount point that is a regular file is left out of the volumes.
void tst_KVE_NSStringAdditions_paths::fromMountInfo()
{
    QVERIFY(QDir(m_root).mkpath(u"media/USB Stick"_s));
    QVERIFY(QDir(m_root).mkpath(u"labels"_s));
    QVERIFY(writeFile(m_root + u"/bound-file"_s));
    QVERIFY(writeFile(m_root + u"/sda1"_s));
    // A label is a link whose name is the volume's name and whose target is the device. The name
    // is escaped as \x20 for a space, so the device sda1 gets the name "My Disk".
    QVERIFY(link(m_root + u"/sda1"_s, m_root + u"/labels/My\\x20Disk"_s));
    // This label leads to a file that is the source of no mount in the text, so "Other" must not
    // turn up as a name.
    QVERIFY(link(m_root + u"/bound-file"_s, m_root + u"/labels/Other"_s));

    const QByteArray root = QFile::encodeName(m_root);
    // The first line's source is the target of the label above. The third has no label and takes
    // its name from the last component of its mount point, after \040 is decoded to a space. /proc
    // is listed twice, as happens when one mount covers another, and must appear once. The two
    // malformed lines at the end are skipped without spoiling the rest.
    const QByteArray text = "22 1 8:1 / / rw,relatime shared:1 - ext4 " + root + "/sda1 rw\n"
        "23 22 0:5 / /proc rw - proc proc rw\n"
        "24 22 8:2 / " + root + "/media/USB\\040Stick rw,nosuid shared:2 master:1 - vfat /dev/sdb1 rw\n"
        "25 22 8:1 /etc/hosts " + root + "/bound-file rw - ext4 /dev/sda1 rw\n"
        "26 22 0:6 / /proc rw - proc proc rw\n"
        "garbage line\n"
        "\n";
    const S::VolumeTable table = S::VolumeTable::fromMountInfo(text, m_root + u"/labels"_s);
    const QList<Volume> expected{{u"My Disk"_s, u"/"_s},
                                 {u"proc"_s, u"/proc"_s},
                                 {u"USB Stick"_s, m_root + u"/media/USB Stick"_s}};
    QCOMPARE(table.volumes(), expected);
    // The file bound over another is no volume, but still a mount point.
    QStringList mountPoints{u"/"_s, u"/proc"_s, m_root + u"/bound-file"_s, m_root + u"/media/USB Stick"_s};
    // Where the temporary folder sorts relative to /proc depends on its path, so the expected list
    // is sorted here instead of being written in a fixed order.
    mountPoints.sort();
    QCOMPARE(table.mountPoints(), mountPoints);
}

void tst_KVE_NSStringAdditions_paths::rootWithoutLabel()
{
    // The label folder does not exist and "/" has no last component to serve as a name, so the
    // name falls back to "Root".
    const QByteArray text = "1 0 0:30 / / rw - overlay overlay rw\n";
    const S::VolumeTable table = S::VolumeTable::fromMountInfo(text, m_root + u"/no-such-folder"_s);
    QCOMPARE(table.volumes(), QList<Volume>({{u"Root"_s, u"/"_s}}));
}

void tst_KVE_NSStringAdditions_paths::systemTable()
{
    const S::VolumeTable table = S::VolumeTable::system();
    const auto root = table.volumeForPath(u"/"_s);
    QVERIFY(root);
    QCOMPARE(root->mountPoint, u"/"_s);
    // Without a table the system's is read: the round trip holds.
    const QString hfs = S::pathHFS(m_root);
    QVERIFY(!hfs.isEmpty());
    // Holds whichever real volume the temporary folder is on, because a path is written from a
    // volume whose name leads back to the same mount point.
    QCOMPARE(S::pathPOSIX(hfs), m_root);
}

void tst_KVE_NSStringAdditions_paths::pathHFS_data()
{
    QTest::addColumn<QString>("relative"); // under the temporary folder; "/" marks a folder
    QTest::addColumn<QString>("expected");

    QTest::newRow("file") << u"/Folder/Report.txt"_s << u"Work:Folder:Report.txt"_s;
    // A trailing slash on a folder is carried over as a trailing colon, and none is added where
    // there was none. pathPOSIX() drops it again, so both forms lead back to the same path.
    QTest::newRow("folder with trailing slash") << u"/Folder/"_s << u"Work:Folder:"_s;
    QTest::newRow("folder without") << u"/Folder"_s << u"Work:Folder"_s;
    // The volume itself ends in a colon with or without a slash in the receiver, since "Work"
    // without a colon would not be a volume-style path.
    QTest::newRow("the volume") << u""_s << u"Work:"_s;
    QTest::newRow("the volume with slash") << u"/"_s << u"Work:"_s;
    // The result names the file the link leads to, not the link. The item therefore has to exist:
    // a missing file and a dangling link both give nothing.
    QTest::newRow("through a link") << u"/link"_s << u"Work:Folder:Report.txt"_s;
    QTest::newRow("missing") << u"/Folder/missing.txt"_s << QString();
    QTest::newRow("dangling link") << u"/dangling"_s << QString();
    // A trailing slash claims a folder. On a regular file that claim is false, so nothing is
    // returned, not even the path without the slash.
    QTest::newRow("file with trailing slash") << u"/Folder/Report.txt/"_s << QString();
}

void tst_KVE_NSStringAdditions_paths::pathHFS()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QVERIFY(link(u"Folder/Report.txt"_s, m_root + u"/link"_s));
    QVERIFY(link(u"nowhere"_s, m_root + u"/dangling"_s));

    const QString result = S::pathHFS(m_root + relative, m_volumes);
    QCOMPARE(result, expected);
    QCOMPARE(result.isNull(), expected.isNull());
    // The way back is compared with the canonical path, because for the "through a link" row the
    // result is Folder/Report.txt and not the link. Rows that expect nothing have no way back to
    // check.
    if (!expected.isNull())
        QCOMPARE(S::pathPOSIX(result, m_volumes), QFileInfo(m_root + relative).canonicalFilePath());
}

// Checks the fields of a record taken from a real file, then that encoding and decoding give back
// an equal record, and that each way to name the item leads to the same one.
void tst_KVE_NSStringAdditions_paths::aliasRecord()
{
    const QString file = m_root + u"/Folder/Report.txt"_s;
    const auto record = S::alias(file, m_volumes);
    QVERIFY(record);
    QCOMPARE(record->volumeName, u"Work"_s);
    QCOMPARE(record->relativePath, u"Folder/Report.txt"_s);
    QCOMPARE(record->inode, inodeOf(file));
    QCOMPARE(record->size, 1);
    // The record keeps nanoseconds and Qt reports milliseconds, so the finer digits are divided
    // away before comparing.
    QCOMPARE(record->modificationTimeNs / 1000000, QFileInfo(file).lastModified().toMSecsSinceEpoch());

    const auto data = S::aliasData(file, m_volumes);
    QVERIFY(data);
    QCOMPARE(*data, record->data());
    // Four bytes of magic are followed by the version, 2, as two bytes with the high byte first.
    // The length is passed because the text holds a null byte, at which the view would otherwise
    // end.
    QVERIFY(data->startsWith(QByteArrayView("KVAr\0\2", 6)));
    QCOMPARE(S::AliasRecord::fromData(*data), record);

    // Also through the volume style, and nothing for a missing item.
    QCOMPARE(S::alias(u"Work:Folder:Report.txt"_s, m_volumes), record);
    QCOMPARE(S::alias(m_root + u"/missing"_s, m_volumes), std::nullopt);
    QCOMPARE(S::aliasData(m_root + u"/missing"_s, m_volumes), std::nullopt);
    // An empty table has no volume that could hold the file, so no record can be made even though
    // the file exists.
    QCOMPARE(S::alias(file, S::VolumeTable()), std::nullopt);

    // A modification time beyond what nanoseconds since 1970 can hold (2300).
    const timespec times[2] = {{0, UTIME_OMIT}, {10'413'792'000, 0}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0)
        QCOMPARE(S::alias(file, m_volumes)->modificationTimeNs, std::numeric_limits<qint64>::max());
}

void tst_KVE_NSStringAdditions_paths::aliasRecordRefusesBadData_data()
{
    QTest::addColumn<QByteArray>("data");

    const S::AliasRecord good{u"Work"_s, 1, 2, u"a/b"_s, 3, 4};
    const QByteArray valid = good.data();
    // The unaltered record must be accepted; otherwise each row below would be refused for a
    // reason other than the one it names.
    QVERIFY(S::AliasRecord::fromData(valid));

    // Overwrites bytes without changing the length, so that a row differs from the valid record in
    // one respect. The offsets follow the layout: magic at 0, version at 4, flags at 6, length of
    // the volume name at 8, and the name itself at 12.
    const auto patched = [&](qsizetype at, QByteArrayView bytes) {
        QByteArray copy = valid;
        copy.replace(at, bytes.size(), bytes.toByteArray());
        return copy;
    };
    const auto withPath = [&](const QString &relative) {
        S::AliasRecord record = good;
        record.relativePath = relative;
        return record.data();
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("wrong magic") << patched(0, "KVAR");
    // Byte strings with a null byte are built with an explicit length, here and below, since they
    // would otherwise be cut at the first one.
    QTest::newRow("other version") << patched(4, QByteArray("\0\3", 2));
    QTest::newRow("unknown flag") << patched(6, QByteArray("\0\2", 2));
    // The last byte belongs to the birth time. With the flag clear that field has to be zero, so a
    // record without a birth time has just one valid encoding.
    QTest::newRow("birth time without its flag") << patched(valid.size() - 1, "\1");
    // Version 1 has no birth time field, so a flag announcing one contradicts the layout.
    QByteArray flaggedVersionOne = versionOne(good);
    flaggedVersionOne[7] = 1;
    QTest::newRow("version 1 with a flag") << flaggedVersionOne;
    // The largest length that four bytes can express. Adding it to the read position must not
    // overflow into something that looks like it fits.
    QTest::newRow("name length past the end") << patched(8, "\xFF\xFF\xFF\xFF");
    // "Work" has 4 bytes. A length of 5 still lies within the data, but takes the first byte of
    // the next field into the name and shifts everything after it by one.
    QTest::newRow("name length one too many") << patched(8, QByteArray("\0\0\0\5", 4));
    // A record has to use up its bytes exactly; anything left over is refused.
    QTest::newRow("trailing byte") << valid + '\0';
    // 0xC3 opens a two-byte sequence and 0x28 can't continue it. It is refused instead of being
    // decoded with a replacement character.
    QTest::newRow("invalid UTF-8") << patched(12, "\xC3\x28");
    // From "a" this climbs two levels and so ends above the volume. This row and the next two keep
    // a record from naming anything outside its volume, or one item in several ways.
    QTest::newRow("climbing path") << withPath(u"a/../../etc"_s);
    QTest::newRow("absolute path") << withPath(u"/etc/passwd"_s);
    QTest::newRow("dot component") << withPath(u"a/./b"_s);
    QTest::newRow("empty volume name") << S::AliasRecord{u""_s, 1, 2, u"a"_s, 3, 4}.data();
}

void tst_KVE_NSStringAdditions_paths::aliasRecordRefusesBadData()
{
    QFETCH(QByteArray, data);
    QCOMPARE(S::AliasRecord::fromData(data), std::nullopt);
}

// Cuts a valid record at every length from 0 to one byte short, which puts the end inside each
// field once. The failing length is printed with the message.
void tst_KVE_NSStringAdditions_paths::aliasRecordTruncatedAnywhere()
{
    const QByteArray valid = S::AliasRecord{u"Work"_s, 1, 2, u"Folder/Report.txt"_s, 3, 4}.data();
    for (qsizetype n = 0; n < valid.size(); ++n) {
        // A copy of exactly n bytes, so that the sanitiser sees any read beyond.
        const QByteArray prefix(valid.constData(), n);
        QVERIFY2(!S::AliasRecord::fromData(prefix), qPrintable(QString::number(n)));
    }
}

void tst_KVE_NSStringAdditions_paths::versionOneRecordsRead()
{
    S::AliasRecord record = *S::alias(m_root + u"/Folder/Report.txt"_s, m_volumes);
    // Dropped before encoding because version 1 can't hold it; the comparison with what is read
    // back would fail otherwise.
    record.birthTimeNs = std::nullopt;
    const QByteArray bytes = versionOne(record);
    QCOMPARE(S::AliasRecord::fromData(bytes), std::optional(record));
    QCOMPARE(record.resolve(m_volumes), std::optional(m_root + u"/Folder/Report.txt"_s));
    // Written again in the current version, which reads back the same.
    QVERIFY(record.data().startsWith(QByteArrayView("KVAr\0\2\0\0", 8)));
    QCOMPARE(S::AliasRecord::fromData(record.data()), std::optional(record));
}

// Walks through the order in which resolve() looks: first whatever lies at the recorded path, then
// a search for the recorded inode. Each step builds on the renames before it, so the steps can't
// be reordered.
void tst_KVE_NSStringAdditions_paths::resolveRecord()
{
    const QString file = m_root + u"/Folder/Report.txt"_s;
    const auto record = S::alias(file, m_volumes);
    QVERIFY(record);
    QCOMPARE(record->resolve(m_volumes), std::optional(file));

    // Renamed within its folder: found by its inode.
    const QString renamed = m_root + u"/Folder/Final report.txt"_s;
    QVERIFY(QFile::rename(file, renamed));
    QCOMPARE(record->resolve(m_volumes), std::optional(renamed));

    // A newer file at the recorded path is taken for a save of the document,
    // wherever the original went.
    QVERIFY(writeFile(file));
    QVERIFY(QFile::rename(renamed, m_root + u"/moved.txt"_s));
    QCOMPARE(record->resolve(m_volumes), std::optional(file));

    // A volume that is not mounted is never looked for.
    QCOMPARE(S::alias(file, m_volumes)->resolve(S::VolumeTable({{u"Root"_s, u"/"_s}})), std::nullopt);

    // The folder gone.
    const auto inFolder = S::alias(file, m_volumes);
    QVERIFY(QDir(m_root + u"/Folder"_s).removeRecursively());
    // moved.txt is still in the volume, but it is the first document. This record was taken from
    // the second, whose inode is gone with the folder, so nothing matches.
    QCOMPARE(inFolder->resolve(m_volumes), std::nullopt);
}

void tst_KVE_NSStringAdditions_paths::aliasSurvivesAtomicSave()
{
    const QString target = m_root + u"/Folder/Report.txt"_s;
    const QString aliasFile = m_root + u"/Report alias"_s;
    QVERIFY(S::alias(target, m_volumes)->writeAliasFile(aliasFile));
    const quint64 before = inodeOf(target);

    // Saved as editors save: a new file renamed over the old one.
    QSaveFile save(target);
    QVERIFY(save.open(QIODevice::WriteOnly));
    save.write("a new version, longer than the first");
    QVERIFY(save.commit());
    // The old file exists until the rename replaces it, so the new one can't have been given the
    // same inode. Without this check the test could pass without showing that the path alone is
    // enough.
    QVERIFY(inodeOf(target) != before);

    QCOMPARE(S::resolveAliasPath(aliasFile, m_volumes), target);
    QCOMPARE(S::resolveAliasOrSymlinkPath(aliasFile, m_volumes), target);
}

void tst_KVE_NSStringAdditions_paths::aliasFollowsMoves_data()
{
    QTest::addColumn<QString>("from"); // folder of the item, renamed to "to" (relative to the volume)
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("found");

    QTest::newRow("renamed in its folder") << u"Folder/Report.txt"_s << u"Folder/Final.txt"_s
                                           << u"Folder/Final.txt"_s;
    QTest::newRow("moved to another folder") << u"Folder/Report.txt"_s << u"Other/Deep/Report.txt"_s
                                             << u"Other/Deep/Report.txt"_s;
    // Here the recorded folder is gone as well, so the search can't begin there and has to start
    // from a parent that still exists.
    QTest::newRow("its folder renamed") << u"Folder"_s << u"Renamed"_s << u"Renamed/Report.txt"_s;
    QTest::newRow("its folder moved down") << u"Folder"_s << u"Other/Deep/Folder"_s
                                           << u"Other/Deep/Folder/Report.txt"_s;
    QTest::newRow("moved to the volume") << u"Folder/Report.txt"_s << u"Report.txt"_s << u"Report.txt"_s;
}

void tst_KVE_NSStringAdditions_paths::aliasFollowsMoves()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, found);
    // The alias file lies at the top of the volume, outside all the folders that the rows rename,
    // so its own path stays valid.
    const QString aliasFile = m_root + u"/Report alias"_s;
    QVERIFY(S::alias(m_root + u"/Folder/Report.txt"_s, m_volumes)->writeAliasFile(aliasFile));

    QVERIFY(QDir(m_root).mkpath(u"Other/Deep"_s));
    QVERIFY(QDir(m_root).rename(from, to));
    QCOMPARE(S::resolveAliasPath(aliasFile, m_volumes), m_root + u'/' + found);
    QCOMPARE(S::resolveAliasOrSymlinkPath(aliasFile, m_volumes), m_root + u'/' + found);
}

void tst_KVE_NSStringAdditions_paths::reusedInodeNotTaken_data()
{
    QTest::addColumn<QString>("recorded"); // where the record says the item was
    QTest::addColumn<bool>("withBirthTime");
    QTest::addColumn<bool>("sameBirthTime");
    QTest::addColumn<bool>("sameSize");
    QTest::addColumn<bool>("taken");

    const QString sameFolder = u"Folder/Report.txt"_s;
    QTest::newRow("other birth time") << sameFolder << true << false << true << false;
    // A matching birth time settles it: both name and size differ from the record and the file is
    // still taken. In the rows without one, the column for the same birth time has no effect.
    QTest::newRow("same birth time, other name and size") << sameFolder << true << true << false << true;
    QTest::newRow("no birth time, other name and size") << sameFolder << false << false << false << false;
    QTest::newRow("no birth time, same size") << sameFolder << false << false << true << true;
    // Name and size are judged separately, and one is enough. The recorded size is wrong here, but
    // the last component "Other.txt" agrees although the recorded folder "Gone" does not exist.
    QTest::newRow("no birth time, same name elsewhere") << u"Gone/Other.txt"_s << false << false << false << true;
}

// Folder/Other.txt has the inode of the record. Whether that is the recorded
// item (renamed or moved) or another file that got the deleted item's inode
// is told by the birth time, else by the name or the size.
void tst_KVE_NSStringAdditions_paths::reusedInodeNotTaken()
{
    QFETCH(QString, recorded);
    QFETCH(bool, withBirthTime);
    QFETCH(bool, sameBirthTime);
    QFETCH(bool, sameSize);
    QFETCH(bool, taken);

    const QString other = m_root + u"/Folder/Other.txt"_s;
    QVERIFY(writeFile(other, "other"));
    // With Report.txt still in place, the rows that record its path would resolve to it directly
    // and never reach the inode search.
    QVERIFY(QFile::remove(m_root + u"/Folder/Report.txt"_s));
    // The record is taken from Other.txt, so its inode matches by construction. The lines below
    // then alter the other fields to act out the row.
    S::AliasRecord record = *S::alias(other, m_volumes);
    if (withBirthTime && !record.birthTimeNs)
        QSKIP("The file system of the temporary folder keeps no birth time");
    if (!withBirthTime)
        record.birthTimeNs = std::nullopt;
    else if (!sameBirthTime)
        *record.birthTimeNs -= 1'000'000'000;
    record.relativePath = recorded;
    if (!sameSize)
        record.size += 1;
    QCOMPARE(record.resolve(m_volumes), taken ? std::optional(other) : std::nullopt);
}

// Folder/Report.txt moved to Near/Report.txt; a folder Big with more entries
// than the search may read. The search starts at the recorded folder and
// widens one parent at a time, so the near item is found without reading Big.
void tst_KVE_NSStringAdditions_paths::searchIsBoundedNearestFirst()
{
    QVERIFY(QDir(m_root).mkpath(u"Volume/Folder"_s));
    QVERIFY(QDir(m_root).mkpath(u"Volume/Near"_s));
    QVERIFY(QDir(m_root).mkpath(u"Big"_s));
    // Well above the budget of 20 used below, so a search that reads Big before the nearer folders
    // runs out.
    for (int i = 0; i < 50; ++i)
        QVERIFY(writeFile(m_root + u"/Big/%1"_s.arg(i)));
    const QString item = m_root + u"/Volume/Folder/Report.txt"_s;
    QVERIFY(QFile::rename(m_root + u"/Folder/Report.txt"_s, item));
    const auto record = S::alias(item, m_volumes);
    QVERIFY(record);
    QVERIFY(QFile::rename(item, m_root + u"/Volume/Near/Report.txt"_s));

    // The second argument limits how many directory entries the search may read. Volume/Folder is
    // empty, Volume holds two folders and Near holds the item, so 20 is ample as long as the
    // search stays near.
    QCOMPARE(record->resolve(m_volumes, 20), std::optional(m_root + u"/Volume/Near/Report.txt"_s));

    // Behind Big's 50 entries, a budget of 20 does not reach it; the default does.
    QVERIFY(QFile::rename(m_root + u"/Volume/Near/Report.txt"_s, m_root + u"/Big/Report.txt"_s));
    QVERIFY(QDir(m_root).mkpath(u"Big/sub"_s));
    QVERIFY(QFile::rename(m_root + u"/Big/Report.txt"_s, m_root + u"/Big/sub/Report.txt"_s));
    QCOMPARE(record->resolve(m_volumes, 20), std::nullopt);
    QCOMPARE(record->resolve(m_volumes), std::optional(m_root + u"/Big/sub/Report.txt"_s));
}

// Nothing is mounted here: the folder is a mount point just because the table passed in says so.
// The second resolve() uses the table without that entry and finds the item, which shows that the
// entry was what held the search back.
void tst_KVE_NSStringAdditions_paths::searchEntersNoMountPoint()
{
    const auto record = S::alias(m_root + u"/Folder/Report.txt"_s, m_volumes);
    QVERIFY(QDir(m_root).mkpath(u"Mounted/inner"_s));
    QVERIFY(QFile::rename(m_root + u"/Folder/Report.txt"_s, m_root + u"/Mounted/inner/Report.txt"_s));
    const S::VolumeTable withMount(m_volumes.volumes(), {m_root + u"/Mounted"_s});
    QCOMPARE(record->resolve(withMount), std::nullopt);
    QCOMPARE(record->resolve(m_volumes), std::optional(m_root + u"/Mounted/inner/Report.txt"_s));
}

void tst_KVE_NSStringAdditions_paths::resolveRecordFollowsAtMost32Links_data()
{
    QTest::addColumn<int>("links");
    QTest::addColumn<bool>("resolves");
    QTest::newRow("32 links") << 32 << true;
    QTest::newRow("33 links") << 33 << false;
}

void tst_KVE_NSStringAdditions_paths::resolveRecordFollowsAtMost32Links()
{
    QFETCH(int, links);
    QFETCH(bool, resolves);
    // A record laid by someone else whose folder is reached through a chain of links.
    for (int i = 0; i < links; ++i) {
        // With 32 links this lays l0 to l31, each leading to the next and l31 to Folder. With 33
        // the chain is one longer and l32 leads to Folder.
        const QString target = i + 1 < links ? u"l%1"_s.arg(i + 1) : u"Folder"_s;
        QVERIFY(link(target, m_root + u"/l%1"_s.arg(i)));
    }
    S::AliasRecord record = *S::alias(m_root + u"/Folder/Report.txt"_s, m_volumes);
    // Sends the recorded path through the whole chain. When it resolves, the result is the path
    // with the links replaced, not l0/Report.txt.
    record.relativePath = u"l0/Report.txt"_s;
    // No search: the inode search would find the file without the links.
    const auto resolved = record.resolve(m_volumes, 0);
    QCOMPARE(resolved.has_value(), resolves);
    if (resolves)
        QCOMPARE(*resolved, m_root + u"/Folder/Report.txt"_s);

    // The same limit on the way to an alias file.
    QVERIFY(QFile::remove(m_root + u"/l%1"_s.arg(links - 1)));
    QVERIFY(link(u"Report alias"_s, m_root + u"/l%1"_s.arg(links - 1)));
    QVERIFY(S::alias(m_root + u"/Folder/Report.txt"_s, m_volumes)->writeAliasFile(m_root + u"/Report alias"_s));
    const QString viaLinks = m_root + u"/l0"_s;
    QCOMPARE(S::resolveAliasPath(viaLinks, m_volumes), resolves ? m_root + u"/Folder/Report.txt"_s : viaLinks);
}

void tst_KVE_NSStringAdditions_paths::aliasFiles()
{
    const QString target = m_root + u"/Folder/Report.txt"_s;
    const QString aliasFile = m_root + u"/Report alias"_s;
    QVERIFY(S::alias(target, m_volumes)->writeAliasFile(aliasFile));

    QCOMPARE(S::resolveAliasPath(aliasFile, m_volumes), target);
    QCOMPARE(S::resolveAliasOrSymlinkPath(aliasFile, m_volumes), target);

    // An alias file stores the record and not just a path, so it goes on working after its target
    // is renamed.
    const QString renamed = m_root + u"/Folder/Renamed.txt"_s;
    QVERIFY(QFile::rename(target, renamed));
    QCOMPARE(S::resolveAliasPath(aliasFile, m_volumes), renamed);

    // Target not found: the receiver from one, nothing from the other.
    QVERIFY(QFile::remove(renamed));
    QCOMPARE(S::resolveAliasPath(aliasFile, m_volumes), aliasFile);
    const QString none = S::resolveAliasOrSymlinkPath(aliasFile, m_volumes);
    // Null and not merely empty: callers can tell "an alias whose target is gone" from a blank
    // receiver.
    QVERIFY(none.isNull());
}

void tst_KVE_NSStringAdditions_paths::aliasFileRefusesOtherFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");

    // A well-formed record, used to show that the content alone is not enough: the file also needs
    // its own magic in front.
    const QByteArray record = S::AliasRecord{u"Work"_s, 1, 2, u"Folder/Report.txt"_s, 3, 4}.data();
    QTest::newRow("plain file") << u"plain.txt"_s << QByteArray("hello");
    QTest::newRow("record without the file magic") << u"bare"_s << record;
    QTest::newRow("magic and garbage") << u"garbage"_s << QByteArray("KVEALIAS\xFF\xFF\xFF\xFF");
    // A correct start followed by 64 KiB of padding puts the file over the size limit.
    QTest::newRow("larger than 64 KiB") << u"big"_s << QByteArray("KVEALIAS") + record + QByteArray(64 * 1024, '\0');
    QTest::newRow("missing") << u"missing"_s << QByteArray();
    QTest::newRow("folder") << u"Folder"_s << QByteArray();
}

void tst_KVE_NSStringAdditions_paths::aliasFileRefusesOtherFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = m_root + u'/' + name;
    // A null content marks the rows that must not create a file: "missing" has to stay absent, and
    // "Folder" already exists from init().
    if (!content.isNull())
        QVERIFY(writeFile(path, content));
    // Anything that is not an alias file counts as an ordinary path, so both functions return it
    // unchanged. Nothing is returned just for a real alias whose target can't be found.
    QCOMPARE(S::resolveAliasPath(path, m_volumes), path);
    QCOMPARE(S::resolveAliasOrSymlinkPath(path, m_volumes), path);
}

void tst_KVE_NSStringAdditions_paths::aliasFileReadDoesNotBlockOnFifo()
{
    // Opening a FIFO for reading waits for a writer unless done without blocking.
    const QString fifo = m_root + u"/fifo"_s;
    // Nothing ever opens this FIFO for writing, so a blocking open would hang the test rather than
    // fail it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(S::resolveAliasPath(fifo, m_volumes), fifo);
    QCOMPARE(S::resolveAliasOrSymlinkPath(fifo, m_volumes), fifo);
}

// inotify reports an open for reading (IN_OPEN) but none for an O_PATH
// descriptor, which opens nothing: a FIFO or a device is never opened.
void tst_KVE_NSStringAdditions_paths::aliasFileOpenedOnlyWhenRegular()
{
    const QString fifo = m_root + u"/fifo"_s;
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString aliasFile = m_root + u"/Report alias"_s;
    QVERIFY(S::alias(m_root + u"/Folder/Report.txt"_s, m_volumes)->writeAliasFile(aliasFile));

    // Non-blocking, so that reading the event queue when nothing happened returns at once with
    // EAGAIN instead of waiting.
    const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(notify >= 0);
    // Failed checks leave the function early; the guard closes the descriptor on those paths too.
    const auto closeNotify = qScopeGuard([notify] { ::close(notify); });
    const auto watchOpens = [notify](const QString &path) {
        return ::inotify_add_watch(notify, QFile::encodeName(path).constData(), IN_OPEN) >= 0;
    };
    // The watch has to be in place before the calls, since inotify reports nothing that happened
    // earlier.
    QVERIFY(watchOpens(fifo));
    QCOMPARE(S::resolveAliasPath(fifo, m_volumes), fifo);
    QCOMPARE(S::resolveAliasOrSymlinkPath(fifo, m_volumes), fifo);
    char events[4096];
    QCOMPARE(::read(notify, events, sizeof events), ssize_t(-1));
    // Together with the -1 this means an empty queue: no open was reported. Another error would
    // mean that the probe itself had failed.
    QCOMPARE(errno, EAGAIN);

    // The same probe sees the alias file itself opened.
    QVERIFY(watchOpens(aliasFile));
    QCOMPARE(S::resolveAliasPath(aliasFile, m_volumes), m_root + u"/Folder/Report.txt"_s);
    QVERIFY(::read(notify, events, sizeof events) > 0);
}

// Saving through a temporary file and a rename would replace whatever has the name, turning a FIFO
// into a regular file. writeAliasFile() must therefore look at the target first and refuse
// anything that exists and is not a regular file, also when it is reached through a link.
void tst_KVE_NSStringAdditions_paths::aliasFileWrittenOnlyOverRegularFile()
{
    const auto record = S::alias(m_root + u"/Folder/Report.txt"_s, m_volumes);
    const QString fifo = m_root + u"/fifo"_s;
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(link(u"fifo"_s, m_root + u"/to-fifo"_s));
    QVERIFY(link(u"nowhere"_s, m_root + u"/dangling"_s));

    QVERIFY(!record->writeAliasFile(fifo));
    QVERIFY(!record->writeAliasFile(m_root + u"/to-fifo"_s));
    QVERIFY(!record->writeAliasFile(m_root + u"/Folder"_s));
    // A dangling link is refused too, so no file "nowhere" is created through it.
    QVERIFY(!record->writeAliasFile(m_root + u"/dangling"_s));
    // A refusal has to leave the item as it was, so the FIFO must still exist and still not be a
    // regular file.
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    QVERIFY(QFileInfo(m_root + u"/Folder"_s).isDir());

    // Over a regular file, and through a link to one, as QSaveFile writes.
    QVERIFY(writeFile(m_root + u"/old alias"_s));
    QVERIFY(link(u"old alias"_s, m_root + u"/to-old"_s));
    QVERIFY(record->writeAliasFile(m_root + u"/to-old"_s));
    // Read by its own name and not through the link, which proves that the record went into the
    // file the link leads to.
    QCOMPARE(S::AliasRecord::readAliasFile(m_root + u"/old alias"_s), record);
}

void tst_KVE_NSStringAdditions_paths::mountTableReadOnlyOnChange()
{
    const QString file = m_root + u"/mountinfo"_s;
    QVERIFY(writeFile(file, "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"));
    // The label folder does not exist, so the root volume gets its fallback name "Root".
    S::MountTableWatcher watcher(file, m_root + u"/no-labels"_s);
    const QList<Volume> root{{u"Root"_s, u"/"_s}};
    QCOMPARE(watcher.volumes().volumes(), root);
    // A regular file never signals a change: what was read stays.
    QVERIFY(writeFile(file, "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / /srv rw - ext4 /dev/sda2 rw\n"));
    QCOMPARE(watcher.volumes().volumes(), root);
    // A new watcher on the same file sees both mounts, so the unchanged answer above came from
    // what the first one had kept and not from a line that can't be parsed.
    QCOMPARE(S::MountTableWatcher(file, m_root + u"/no-labels"_s).volumes().volumes().size(), 2);
}

// A real mount and unmount, in a mount namespace of the test's own.
void tst_KVE_NSStringAdditions_paths::mountTableFollowsMounts()
{
    if (!m_privateMounts)
        QSKIP("Mount namespaces are not permitted here");
    const QString point = m_root + u"/mnt"_s;
    QVERIFY(QDir(m_root).mkpath(u"mnt"_s));
    // Asks for the system's table afresh on each call. A table held from before the mount would
    // not show the change.
    const auto mounted = [&] { return S::VolumeTable::system().isMountPoint(point); };
    QVERIFY(!mounted());
    QCOMPARE(::mount("corvane-test", QFile::encodeName(point).constData(), "tmpfs", 0, "size=64k"), 0);
    // Covers the checks that may fail while the mount exists. Detaching works even if something
    // still uses it.
    auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(point).constData(), MNT_DETACH); });
    QVERIFY(mounted());
    // The tmpfs has no label, so its name is the last component of the mount point.
    QVERIFY(S::VolumeTable::system().volumeNamed(u"mnt"_s));
    // From here the test unmounts by itself. Without the detach flag, unmounting fails while
    // anything is open there, so it also shows that no table keeps a descriptor on the mount.
    unmount.dismiss();
    QCOMPARE(::umount2(QFile::encodeName(point).constData(), 0), 0);
    QVERIFY(!mounted());
}

// A FUSE file system whose server never answers stands in for a network
// mount that hangs: anything that looks at it waits until the connection is
// closed. Calls about local files must not look at it.
void tst_KVE_NSStringAdditions_paths::hungMountBlocksNoCall()
{
    if (!m_privateMounts)
        QSKIP("Mount namespaces are not permitted here");
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0)
        QSKIP("No /dev/fuse");
    // Declared before the guard for the mount, so on an early return the mount is detached first
    // and the connection closed after it.
    auto closeFuse = qScopeGuard([fuse] { ::close(fuse); });
    const QString point = m_root + u"/hung"_s;
    QVERIFY(QDir(m_root).mkpath(u"hung"_s));
    // The kernel needs the descriptor that the server would read from, the owner, and the type of
    // the root, where 40000 is the octal mode of a folder. No request is ever read from the
    // descriptor, which is what makes the mount hang.
    const QByteArray options = "fd=" + QByteArray::number(fuse) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("corvane-test", QFile::encodeName(point).constData(), "fuse", MS_NOSUID | MS_NODEV,
                options.constData()) != 0)
        QSKIP("FUSE mounts are not permitted here");
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(point).constData(), MNT_DETACH); });

    const QString file = m_root + u"/Folder/Report.txt"_s;
    const QString aliasFile = m_root + u"/Report alias"_s;
    std::atomic<bool> done = false;
    QString hfs, resolved, moved;
    // The calls run in a thread of their own, since one that hangs would otherwise stop the test
    // with no chance to close the connection. They pass no table, so the system's is used, in
    // which the hung mount is listed. Results go into the strings outside and are checked after
    // the join.
    std::thread worker([&] {
        hfs = S::pathHFS(file);
        if (const auto record = S::alias(file)) {
            record->writeAliasFile(aliasFile);
            resolved = S::resolveAliasPath(aliasFile);
            // Found by the search, two levels below the hung mount point's
            // folder: a search that entered it would wait there first.
            QDir(m_root).mkpath(u"Moved/Deeper"_s);
            QFile::rename(file, m_root + u"/Moved/Deeper/Report.txt"_s);
            moved = S::resolveAliasPath(aliasFile);
        }
        // Set last, also when no record could be made. In that case the strings stay empty and the
        // comparisons at the end fail.
        done = true;
    });
    // Waits up to 20 seconds. A call stuck on the mount can't return before the connection is
    // closed, so a timeout means that something looked at it.
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 20000);
    // The descriptor is closed by hand next; the guard must not close the same number again, which
    // might belong to another file by then.
    closeFuse.dismiss();
    ::close(fuse); // lets a call that hangs return
    // The join comes before the check because a failing QVERIFY returns, and destroying a thread
    // that was not joined ends the process. It also makes the strings ready to be read here.
    worker.join();
    QVERIFY2(finished, "a call waited for the hung mount");
    QCOMPARE(S::pathPOSIX(hfs), file);
    QCOMPARE(resolved, file);
    QCOMPARE(moved, m_root + u"/Moved/Deeper/Report.txt"_s);
}

void tst_KVE_NSStringAdditions_paths::resolveSymlinkPath()
{
    const QString file = m_root + u"/Folder/Report.txt"_s;
    QVERIFY(QDir(m_root).mkpath(u"sub/deep"_s));
    QVERIFY(link(u"Folder/Report.txt"_s, m_root + u"/direct"_s));
    QVERIFY(link(u"direct"_s, m_root + u"/chain"_s));
    QVERIFY(link(m_root + u"/sub/deep"_s, m_root + u"/deeplink"_s));
    QVERIFY(link(u"missing"_s, m_root + u"/dangling"_s));
    QVERIFY(link(u"loop-b"_s, m_root + u"/loop-a"_s));
    QVERIFY(link(u"loop-a"_s, m_root + u"/loop-b"_s));

    QCOMPARE(S::resolveSymlinkPath(m_root + u"/chain"_s), file);
    // ".." after a link climbs from where the link leads.
    QCOMPARE(S::resolveSymlinkPath(m_root + u"/deeplink/.."_s), m_root + u"/sub"_s);
    QCOMPARE(S::resolveSymlinkPath(m_root + u"/Folder/./Report.txt"_s), file);
    QCOMPARE(S::resolveSymlinkPath(m_root + u"/Folder/"_s), m_root + u"/Folder"_s);
    // Not resolvable: the receiver, absolute and without a trailing slash.
    QCOMPARE(S::resolveSymlinkPath(m_root + u"/dangling"_s), m_root + u"/dangling"_s);
    // A loop has no end to resolve to; the call returns and hands back the path it was given.
    QCOMPARE(S::resolveSymlinkPath(m_root + u"/loop-a"_s), m_root + u"/loop-a"_s);
    QCOMPARE(S::resolveSymlinkPath(m_root + u"/nothing/"_s), m_root + u"/nothing"_s);

    // The working directory belongs to the whole process, so it is put back before the comparison:
    // a failure there would leave later tests inside a folder that is about to be deleted.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_root));
    const QString relative = S::resolveSymlinkPath(u"chain"_s);
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(relative, file);

    QCOMPARE(S::resolveAliasOrSymlinkPath(m_root + u"/chain"_s, m_volumes), file);
    QCOMPARE(S::resolveAliasOrSymlinkPath(m_root + u"/loop-a"_s, m_volumes), m_root + u"/loop-a"_s);
    // resolveAliasPath follows no link to a file that is no alias file.
    QCOMPARE(S::resolveAliasPath(m_root + u"/chain"_s, m_volumes), m_root + u"/chain"_s);
}

void tst_KVE_NSStringAdditions_paths::uniquePath()
{
    const QString folder = m_root + u"/Folder/"_s;
    QCOMPARE(S::uniquePath(folder + u"free.txt"_s, m_volumes), folder + u"free.txt"_s);
    QCOMPARE(S::uniquePath(folder + u"Report.txt"_s, m_volumes), folder + u"Report 1.txt"_s);
    QVERIFY(writeFile(folder + u"Report 1.txt"_s));
    QVERIFY(writeFile(folder + u"Report 2.txt"_s));
    // Counts up from 1 to the first free name; with 1 and 2 taken the answer is 3. The call
    // creates nothing, so asking again gives the same name until a file is written there.
    QCOMPARE(S::uniquePath(folder + u"Report.txt"_s, m_volumes), folder + u"Report 3.txt"_s);

    QVERIFY(writeFile(folder + u"archive.tar.gz"_s));
    // The number goes before the last extension alone, so "archive.tar.gz" is split into
    // "archive.tar" and "gz".
    QCOMPARE(S::uniquePath(folder + u"archive.tar.gz"_s, m_volumes), folder + u"archive.tar 1.gz"_s);
    QVERIFY(writeFile(folder + u"notes"_s));
    QCOMPARE(S::uniquePath(folder + u"notes"_s, m_volumes), folder + u"notes 1"_s);
    QVERIFY(writeFile(folder + u".profile"_s));
    // A leading dot does not start an extension: the number is added at the end and not in front
    // of ".profile".
    QCOMPARE(S::uniquePath(folder + u".profile"_s, m_volumes), folder + u".profile 1"_s);
    // The trailing slash is dropped before the number is added, as "Folder/ 1" would name an item
    // inside the folder.
    QCOMPARE(S::uniquePath(m_root + u"/Folder/"_s, m_volumes), m_root + u"/Folder 1"_s);

    // A dangling link takes its name: creating a file there with O_EXCL fails.
    QVERIFY(link(u"nowhere"_s, folder + u"taken.txt"_s));
    QCOMPARE(S::uniquePath(folder + u"taken.txt"_s, m_volumes), folder + u"taken 1.txt"_s);

    // A volume-style receiver is converted first and the answer is a POSIX path. The files
    // numbered 1 and 2 are still there, so it is 3 again.
    QCOMPARE(S::uniquePath(u"Work:Folder:Report.txt"_s, m_volumes), folder + u"Report 3.txt"_s);
    const QString blank = S::uniquePath(u""_s, m_volumes);
    QVERIFY(!blank.isNull() && blank.isEmpty());
    // Without a mounted volume there is no path to test for being free, so the result is null.
    QVERIFY(S::uniquePath(u"Gone:x"_s, m_volumes).isNull());
}

void tst_KVE_NSStringAdditions_paths::missingReceiver()
{
    // A default-constructed QString is null and stands for a receiver that is not there. Each
    // function answers it with null or no value, while a blank string is treated as a real, empty
    // receiver.
    const QString missing;
    QVERIFY(S::pathPOSIX(missing, m_volumes).isNull());
    QVERIFY(S::pathHFS(missing, m_volumes).isNull());
    QCOMPARE(S::alias(missing, m_volumes), std::nullopt);
    QCOMPARE(S::aliasData(missing, m_volumes), std::nullopt);
    QVERIFY(S::resolveSymlinkPath(missing).isNull());
    QVERIFY(S::resolveAliasPath(missing, m_volumes).isNull());
    QVERIFY(S::resolveAliasOrSymlinkPath(missing, m_volumes).isNull());
    QVERIFY(S::uniquePath(missing, m_volumes).isNull());

    // Blank receivers come back as they are.
    const QString blank = u""_s;
    for (const QString &result : {S::pathPOSIX(blank, m_volumes), S::pathHFS(blank, m_volumes),
                                  S::resolveSymlinkPath(blank), S::resolveAliasPath(blank, m_volumes),
                                  S::resolveAliasOrSymlinkPath(blank, m_volumes)})
        QVERIFY(!result.isNull() && result.isEmpty());
    // A volume-style receiver is given back by pathHFS whether or not it names anything.
    QCOMPARE(S::pathHFS(u"Gone:x"_s, m_volumes), u"Gone:x"_s);
}

// Runs the tests with a core application, so they need no display.
QTEST_GUILESS_MAIN(tst_KVE_NSStringAdditions_paths)
#include "tst_KVE_NSStringAdditions_paths.moc"
