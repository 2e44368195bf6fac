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
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace KVE_NSStringAdditions {

namespace {

constexpr int maxLinks = 32;
constexpr qsizetype maxAliasFileSize = 64 * 1024;
constexpr char recordMagic[] = "KVAr";
constexpr char aliasFileMagic[] = "KVEALIAS";
constexpr quint16 recordVersion = 1;

QByteArray encode(const QString &path)
{
    return QFile::encodeName(path);
}

std::optional<struct stat> statOf(const QString &path, bool followLinks)
{
    struct stat st{};
    const QByteArray native = encode(path);
    if ((followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0)
        return std::nullopt;
    return st;
}

bool existsEntry(const QString &path)
{
    return !path.isEmpty() && statOf(path, false).has_value();
}

QString absolute(const QString &path)
{
    return path.startsWith(u'/') ? path : QString(QDir::currentPath() + u'/' + path);
}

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
    QStringList pending = absolutePath.split(u'/', Qt::SkipEmptyParts);
    QString resolved; // empty: the root
    bool isFolder = true;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString component = pending.takeFirst();
        if (component == "."_L1)
            continue;
        if (component == ".."_L1) {
            resolved.truncate(std::max<qsizetype>(resolved.lastIndexOf(u'/'), 0));
            continue;
        }
        const QString candidate = resolved + u'/' + component;
        const auto st = statOf(candidate, false);
        if (!st)
            return std::nullopt;
        if (S_ISLNK(st->st_mode)) {
            if (++links > maxLinks)
                return std::nullopt;
            const auto target = readLink(candidate);
            if (!target)
                return std::nullopt;
            pending = target->split(u'/', Qt::SkipEmptyParts) + pending;
            if (target->startsWith(u'/'))
                resolved.clear();
            continue;
        }
        isFolder = S_ISDIR(st->st_mode);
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
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool isValidRelativePath(const QString &relative)
{
    if (relative.isEmpty())
        return true;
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
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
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
        if (i + 3 < name.size() && name[i] == '\\' && name[i + 1] == 'x' && hex(i + 2) && hex(i + 3)) {
            out.append(char(name.mid(i + 2, 2).toInt(nullptr, 16)));
            i += 3;
        } else {
            out.append(name[i]);
        }
    }
    return QString::fromUtf8(out);
}

QString rootVolumeName(const QString &source, const QByteArray &majorMinor, const QString &labelDirectory)
{
    const QList<QByteArray> numbers = majorMinor.split(':');
    // A plain flag rather than std::optional<dev_t>: g++ 12 warns (maybe-uninitialized) on the latter at -O2.
    const bool hasDevice = numbers.size() == 2;
    const dev_t device = hasDevice ? makedev(numbers[0].toUInt(), numbers[1].toUInt()) : dev_t(0);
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

QString volumeStyleName(const QString &posixName)
{
    return QString(posixName).replace(u':', u'/');
}

QString posixName(QStringView volumeStyleName)
{
    return volumeStyleName.toString().replace(u'/', u':');
}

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
        if (!length || qint64(*length) > m_data.size() - m_pos)
            return std::nullopt;
        const QByteArrayView bytes = m_data.sliced(m_pos, qsizetype(*length));
        m_pos += qsizetype(*length);
        QString decoded = QString::fromUtf8(bytes);
        if (decoded.toUtf8() != bytes) // invalid UTF-8 would not survive the trip
            return std::nullopt;
        return decoded.isNull() ? u""_s : decoded;
    }

    bool atEnd() const { return m_pos == m_data.size(); }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

template<typename T>
void appendNumber(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian<T>(value, bytes);
    out.append(bytes, sizeof(T));
}

void appendText(QByteArray &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    appendNumber<quint32>(out, quint32(bytes.size()));
    out.append(bytes);
}

} // namespace

// VolumeTable

VolumeTable::VolumeTable(QList<Volume> volumes)
    : m_volumes(std::move(volumes))
{
}

VolumeTable VolumeTable::fromMountInfo(QByteArrayView text, const QString &labelDirectory)
{
    QList<Volume> volumes;
    for (const QByteArray &line : text.toByteArray().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-", 6);
        if (fields.size() < 10 || separator < 6 || separator + 2 >= fields.size())
            continue;
        const QString mountPoint = decodeMountField(fields[4]);
        if (!mountPoint.startsWith(u'/'))
            continue;
        const QString clean = QDir::cleanPath(mountPoint);
        if (const auto st = statOf(clean, false); st && !S_ISDIR(st->st_mode))
            continue; // a single file bound over another
        if (std::any_of(volumes.cbegin(), volumes.cend(), [&](const Volume &v) { return v.mountPoint == clean; }))
            continue;
        const QString name = clean == "/"_L1
            ? rootVolumeName(decodeMountField(fields[separator + 2]), fields[2], labelDirectory)
            : clean.section(u'/', -1);
        volumes.append({name, clean});
    }
    return VolumeTable(std::move(volumes));
}

VolumeTable VolumeTable::system()
{
    QFile file(u"/proc/self/mountinfo"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromMountInfo(file.readAll());
}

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
        const bool holds = mount == "/"_L1 || path == mount || path.startsWith(mount + u'/');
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
    const auto resolved = resolvePhysical(absolute(path));
    if (!resolved)
        return std::nullopt;
    const auto st = statOf(*resolved, false);
    const auto volume = volumes.volumeForPath(*resolved);
    if (!st || !volume)
        return std::nullopt;
    AliasRecord record;
    record.volumeName = volume->name;
    record.device = quint64(st->st_dev);
    record.inode = quint64(st->st_ino);
    if (*resolved != volume->mountPoint)
        record.relativePath = resolved->mid(volume->mountPoint == "/"_L1 ? 1 : volume->mountPoint.size() + 1);
    else
        record.relativePath = u""_s;
    record.size = qint64(st->st_size);
    // Times past 2262 do not fit in nanoseconds: kept at the limit.
    qint64 ns = 0;
    if (__builtin_mul_overflow(qint64(st->st_mtim.tv_sec), qint64(1'000'000'000), &ns)
        || __builtin_add_overflow(ns, qint64(st->st_mtim.tv_nsec), &ns))
        ns = st->st_mtim.tv_sec < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    record.modificationTimeNs = ns;
    return record;
}

QByteArray AliasRecord::data() const
{
    QByteArray out(recordMagic, 4);
    appendNumber<quint16>(out, recordVersion);
    appendNumber<quint16>(out, 0);
    appendText(out, volumeName);
    appendNumber<quint64>(out, device);
    appendNumber<quint64>(out, inode);
    appendText(out, relativePath);
    appendNumber<qint64>(out, size);
    appendNumber<qint64>(out, modificationTimeNs);
    return out;
}

std::optional<AliasRecord> AliasRecord::fromData(QByteArrayView data)
{
    if (!data.startsWith(QByteArrayView(recordMagic, 4)))
        return std::nullopt;
    Reader reader(data.sliced(4));
    const auto version = reader.number<quint16>();
    const auto reserved = reader.number<quint16>();
    if (version != recordVersion || !reserved)
        return std::nullopt;
    AliasRecord record;
    const auto volumeName = reader.text();
    const auto device = reader.number<quint64>();
    const auto inode = reader.number<quint64>();
    const auto relativePath = reader.text();
    const auto size = reader.number<qint64>();
    const auto modified = reader.number<qint64>();
    if (!volumeName || !device || !inode || !relativePath || !size || !modified || !reader.atEnd())
        return std::nullopt;
    if (volumeName->isEmpty() || volumeName->contains(QChar(0)) || !isValidRelativePath(*relativePath))
        return std::nullopt;
    return AliasRecord{*volumeName, *device, *inode, *relativePath, *size, *modified};
}

std::optional<QString> AliasRecord::resolve(const VolumeTable &volumes) const
{
    if (!isValidRelativePath(relativePath))
        return std::nullopt;
    const auto volume = volumes.volumeNamed(volumeName);
    if (!volume)
        return std::nullopt; // never mount
    const auto mountStat = statOf(volume->mountPoint, true);
    if (!mountStat)
        return std::nullopt;
    const auto isItem = [&](const QString &path) {
        const auto st = statOf(path, false);
        return st && quint64(st->st_ino) == inode
            && (quint64(st->st_dev) == device || st->st_dev == mountStat->st_dev);
    };
    if (relativePath.isEmpty())
        return isItem(volume->mountPoint) ? std::optional<QString>(volume->mountPoint) : std::nullopt;

    const qsizetype slash = relativePath.lastIndexOf(u'/');
    const QString name = relativePath.mid(slash + 1);
    const auto folder = resolvePhysical(joinPath(volume->mountPoint, slash < 0 ? QString() : relativePath.left(slash)));
    if (!folder)
        return std::nullopt;
    if (const QString recorded = joinPath(*folder, name); isItem(recorded))
        return recorded;

    // Moved or renamed within its folder: look for the inode there.
    DIR *dir = ::opendir(encode(*folder).constData());
    if (!dir)
        return std::nullopt;
    std::optional<QString> found;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (entryName == "." || entryName == "..")
            continue;
        const QString candidate = joinPath(*folder, QFile::decodeName(entryName));
        if (isItem(candidate)) {
            found = candidate;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool AliasRecord::writeAliasFile(const QString &aliasFilePath) const
{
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
    // Non-blocking, so that a FIFO placed at the path cannot hang the caller.
    const int fd = ::open(encode(*physical).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    QByteArray content;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxAliasFileSize) {
        content.resize(qsizetype(st.st_size) + 1); // one more to notice a file that grew
        qsizetype total = 0;
        while (total < content.size()) {
            const ssize_t n = ::read(fd, content.data() + total, size_t(content.size() - total));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            total += n;
        }
        content.truncate(total);
    }
    ::close(fd);
    if (content.size() > maxAliasFileSize || !content.startsWith(QByteArrayView(aliasFileMagic, 8)))
        return std::nullopt;
    return fromData(QByteArrayView(content).sliced(8));
}

// The string operations

QString pathPOSIX(const QString &receiver)
{
    if (receiver.isEmpty() || !receiver.contains(u':'))
        return receiver;
    return pathPOSIX(receiver, VolumeTable::system());
}

QString pathPOSIX(const QString &receiver, const VolumeTable &volumes)
{
    if (receiver.isEmpty() || !receiver.contains(u':'))
        return receiver;
    QList<QStringView> parts = QStringView(receiver).split(u':');
    const QString volumeName = posixName(parts.takeFirst());
    if (volumeName.isEmpty())
        return {};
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
    const auto record = alias(receiver, volumes);
    if (!record)
        return {};
    QString text = volumeStylePath(*record);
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
    const QString path = pathPOSIX(receiver, volumes);
    // A dangling link counts as taken: creating the file with O_EXCL would fail there.
    if (!existsEntry(path))
        return path;
    const QString trimmed = withoutTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    const qsizetype dot = trimmed.lastIndexOf(u'.');
    const bool hasExtension = dot > slash + 1 && dot < trimmed.size() - 1;
    const QString stem = hasExtension ? trimmed.left(dot) : trimmed;
    const QString extension = hasExtension ? trimmed.mid(dot) : QString();
    for (qint64 n = 1;; ++n) {
        const QString candidate = stem + u' ' + QString::number(n) + extension;
        if (!existsEntry(candidate))
            return candidate;
    }
}

} // namespace KVE_NSStringAdditions
