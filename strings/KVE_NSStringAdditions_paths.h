// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// Paths and aliases: POSIX and volume-style paths, alias records and alias
// files, symbolic links, free file names. Common rules as in the core helpers:
// a null QString is a missing receiver (nothing runs, a null string or
// std::nullopt comes back); "unchanged" means the receiver itself.
//
// Path styles. A POSIX path is what the file system takes. A volume-style
// path starts with the volume name, separates components with ":" and may
// end with ":" for a folder ("Root:home:ann:Report.txt", "USB Stick:"); a ":"
// inside a POSIX name is written "/" there, and back. A string holding ":"
// anywhere is taken to be volume-style, any other string POSIX.
//
// Volumes are the mount points of the process's mount table. The root file
// system's volume name is its label when /dev/disk/by-label has a link to
// its device, otherwise "Root"; any other mount point's name is the last
// component of its path ("/media/ann/USB Stick" is "USB Stick"). Mounts of a
// single file are not volumes. Where two mount points share a name, the first
// in the mount table wins: the later one is not a volume of its own, and its
// paths are written from the volume that encloses it. Conversions never step
// outside a volume and give nothing for a volume that is not mounted.
//
// Every operation that needs the volumes has an overload taking them; the
// other uses VolumeTable::system().
namespace KVE_NSStringAdditions {

class VolumeTable
{
public:
    struct Volume
    {
        QString name;
        QString mountPoint; // absolute, no trailing "/" except for "/"
        friend bool operator==(const Volume &, const Volume &) = default;
    };

    // No volumes: nothing is mounted.
    VolumeTable() = default;
    // The volumes in mount-table order (later duplicates of a name are kept
    // but resolve to nothing of their own, as above), and the mount points
    // that are no volume of their own (files, later duplicates).
    explicit VolumeTable(QList<Volume> volumes, const QStringList &otherMountPoints = {});

    // Reads text in the form of /proc/<pid>/mountinfo: octal escapes such as
    // \040 decoded, mounts whose mount point is something other than a folder
    // kept out of the volumes, a mount point listed again ignored. Whether a
    // mount point is a folder is asked from the kernel's cached attributes
    // (AT_STATX_DONT_SYNC, no automount), so a file server that does not
    // answer cannot hold the reading up. The root's label is looked up among
    // the links in labelDirectory (udev's \xHH escapes decoded).
    static VolumeTable fromMountInfo(QByteArrayView text,
                                     const QString &labelDirectory = QStringLiteral("/dev/disk/by-label"));
    // The mount table of this process: MountTableWatcher's of
    // /proc/self/mountinfo, read once and read again only after a mount or an
    // unmount. Empty when it cannot be read.
    static VolumeTable system();

    QList<Volume> volumes() const { return m_volumes; }
    // Every mount point of the table, the volumes' included.
    QStringList mountPoints() const;
    bool isMountPoint(const QString &absolutePath) const;
    // The first volume with this name.
    std::optional<Volume> volumeNamed(const QString &name) const;
    // The volume whose mount point is the deepest folder holding the clean
    // absolute path (a volume only by its name, see above).
    std::optional<Volume> volumeForPath(const QString &absolutePath) const;

private:
    friend class AliasSearch;
    QList<Volume> m_volumes;
    QSet<QByteArray> m_mountPoints; // file-name encoded
};

// The volumes of a mount-table file (by default /proc/self/mountinfo), read
// when first asked for and read again only when the file signals a change
// with POLLPRI, as the kernel's mountinfo does at each mount and unmount. A
// call in between costs one poll() and touches no mount, so a network mount
// that hangs cannot block a call about a local file. The file stays open, so
// the table is that of the mount namespace the process was in at the first
// call. Thread-safe.
class MountTableWatcher
{
public:
    explicit MountTableWatcher(const QString &path = QStringLiteral("/proc/self/mountinfo"),
                               const QString &labelDirectory = QStringLiteral("/dev/disk/by-label"));
    ~MountTableWatcher();
    MountTableWatcher(const MountTableWatcher &) = delete;
    MountTableWatcher &operator=(const MountTableWatcher &) = delete;

    // The table as last read; empty while the file cannot be opened.
    VolumeTable volumes();

private:
    std::mutex m_mutex;
    QByteArray m_path;
    QString m_labelDirectory;
    int m_fd = -1;
    VolumeTable m_table;
};

// An alias record: finds a file again after it has been saved, moved or
// renamed on its volume. Its bytes, all integers big-endian:
//
//   4 bytes   magic "KVAr"
//   2 bytes   version, 2 (version 1 is read too)
//   2 bytes   flags: bit 0, the birth time is known; others 0 (version 1: 0)
//   4 + n     volume name: byte count, UTF-8
//   8 bytes   device number (st_dev) of the item
//   8 bytes   inode number of the item
//   4 + n     path relative to the volume's mount point: byte count, UTF-8,
//             "/" between components, no leading "/", empty for the volume
//   8 bytes   size in bytes
//   8 bytes   modification time, nanoseconds since 1970-01-01 UTC
//   8 bytes   birth time (statx), nanoseconds since 1970-01-01 UTC; 0 when
//             not known (version 2 only)
//
// and nothing after. Records of another version, with unknown flags, a birth
// time without its flag, a field running past the end, invalid UTF-8, or a
// relative path holding empty, "." or ".." components are refused.
//
// An alias file holds the magic "KVEALIAS" (8 bytes) and one record, at most
// 64 KiB in all.
struct AliasRecord
{
    QString volumeName;
    quint64 device = 0;
    quint64 inode = 0;
    QString relativePath;
    qint64 size = 0;
    qint64 modificationTimeNs = 0;
    // None for version-1 records and on file systems that keep no birth time.
    std::optional<qint64> birthTimeNs = std::nullopt;

    friend bool operator==(const AliasRecord &, const AliasRecord &) = default;

    static constexpr qsizetype defaultSearchLimit = 100000;

    // The record of the item at path (symbolic links along it and at its end
    // followed, at most 32): nothing when it does not exist or is on no volume.
    static std::optional<AliasRecord> forPath(const QString &path, const VolumeTable &volumes);

    // Written in the current version.
    QByteArray data() const;
    static std::optional<AliasRecord> fromData(QByteArrayView data);

    // The item's path now, found in this order:
    // 1. The recorded path, when the item there is the recorded one or a
    //    regular file or folder on the volume modified no earlier than
    //    recorded: a newer file at the same path is the document saved
    //    through a temporary file and a rename.
    // 2. The recorded inode on the volume, which is the recorded item only
    //    when its birth time is the recorded one; where the record or the
    //    file system has no birth time, the entry must also have the recorded
    //    name or the recorded size. So a deleted item's inode, reused by
    //    another file, is never taken for it.
    // 3. A search for that inode below the recorded folder, then below each
    //    of its parents on the volume in turn, nearest first, reading at most
    //    searchLimit directory entries in all. The search stays on the
    //    volume's device, never enters or looks at a mount point of the table
    //    and never follows a symbolic link; it lists folders and asks for the
    //    attributes only of entries with the recorded inode or of a type the
    //    listing does not give.
    // 4. Else nothing. Never mounts; follows at most 32 symbolic links on the
    //    recorded path.
    std::optional<QString> resolve(const VolumeTable &volumes, qsizetype searchLimit = defaultSearchLimit) const;

    // Writes an alias file (atomically, following a symbolic link at the
    // path as QSaveFile does). False when it cannot be written, or when
    // something other than a regular file is there.
    bool writeAliasFile(const QString &aliasFilePath) const;
    // The record of an alias file; nothing for any other file. Only a regular
    // file is ever opened: its type is checked through an O_PATH descriptor
    // first, so a device node or a FIFO at the path is never opened.
    static std::optional<AliasRecord> readAliasFile(const QString &aliasFilePath);
};

// Volume-style receiver to POSIX: the volume's mount point plus the
// components, no trailing "/". Blank or without ":": unchanged. A volume that
// is not mounted, an empty component inside the path (volume-style "::"), or
// a "." or ".." component: a null string.
QString pathPOSIX(const QString &receiver);
QString pathPOSIX(const QString &receiver, const VolumeTable &volumes);

// POSIX receiver to volume style, from its alias record (so symbolic links
// are resolved); a receiver ending with "/" gets a trailing ":". Blank or
// holding ":": unchanged. No item at the path: a null string.
QString pathHFS(const QString &receiver);
QString pathHFS(const QString &receiver, const VolumeTable &volumes);

// The alias record of the item at pathPOSIX of the receiver, and its bytes.
std::optional<AliasRecord> alias(const QString &receiver);
std::optional<AliasRecord> alias(const QString &receiver, const VolumeTable &volumes);
std::optional<QByteArray> aliasData(const QString &receiver);
std::optional<QByteArray> aliasData(const QString &receiver, const VolumeTable &volumes);

// The absolute receiver with every symbolic link along it resolved. When
// that cannot be done (a component is missing, a link dangles, or more than
// 32 links would be followed), the absolute receiver without trailing "/".
// Blank: unchanged.
QString resolveSymlinkPath(const QString &receiver);

// The target of the alias file at the receiver; unchanged when the receiver
// is no alias file or its target cannot be found.
QString resolveAliasPath(const QString &receiver);
QString resolveAliasPath(const QString &receiver, const VolumeTable &volumes);

// A symbolic link: resolveSymlinkPath. An alias file: its target, or a null
// string when the target cannot be found. Anything else: unchanged.
QString resolveAliasOrSymlinkPath(const QString &receiver);
QString resolveAliasOrSymlinkPath(const QString &receiver, const VolumeTable &volumes);

// pathPOSIX of the receiver when nothing (not even a dangling link) is there,
// else the first free "<path without extension> <n>.<extension>", n = 1, 2, ...
// ("Report 1.txt", "archive.tar 1.gz"; no "." when there is no extension; a
// leading dot does not start an extension). This only proposes a name: another
// process may take it first, so create the file with O_EXCL (QIODevice::NewOnly)
// and ask again when that fails.
QString uniquePath(const QString &receiver);
QString uniquePath(const QString &receiver, const VolumeTable &volumes);

} // namespace KVE_NSStringAdditions
