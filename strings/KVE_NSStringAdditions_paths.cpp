// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"

#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cctype>
#include <cerrno>
#include <climits>
#include <deque>
#include <functional>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace KVE_NSStringAdditions {

namespace {

// Translates between slash paths and colon paths that begin with a volume name, and makes, stores
// and resolves records that find a file again after it was moved. Volume names come from a
// VolumeTable parsed from mountinfo text; the overloads without a table argument use one kept by a
// shared watcher behind a mutex. Making a record first walks all links to the physical place, then
// notes volume, relative path, inode, size and times. Its bytes, behind a file header, form an
// alias file. Resolving tries the recorded path first, then searches for the inode outwards from
// the recorded folder within a fixed budget.
constexpr int maxLinks = 32;
// Counts the 8-byte header too. It is checked against the file's size before the buffer is
// allocated, and again against the bytes read.
constexpr qsizetype maxAliasFileSize = 64 * 1024;
// Written and compared with an explicit length of 4 (8 for the alias file's header), so the
// terminating NUL of the literal stays out of the data.
constexpr char recordMagic[] = "KVAr";
constexpr char aliasFileMagic[] = "KVEALIAS";
// The version data() writes. fromData() also takes version 1, which allows no flags and ends
// without a birth time.
constexpr quint16 recordVersion = 2;
constexpr quint16 flagBirthTime = 1;

QByteArray encode(const QString &path)
{
    return QFile::encodeName(path);
}

// Without followLinks a link is described itself, so a dangling one still gives a value. Nothing
// stands for any failure, a denied lookup as much as a missing entry.
std::optional<struct stat> statOf(const QString &path, bool followLinks)
{
    struct stat st{};
    const QByteArray native = encode(path);
    if ((followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0)
        return std::nullopt;
    return st;
}

// What the resolution needs of an entry, from statx without following a link
// at the end of the path and without triggering an automount.
struct EntryStat
{
    mode_t mode = 0;
    // Built with makedev() so that it compares directly with an st_dev from stat().
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modificationTimeNs = 0;
    // Empty when the file system reports no birth time, which is kept apart from a birth time of
    // 0.
    std::optional<qint64> birthTimeNs;
};

// Seconds and nanoseconds as nanoseconds since 1970; times past 2262 (or
// before 1678) do not fit and are kept at the limit.
qint64 nanoseconds(qint64 seconds, qint64 nanoseconds)
{
    qint64 ns = 0;
    // Both builtins return true when the result did not fit, and the addition is skipped if the
    // product already overflowed. 2 s and 5 ns give 2000000005.
    if (__builtin_mul_overflow(seconds, qint64(1'000'000'000), &ns) || __builtin_add_overflow(ns, nanoseconds, &ns))
        ns = seconds < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return ns;
}

std::optional<EntryStat> entryStat(const QByteArray &nativePath)
{
    struct statx stx{};
    if (::statx(AT_FDCWD, nativePath.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
        return std::nullopt;
    EntryStat st;
    st.mode = stx.stx_mode;
    st.device = quint64(makedev(stx.stx_dev_major, stx.stx_dev_minor));
    st.inode = stx.stx_ino;
    st.size = qint64(stx.stx_size);
    st.modificationTimeNs = nanoseconds(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
    // A bit missing from stx_mask means the field was not filled in, even though it was asked for.
    if (stx.stx_mask & STATX_BTIME)
        st.birthTimeNs = nanoseconds(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec);
    return st;
}

std::optional<EntryStat> entryStat(const QString &path)
{
    return entryStat(encode(path));
}

// Looks at the entry itself, so a dangling link exists. An entry that cannot be examined counts as
// absent.
bool existsEntry(const QString &path)
{
    return !path.isEmpty() && statOf(path, false).has_value();
}

// Purely textual: "." and ".." stay in place, because resolvePhysical() has to apply them after
// the links before them have been followed.
QString absolute(const QString &path)
{
    return path.startsWith(u'/') ? path : QString(QDir::currentPath() + u'/' + path);
}

// Avoids "//" below the root: "/" and "a" give "/a". An empty name gives the folder itself, which
// resolve() relies on for items directly on the volume.
QString joinPath(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return folder;
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

std::optional<QString> readLink(const QString &path)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(encode(path).constData(), buffer, sizeof buffer);
    // readlink() cuts a long target without saying so and adds no NUL. A completely filled buffer
    // is therefore treated as a failure, and the length is passed on explicitly.
    if (n <= 0 || size_t(n) >= sizeof buffer)
        return std::nullopt;
    return QFile::decodeName(QByteArray(buffer, qsizetype(n)));
}

// Walks an absolute path component by component, replacing every symbolic
// link by its target, so that "." and ".." act on the folders actually
// reached. Nothing when a component is missing, a non-folder is walked
// through, or more than maxLinks links would be followed (a loop, or a chain
// laid by someone else).
std::optional<QString> resolvePhysical(const QString &absolutePath)
{
    // pending holds the components still to walk and resolved the link-free path walked so far.
    // Doubled slashes vanish in the split.
    QStringList pending = absolutePath.split(u'/', Qt::SkipEmptyParts);
    QString resolved; // empty: the root
    bool isFolder = true;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString component = pending.takeFirst();
        if (component == "."_L1)
            continue;
        if (component == ".."_L1) {
            // "/a/b" is cut to "/a" and "/a" to the empty root. At the root lastIndexOf() gives
            // -1, which the maximum turns into 0, so ".." stays there.
            resolved.truncate(std::max<qsizetype>(resolved.lastIndexOf(u'/'), 0));
            continue;
        }
        const QString candidate = resolved + u'/' + component;
        const auto st = statOf(candidate, false);
        if (!st)
            return std::nullopt;
        if (S_ISLNK(st->st_mode)) {
            // 32 links are followed; the 33rd ends the walk.
            if (++links > maxLinks)
                return std::nullopt;
            const auto target = readLink(candidate);
            if (!target)
                return std::nullopt;
            // The target's components go before the rest: at "/a/link/x" with link leading to
            // "b/c", pending becomes b, c, x while resolved is still "/a", the folder a relative
            // target starts from.
            pending = target->split(u'/', Qt::SkipEmptyParts) + pending;
            // An absolute target starts again at the root.
            if (target->startsWith(u'/'))
                resolved.clear();
            continue;
        }
        isFolder = S_ISDIR(st->st_mode);
        // Anything left to walk needs a folder here, even "." or "..", so "file/.." gives nothing.
        if (!pending.isEmpty() && !isFolder)
            return std::nullopt;
        resolved = candidate;
    }
    // As for the system: "file/" names nothing.
    if (absolutePath.endsWith(u'/') && !isFolder)
        return std::nullopt;
    return resolved.isEmpty() ? u"/"_s : resolved;
}

QString withoutTrailingSlashes(QString path)
{
    // The size test keeps "/" itself from becoming empty.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Keeps a record's path below its mount point. An empty path stands for the mount point itself. A
// leading, doubled or trailing slash shows up as an empty part and is refused along with "." and
// "..".
bool isValidRelativePath(const QString &relative)
{
    if (relative.isEmpty())
        return true;
    // A NUL would end the path early in a system call, which would then act on a shorter path than
    // the one checked.
    if (relative.contains(QChar(0)))
        return false;
    for (const QStringView part : QStringView(relative).split(u'/')) {
        if (part.isEmpty() || part == "."_L1 || part == ".."_L1)
            return false;
    }
    return true;
}

// Octal escapes of mountinfo fields: "\040" is a space.
QString decodeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](qsizetype j) { return j < field.size() && field[j] >= '0' && field[j] <= '7'; };
        // An escape cut short by the end of the field fails the bounds test in isOctal and is
        // copied as it stands.
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            // For "\040" this is 0 << 6 | 4 << 3 | 0 = 32. Bytes are gathered first and decoded at
            // the end, so a multi-byte character escaped byte by byte comes out whole.
            out.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return QFile::decodeName(out);
}

// udev's escapes of link names in /dev/disk/by-label: "\x20" is a space.
QString decodeLabel(const QByteArray &name)
{
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const auto hex = [&](qsizetype j) { return std::isxdigit(static_cast<unsigned char>(name[j])) != 0; };
        // The length test has to come first, since hex() indexes without checking. In "\x20" the
        // digits "20" read in base 16 give 32.
        if (i + 3 < name.size() && name[i] == '\\' && name[i + 1] == 'x' && hex(i + 2) && hex(i + 3)) {
            out.append(char(name.mid(i + 2, 2).toInt(nullptr, 16)));
            i += 3;
        } else {
            out.append(name[i]);
        }
    }
    return QString::fromUtf8(out);
}

// Finds the label whose link in labelDirectory leads to the root's device, comparing device
// numbers or canonical paths. The first match in directory order wins; "Root" is the answer when
// the directory cannot be opened or nothing matches.
QString rootVolumeName(const QString &source, const QByteArray &majorMinor, const QString &labelDirectory)
{
    const QList<QByteArray> numbers = majorMinor.split(':');
    // A plain flag rather than std::optional<dev_t>: g++ 12 warns (maybe-uninitialized) on the latter at -O2.
    const bool hasDevice = numbers.size() == 2;
    const dev_t device = hasDevice ? makedev(numbers[0].toUInt(), numbers[1].toUInt()) : dev_t(0);
    // A source that is no path leaves this empty, as does a path that does not exist. The test for
    // empty below keeps it from equalling a link whose canonical path is empty too.
    const QString sourcePath = source.startsWith(u'/') ? QFileInfo(source).canonicalFilePath() : QString();

    DIR *dir = ::opendir(encode(labelDirectory).constData());
    if (!dir)
        return u"Root"_s;
    QString name;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (entryName == "." || entryName == "..")
            continue;
        const QString link = joinPath(labelDirectory, QFile::decodeName(entryName));
        // Follows the link, as the device behind it is wanted. st_rdev identifies a device only
        // for device nodes, hence the S_ISBLK test below.
        const auto st = statOf(link, true);
        if (!st)
            continue;
        const bool sameDevice = hasDevice && S_ISBLK(st->st_mode) && st->st_rdev == device;
        const bool samePath = !sourcePath.isEmpty() && QFileInfo(link).canonicalFilePath() == sourcePath;
        if (sameDevice || samePath) {
            name = decodeLabel(entryName);
            break;
        }
    }
    ::closedir(dir);
    return name.isEmpty() ? u"Root"_s : name;
}

// A slash path may have ":" inside a name and a colon path may have "/", so the two characters
// trade places: "a:b" becomes "a/b", and posixName() turns it back. Both take a single component,
// after the path has been split.
QString volumeStyleName(const QString &posixName)
{
    return QString(posixName).replace(u':', u'/');
}

QString posixName(QStringView volumeStyleName)
{
    return volumeStyleName.toString().replace(u'/', u':');
}

// The colon after the volume name is written even when nothing follows: volume "Disk" alone gives
// "Disk:", with "a/b" it gives "Disk:a:b".
QString volumeStylePath(const AliasRecord &record)
{
    QString text = volumeStyleName(record.volumeName) + u':';
    if (!record.relativePath.isEmpty()) {
        QStringList components;
        for (const QStringView part : QStringView(record.relativePath).split(u'/'))
            components.append(volumeStyleName(part.toString()));
        text += components.join(u':');
    }
    return text;
}

// Bounds-checked reading of big-endian fields.
class Reader
{
public:
    explicit Reader(QByteArrayView data) : m_data(data) {}

    // Reads the next big-endian T and moves past it. When too few bytes are left it gives nothing
    // and the position stays, so later reads remain within the data.
    template<typename T>
    std::optional<T> number()
    {
        if (m_data.size() - m_pos < qsizetype(sizeof(T)))
            return std::nullopt;
        const T value = qFromBigEndian<T>(m_data.data() + m_pos);
        m_pos += sizeof(T);
        return value;
    }

    std::optional<QString> text()
    {
        const auto length = number<quint32>();
        // Compared as qint64 against what is left, so a length up to 4294967295 neither turns
        // negative nor overflows a sum.
        if (!length || qint64(*length) > m_data.size() - m_pos)
            return std::nullopt;
        const QByteArrayView bytes = m_data.sliced(m_pos, qsizetype(*length));
        m_pos += qsizetype(*length);
        QString decoded = QString::fromUtf8(bytes);
        if (decoded.toUtf8() != bytes) // invalid UTF-8 would not survive the trip
            return std::nullopt;
        // An empty field becomes an empty string that is not null, as forPath() stores it for a
        // mount point.
        return decoded.isNull() ? u""_s : decoded;
    }

    bool atEnd() const { return m_pos == m_data.size(); }

private:
    // A view only: the bytes must outlive the Reader. The strings it returns are copies.
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

// The byte order does not depend on the machine: 2 as quint16 is written as 00 02. Callers name T
// explicitly, because it fixes the width of the field.
template<typename T>
void appendNumber(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian<T>(value, bytes);
    out.append(bytes, sizeof(T));
}

// The prefix counts UTF-8 bytes, not characters: "é" is written as length 2 and two bytes.
void appendText(QByteArray &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    appendNumber<quint32>(out, quint32(bytes.size()));
    out.append(bytes);
}

// Only the kernel's cached attributes: a network file system would otherwise
// be asked, and one that does not answer would hold the caller. A mount point
// that cannot be looked at counts as a folder.
bool isFolderMountPoint(const QString &mountPoint)
{
    struct statx stx{};
    if (::statx(AT_FDCWD, encode(mountPoint).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                STATX_TYPE, &stx) != 0
        || !(stx.stx_mask & STATX_TYPE))
        return true;
    return S_ISDIR(stx.stx_mode);
}

} // namespace

// VolumeTable

VolumeTable::VolumeTable(QList<Volume> volumes, const QStringList &otherMountPoints)
    : m_volumes(std::move(volumes))
{
    // Kept as native bytes so that AliasSearch can look up directory paths without decoding them.
    // These are inserted as given, whereas isMountPoint() looks for a cleaned path, so a volume's
    // mount point has to be in cleaned form already.
    for (const Volume &volume : std::as_const(m_volumes))
        m_mountPoints.insert(encode(volume.mountPoint));
    for (const QString &mountPoint : otherMountPoints)
        m_mountPoints.insert(encode(QDir::cleanPath(mountPoint)));
}

QStringList VolumeTable::mountPoints() const
{
    QStringList list;
    for (const QByteArray &mountPoint : m_mountPoints)
        list.append(QFile::decodeName(mountPoint));
    // The set has no order of its own; sorting makes the result repeatable.
    list.sort();
    return list;
}

bool VolumeTable::isMountPoint(const QString &absolutePath) const
{
    return m_mountPoints.contains(encode(QDir::cleanPath(absolutePath)));
}

VolumeTable VolumeTable::fromMountInfo(QByteArrayView text, const QString &labelDirectory)
{
    QList<Volume> volumes;
    QStringList mountPoints;
    QSet<QString> seen;
    for (const QByteArray &line : text.toByteArray().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // A varying number of optional fields stands before the "-", so it is searched for from
        // index 6. In "25 1 8:1 / / rw - ext4 /dev/sda1 rw" it is at 6, the mount point at 4 and
        // the source at 6 + 2 = 8. Lines too short for this are skipped, as is the empty one after
        // the last newline.
        const qsizetype separator = fields.indexOf("-", 6);
        if (fields.size() < 10 || separator < 6 || separator + 2 >= fields.size())
            continue;
        const QString mountPoint = decodeMountField(fields[4]);
        if (!mountPoint.startsWith(u'/'))
            continue;
        const QString clean = QDir::cleanPath(mountPoint);
        // A place mounted over again has several lines; the first decides, so a mount point gives
        // at most one volume.
        if (seen.contains(clean))
            continue;
        seen.insert(clean);
        // Added before the folder test, so a mounted single file still counts as a mount point
        // although it becomes no volume.
        mountPoints.append(clean);
        if (!isFolderMountPoint(clean))
            continue; // a single file bound over another
        // Apart from the root, a volume is named after the last component: "/media/disk" becomes
        // "disk". Two mount points can thus share a name; volumeNamed() then settles on the
        // earlier one.
        const QString name = clean == "/"_L1
            ? rootVolumeName(decodeMountField(fields[separator + 2]), fields[2], labelDirectory)
            : clean.section(u'/', -1);
        volumes.append({name, clean});
    }
    return VolumeTable(std::move(volumes), mountPoints);
}

VolumeTable VolumeTable::system()
{
    // One watcher for the process, built on first use. Callers get a table by value, which stays
    // the same for them while mounts change.
    static MountTableWatcher watcher;
    return watcher.volumes();
}

// MountTableWatcher

MountTableWatcher::MountTableWatcher(const QString &path, const QString &labelDirectory)
    : m_path(encode(path))
    , m_labelDirectory(labelDirectory)
{
}

MountTableWatcher::~MountTableWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The first call opens and parses the table. Later ones poll the same descriptor without waiting
// and give the cached table unless a change was signalled. The lock covers descriptor and table
// together.
VolumeTable MountTableWatcher::volumes()
{
    const std::lock_guard lock(m_mutex);
    if (m_fd < 0) {
        m_fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        // m_fd stays negative, so the next call tries again.
        if (m_fd < 0)
            return {};
    } else {
        // The kernel raises POLLPRI (with POLLERR) once after each change of
        // the mount table; nothing else tells the table is stale.
        pollfd watch{m_fd, POLLPRI, 0};
        // A timeout of 0 returns at once. A failed poll also keeps the cached table.
        if (::poll(&watch, 1, 0) <= 0 || !(watch.revents & (POLLPRI | POLLERR)))
            return m_table;
    }
    // A changing table may be read torn; the next change is signalled again.
    QByteArray text;
    char buffer[16 * 1024];
    ssize_t n = 0;
    // The descriptor is rewound rather than reopened, since the signal for the next change belongs
    // to this open file.
    if (::lseek(m_fd, 0, SEEK_SET) == 0) {
        // Ends with n at 0 at the end of the file, or below 0 on an error other than an
        // interrupted read.
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0)
                text.append(buffer, n);
        }
    }
    // After a read error the part already read is not parsed: a table with lines missing would
    // assign paths to the wrong volumes.
    if (n != 0) {
        ::close(m_fd); // opened afresh on the next call
        m_fd = -1;
        m_table = VolumeTable();
        return m_table;
    }
    m_table = VolumeTable::fromMountInfo(text, m_labelDirectory);
    return m_table;
}

// The first volume with the name wins. volumeForPath() relies on this to skip a volume whose name
// leads elsewhere.
std::optional<VolumeTable::Volume> VolumeTable::volumeNamed(const QString &name) const
{
    for (const Volume &volume : m_volumes) {
        if (volume.name == name)
            return volume;
    }
    return std::nullopt;
}

std::optional<VolumeTable::Volume> VolumeTable::volumeForPath(const QString &absolutePath) const
{
    const QString path = QDir::cleanPath(absolutePath);
    if (!path.startsWith(u'/'))
        return std::nullopt;
    std::optional<Volume> best;
    for (const Volume &volume : m_volumes) {
        const QString &mount = volume.mountPoint;
        // The added "/" keeps "/media/disk2" out of "/media/disk". The root is a case of its own,
        // because "//" would match nothing.
        const bool holds = mount == "/"_L1 || path == mount || path.startsWith(mount + u'/');
        // Only a longer mount point replaces the best one so far, so the innermost volume is found
        // whatever the order of the table.
        if (!holds || (best && best->mountPoint.size() >= mount.size()))
            continue;
        // A later mount point with a taken name is written from its parent volume.
        if (volumeNamed(volume.name)->mountPoint != mount)
            continue;
        best = volume;
    }
    return best;
}

// AliasRecord

std::optional<AliasRecord> AliasRecord::forPath(const QString &path, const VolumeTable &volumes)
{
    if (path.isEmpty())
        return std::nullopt;
    // Links are resolved before the volume is chosen, as they may lead to another one. The record
    // of a link therefore describes its target, and a missing item gives no record.
    const auto resolved = resolvePhysical(absolute(path));
    if (!resolved)
        return std::nullopt;
    const auto st = entryStat(*resolved);
    const auto volume = volumes.volumeForPath(*resolved);
    if (!st || !volume)
        return std::nullopt;
    AliasRecord record;
    record.volumeName = volume->name;
    record.device = st->device;
    record.inode = st->inode;
    // With mount point "/media/disk" (11 characters), "/media/disk/a/b" is cut from index 12,
    // giving "a/b". The root's own slash is the separator, so there the cut is at 1.
    if (*resolved != volume->mountPoint)
        record.relativePath = resolved->mid(volume->mountPoint == "/"_L1 ? 1 : volume->mountPoint.size() + 1);
    else
        record.relativePath = u""_s;
    record.size = st->size;
    record.modificationTimeNs = st->modificationTimeNs;
    record.birthTimeNs = st->birthTimeNs;
    return record;
}

// Field order and widths must match fromData(). The birth time field is present even when unknown,
// as 0 with its flag clear, so a record takes 56 bytes plus the two texts.
QByteArray AliasRecord::data() const
{
    QByteArray out(recordMagic, 4);
    appendNumber<quint16>(out, recordVersion);
    appendNumber<quint16>(out, birthTimeNs ? flagBirthTime : 0);
    appendText(out, volumeName);
    appendNumber<quint64>(out, device);
    appendNumber<quint64>(out, inode);
    appendText(out, relativePath);
    appendNumber<qint64>(out, size);
    appendNumber<qint64>(out, modificationTimeNs);
    appendNumber<qint64>(out, birthTimeNs.value_or(0));
    return out;
}

std::optional<AliasRecord> AliasRecord::fromData(QByteArrayView data)
{
    // This must come before sliced(4), which needs at least 4 bytes.
    if (!data.startsWith(QByteArrayView(recordMagic, 4)))
        return std::nullopt;
    Reader reader(data.sliced(4));
    const auto version = reader.number<quint16>();
    const auto flags = reader.number<quint16>();
    // Version 2 allows flags 0 or 1. For version 1 the mask is ~0, so any flag set refuses the
    // record.
    if (!version || (*version != 1 && *version != 2) || !flags || (*flags & ~(*version == 2 ? flagBirthTime : 0)))
        return std::nullopt;
    // One statement per field fixes the reading order. Failures are gathered in a single test
    // below, because a failed read gives nothing and cannot run past the end.
    const auto volumeName = reader.text();
    const auto device = reader.number<quint64>();
    const auto inode = reader.number<quint64>();
    const auto relativePath = reader.text();
    const auto size = reader.number<qint64>();
    const auto modified = reader.number<qint64>();
    // Version 1 ends before this field; the 0 lets it pass the common test.
    const auto born = *version == 2 ? reader.number<qint64>() : std::optional<qint64>(0);
    // atEnd() refuses bytes left over after the last field.
    if (!volumeName || !device || !inode || !relativePath || !size || !modified || !born || !reader.atEnd())
        return std::nullopt;
    if (volumeName->isEmpty() || volumeName->contains(QChar(0)) || !isValidRelativePath(*relativePath))
        return std::nullopt;
    const bool hasBirthTime = *flags & flagBirthTime;
    if (!hasBirthTime && *born != 0) // one form per record, so that data() gives the bytes back
        return std::nullopt;
    return AliasRecord{*volumeName, *device, *inode, *relativePath, *size, *modified,
                       hasBirthTime ? std::optional<qint64>(*born) : std::nullopt};
}

// The search of step 3 of resolve(): breadth first below a folder, on one
// device, within a budget of directory entries shared by all the folders
// searched for one record.
class AliasSearch
{
public:
    AliasSearch(const VolumeTable &volumes, quint64 volumeDevice, quint64 inode, qsizetype budget,
                const std::function<bool(const QString &)> &isRecorded)
        : m_volumes(volumes)
        , m_device(volumeDevice)
        , m_inode(inode)
        , m_budget(budget)
        , m_isRecorded(isRecorded)
    {
    }

    // The budget lasts for the whole object, not for one call of below(), so resolve() can stop
    // climbing once it is used up.
    bool exhausted() const { return m_budget <= 0; }

    // Below folder (physical, on the device), leaving out the folder whose
    // inode is skip: it was searched before.
    std::optional<QString> below(const QString &folder, quint64 skip)
    {
        std::deque<QByteArray> pending{encode(folder)};
        while (!pending.empty() && !exhausted()) {
            // Taken from the front while subfolders are added at the back, so items near the
            // starting folder are found before deep ones.
            const QByteArray dirPath = pending.front();
            pending.pop_front();
            // O_DIRECTORY fails before any driver is asked to open something
            // that is no folder; O_NOFOLLOW keeps a link swapped in from leading away.
            const int fd = ::open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                continue;
            struct stat dirStat{};
            // The device is read from the opened descriptor, so it belongs to the folder about to
            // be listed. fdopendir() takes the descriptor over and closedir() closes it; the
            // branch below closes it itself when there is no DIR.
            DIR *dir = ::fstat(fd, &dirStat) == 0 && quint64(dirStat.st_dev) == m_device ? ::fdopendir(fd) : nullptr;
            if (!dir) {
                ::close(fd);
                continue;
            }
            const QByteArray prefix = dirPath.endsWith('/') ? dirPath : dirPath + '/';
            std::optional<QString> found;
            while (const dirent *entry = ::readdir(dir)) {
                const std::string_view name(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                // A budget of N lets exactly N entries be examined: with 1, the first brings it to
                // 0 and the second to -1, which ends the listing and the search.
                if (--m_budget < 0)
                    break;
                const bool isDir = entry->d_type == DT_DIR;
                const bool unknown = entry->d_type == DT_UNKNOWN;
                // Drops most files without a further system call: what remains has the wanted
                // inode number, is a folder or has an unknown type.
                if (quint64(entry->d_ino) != m_inode && !isDir && !unknown)
                    continue;
                const QByteArray path = prefix + QByteArrayView(name.data(), qsizetype(name.size()));
                // A mount point is another file system, maybe one that does
                // not answer: never looked at.
                if (m_volumes.m_mountPoints.contains(path))
                    continue;
                // The number from the listing is only a first sieve; m_isRecorded looks at the
                // entry itself for device and birth time, or name and size. A folder that fails
                // there is still searched below.
                if (quint64(entry->d_ino) == m_inode && m_isRecorded(QFile::decodeName(path))) {
                    found = QFile::decodeName(path);
                    break;
                }
                // A skip of 0 means that nothing was searched before.
                if (quint64(entry->d_ino) == skip)
                    continue;
                if (isDir) {
                    pending.push_back(path);
                } else if (unknown) {
                    // Some file systems leave the type out of the listing, so it is asked for
                    // here. Links are not followed, which keeps the search from leaving the folder
                    // or running in circles.
                    struct stat st{};
                    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0
                        && S_ISDIR(st.st_mode) && quint64(st.st_ino) != skip)
                        pending.push_back(path);
                }
            }
            ::closedir(dir);
            if (found)
                return found;
        }
        return std::nullopt;
    }

private:
    const VolumeTable &m_volumes;
    quint64 m_device;
    quint64 m_inode;
    qsizetype m_budget;
    // Held by reference like the table: both must outlive the search.
    const std::function<bool(const QString &)> &m_isRecorded;
};

std::optional<QString> AliasRecord::resolve(const VolumeTable &volumes, qsizetype searchLimit) const
{
    // Repeated here although fromData() checks it too, because a record's fields can also be
    // filled in without going through fromData().
    if (!isValidRelativePath(relativePath))
        return std::nullopt;
    const auto volume = volumes.volumeNamed(volumeName);
    if (!volume)
        return std::nullopt; // never mount
    const auto mountStat = statOf(volume->mountPoint, true);
    if (!mountStat)
        return std::nullopt;
    const quint64 volumeDevice = quint64(mountStat->st_dev);
    // A device number can change between mounts, so the volume's present number counts as well as
    // the recorded one.
    const auto onVolume = [&](const EntryStat &st) { return st.device == device || st.device == volumeDevice; };
    const QString name = relativePath.section(u'/', -1);

    // The recorded item: the inode, and the birth time where both sides know
    // it, else the name or the size.
    const auto isRecordedEntry = [&](const QString &path, const EntryStat &st) {
        // The inode number alone is not enough: it can be given to a new file once the old one is
        // deleted. Birth times decide when both are known; otherwise a matching name or size is
        // asked for as well.
        if (st.inode != inode || !onVolume(st))
            return false;
        if (birthTimeNs && st.birthTimeNs)
            return *birthTimeNs == *st.birthTimeNs;
        return path.section(u'/', -1) == name || st.size == size;
    };
    // A named std::function, since AliasSearch keeps a reference to it; a lambda passed straight
    // in would leave that reference on a destroyed temporary.
    const std::function<bool(const QString &)> isRecorded = [&](const QString &path) {
        const auto st = entryStat(path);
        return st && isRecordedEntry(path, *st);
    };

    // The mount point itself cannot have moved within its volume, so there is no search.
    if (relativePath.isEmpty())
        return isRecorded(volume->mountPoint) ? std::optional<QString>(volume->mountPoint) : std::nullopt;

    // 1. The recorded path.
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    const QString folderPath = slash < 0 ? QString() : relativePath.left(slash);
    // Just the folder is resolved, not the item's name, so a link now standing at the recorded
    // place is examined itself and not followed.
    if (const auto folder = resolvePhysical(joinPath(volume->mountPoint, folderPath))) {
        const QString recorded = joinPath(*folder, name);
        if (const auto st = entryStat(recorded)) {
            // Many programs save by writing a new file and renaming it over the old, which changes
            // the inode. With a recorded time of 100, a file or folder found here with time 100 or
            // 120 is accepted; one with 90 needs to be the recorded inode.
            const bool newerSave = onVolume(*st) && (S_ISREG(st->mode) || S_ISDIR(st->mode))
                && st->modificationTimeNs >= modificationTimeNs;
            if (newerSave || isRecordedEntry(recorded, *st))
                return recorded;
        }
    }

    // 2 and 3. The inode below the recorded folder, then below each parent.
    AliasSearch search(volumes, volumeDevice, inode, searchLimit, isRecorded);
    const QStringList components = folderPath.isEmpty() ? QStringList() : folderPath.split(u'/');
    std::optional<quint64> searched;
    // For "a/b/c.txt" the depths 2, 1, 0 search "a/b", "a" and the mount point. A folder that has
    // gone is passed over and its parent tried.
    for (qsizetype depth = components.size(); depth >= 0 && !search.exhausted(); --depth) {
        const auto folder = resolvePhysical(joinPath(volume->mountPoint, components.first(depth).join(u'/')));
        if (!folder)
            continue;
        const auto st = entryStat(*folder);
        // A link may now lead a folder to another device, or to the one just searched; neither is
        // searched.
        if (!st || !S_ISDIR(st->mode) || st->device != volumeDevice || (searched && *searched == st->inode))
            continue;
        if (auto found = search.below(*folder, searched.value_or(0)))
            return found;
        // Set just for folders really searched, so the next round leaves out that subtree and
        // nothing else.
        searched = st->inode;
    }
    return std::nullopt;
}

bool AliasRecord::writeAliasFile(const QString &aliasFilePath) const
{
    if (aliasFilePath.isEmpty())
        return false;
    // QSaveFile writes where a symbolic link at the path leads: check that place.
    const QString path = absolute(aliasFilePath);
    if (existsEntry(path)) {
        const auto target = resolvePhysical(path);
        // A dangling link exists but resolves to nothing, so it is refused like a folder or a
        // device. A path with no entry yet skips this check.
        const auto st = target ? statOf(*target, false) : std::nullopt;
        if (!st || !S_ISREG(st->st_mode))
            return false;
    }
    // QSaveFile collects the data in a temporary file, so a return before the commit leaves an
    // existing alias file as it was.
    QSaveFile file(aliasFilePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(aliasFileMagic, 8);
    file.write(data());
    return SaveFile::commit(file);
}

std::optional<AliasRecord> AliasRecord::readAliasFile(const QString &aliasFilePath)
{
    if (aliasFilePath.isEmpty())
        return std::nullopt;
    // Links on the way to the file count against the same limit as the
    // record's own; the kernel alone would follow up to 40.
    const auto physical = resolvePhysical(absolute(aliasFilePath));
    if (!physical)
        return std::nullopt;
    // An O_PATH descriptor opens nothing: its type is known before a real
    // open, which for a device could rewind a tape or hang up a line.
    const QByteArray native = encode(*physical);
    const int pathFd = ::open(native.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (pathFd < 0)
        return std::nullopt;
    struct stat st{};
    // The size is limited before it sets the size of the buffer below.
    if (::fstat(pathFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxAliasFileSize) {
        ::close(pathFd);
        return std::nullopt;
    }
    // The same file opened for reading through its descriptor, so it cannot
    // have been swapped in between; without /proc, by path and checked after.
    int fd = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(pathFd)).constData(),
                    O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // ENOENT is the one error that leads to the second way; a refused permission, for example,
    // ends the reading.
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        struct stat opened{};
        // Device and inode together identify a file, so a different file at the path is closed and
        // not read.
        if (fd >= 0 && (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
            ::close(fd);
            fd = -1;
        }
    }
    ::close(pathFd);
    if (fd < 0)
        return std::nullopt;
    QByteArray content(qsizetype(st.st_size) + 1, Qt::Uninitialized); // one more to notice a file that grew
    qsizetype total = 0;
    // read() may deliver less than asked, so it is repeated until the end or a full buffer. An
    // error ends the loop as well; a record cut short then fails in fromData(), which needs all
    // its fields.
    while (total < content.size()) {
        const ssize_t n = ::read(fd, content.data() + total, size_t(content.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    content.truncate(total);
    if (content.size() > maxAliasFileSize || !content.startsWith(QByteArrayView(aliasFileMagic, 8)))
        return std::nullopt;
    return fromData(QByteArrayView(content).sliced(8));
}

// The string operations

QString pathPOSIX(const QString &receiver)
{
    // Tested here as well as in the other overload, so that a path without a colon does not touch
    // the mount table.
    if (receiver.isEmpty() || !receiver.contains(u':'))
        return receiver;
    return pathPOSIX(receiver, VolumeTable::system());
}

// With "Disk" mounted at "/media/Disk", "Disk:a/b:c:" gives "/media/Disk/a:b/c". Text without a
// colon comes back unchanged; an unknown volume or a refused component gives a null string. The
// result need not exist.
QString pathPOSIX(const QString &receiver, const VolumeTable &volumes)
{
    if (receiver.isEmpty() || !receiver.contains(u':'))
        return receiver;
    QList<QStringView> parts = QStringView(receiver).split(u':');
    const QString volumeName = posixName(parts.takeFirst());
    if (volumeName.isEmpty())
        return {};
    // One trailing colon is dropped, so "Disk:" is the mount point. "Disk::" still has an empty
    // part afterwards and is refused.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast(); // a folder's trailing ":"
    QStringList components;
    for (const QStringView part : parts) {
        // "::" steps to the parent folder in this style; refusing it, "." and
        // ".." keeps every result inside the volume.
        if (part.isEmpty() || part == "."_L1 || part == ".."_L1)
            return {};
        components.append(posixName(part));
    }
    const auto volume = volumes.volumeNamed(volumeName);
    if (!volume)
        return {};
    if (components.isEmpty())
        return volume->mountPoint;
    return joinPath(volume->mountPoint, components.join(u'/'));
}

QString pathHFS(const QString &receiver)
{
    if (receiver.isEmpty() || receiver.contains(u':'))
        return receiver;
    return pathHFS(receiver, VolumeTable::system());
}

QString pathHFS(const QString &receiver, const VolumeTable &volumes)
{
    if (receiver.isEmpty() || receiver.contains(u':'))
        return receiver;
    // Goes through a record, so the item must exist, and the text names its physical place, not
    // the links in the receiver.
    const auto record = alias(receiver, volumes);
    if (!record)
        return {};
    QString text = volumeStylePath(*record);
    // Keeps the sign of a folder. For a mount point the text ends in ":" already. A trailing slash
    // after a plain file gave no record above.
    if (receiver.endsWith(u'/') && !text.endsWith(u':'))
        text += u':';
    return text;
}

std::optional<AliasRecord> alias(const QString &receiver)
{
    return alias(receiver, VolumeTable::system());
}

std::optional<AliasRecord> alias(const QString &receiver, const VolumeTable &volumes)
{
    // Takes both styles, since slash paths pass through unchanged. An unknown volume gives a null
    // path and so no record.
    const QString path = pathPOSIX(receiver, volumes);
    if (path.isEmpty())
        return std::nullopt;
    return AliasRecord::forPath(path, volumes);
}

std::optional<QByteArray> aliasData(const QString &receiver)
{
    return aliasData(receiver, VolumeTable::system());
}

std::optional<QByteArray> aliasData(const QString &receiver, const VolumeTable &volumes)
{
    const auto record = alias(receiver, volumes);
    if (!record)
        return std::nullopt;
    return record->data();
}

QString resolveSymlinkPath(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    const QString path = absolute(receiver);
    // When the walk fails, for a dangling link or a missing folder, the answer is the absolute
    // path with its links left in, not an empty string.
    return resolvePhysical(path).value_or(withoutTrailingSlashes(path));
}

QString resolveAliasPath(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    return resolveAliasPath(receiver, VolumeTable::system());
}

QString resolveAliasPath(const QString &receiver, const VolumeTable &volumes)
{
    const auto record = AliasRecord::readAliasFile(receiver);
    if (!record)
        return receiver;
    // Not finding the item gives the receiver back, the same as for a file that is no alias.
    // resolveAliasOrSymlinkPath() tells the two apart by giving a null string when the item is not
    // found.
    return record->resolve(volumes).value_or(receiver);
}

QString resolveAliasOrSymlinkPath(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    return resolveAliasOrSymlinkPath(receiver, VolumeTable::system());
}

QString resolveAliasOrSymlinkPath(const QString &receiver, const VolumeTable &volumes)
{
    if (receiver.isEmpty())
        return receiver;
    // A link is handled first, so a link to an alias file gives the alias file's own path, not the
    // item it stands for.
    if (const auto st = statOf(receiver, false); st && S_ISLNK(st->st_mode))
        return resolveSymlinkPath(receiver);
    const auto record = AliasRecord::readAliasFile(receiver);
    if (!record)
        return receiver;
    return record->resolve(volumes).value_or(QString());
}

QString uniquePath(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    return uniquePath(receiver, VolumeTable::system());
}

QString uniquePath(const QString &receiver, const VolumeTable &volumes)
{
    // A colon path on an unknown volume becomes null here, does not exist and is returned as null.
    const QString path = pathPOSIX(receiver, volumes);
    // A dangling link counts as taken: creating the file with O_EXCL would fail there.
    if (!existsEntry(path))
        return path;
    const QString trimmed = withoutTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    const qsizetype dot = trimmed.lastIndexOf(u'.');
    // The dot must follow at least one character of the name and not end it: "/a/.profile" and
    // "/a/name." have no extension, and a dot in a folder's name is ignored.
    const bool hasExtension = dot > slash + 1 && dot < trimmed.size() - 1;
    const QString stem = hasExtension ? trimmed.left(dot) : trimmed;
    const QString extension = hasExtension ? trimmed.mid(dot) : QString();
    for (qint64 n = 1;; ++n) {
        // A taken "/a/b.txt" leads to "/a/b 1.txt", then "/a/b 2.txt"; "/a/x.tar.gz" becomes
        // "/a/x.tar 1.gz". The name is free at the moment of the lookup; nothing is created here.
        const QString candidate = stem + u' ' + QString::number(n) + extension;
        if (!existsEntry(candidate))
            return candidate;
    }
}

} // namespace KVE_NSStringAdditions
