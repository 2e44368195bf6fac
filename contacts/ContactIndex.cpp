// SPDX-License-Identifier: MIT
#include "ContactIndex.h"

#include "ContactNumbers.h"
#include "SystemLog.h"
#include "VCardReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Finds the vCard files of the given folders, reads them in batches and turns their cards into one
// sorted, searchable index. ContactIndex::build() drives a ContactIndexBuilder: the constructor
// notes the previous index, addSources() goes through the folders and fills in files, contacts and
// keys, and finish(), called once and last, adds the keys carried over and sorts. File names and
// contact names are spans of one shared string pool. A contact is known by its position in reading
// order, which also decides who names a shared number. Lookups search the sorted vectors with the
// key keyFor() makes.
bool isVCardFile(const char *name)
{
    const std::string_view text(name);
    const auto endsWith = [&](std::string_view suffix) {
        // A name that is nothing but the suffix does not count; the check also keeps substr()
        // below from starting outside the text.
        if (text.size() <= suffix.size())
            return false;
        const std::string_view end = text.substr(text.size() - suffix.size());
        // Only the name's ASCII letters are lowered, so a suffix has to be given in lower case:
        // "Ann.VCF" ends with ".vcf" in every locale.
        return std::equal(end.begin(), end.end(), suffix.begin(),
            [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
    };
    return endsWith(".vcf") || endsWith(".vcard");
}

// A file descriptor, closed with its holder.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice, the second time perhaps after the number was
    // given to another file.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

// A file as listFolder() found it: its path decoded, for sorting, lookup and messages, and the
// bytes the file system gave, for the system calls, since decoding cannot be undone for every
// name.
struct Listed
{
    QString relative;
    QByteArray native;
};

// The vCard files of the folder open as folderFd (prefix: a subfolder of it,
// ending in "/") and, when descend, those of its subfolders, whose names go
// to subfolders. Types come from the listing; only links are looked up.
void listFolder(
    int folderFd, const QByteArray &prefix, bool descend, std::vector<Listed> &files, QList<QByteArray> *subfolders)
{
    // fdopendir() takes the descriptor over: it gets one of its own.
    const int fd = prefix.isEmpty() ? ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)
                                    : ::openat(folderFd, prefix.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Once this succeeds the stream owns fd and closedir() closes it; only after a failure does fd
    // have to be closed here.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    QList<QByteArray> below;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        unsigned char type = entry->d_type;
        // Some file systems report no type, and a link's type says nothing of its target.
        // fstatat() with no flags follows links, so a linked file or folder counts as what it
        // points to; a dangling link fails and is passed over.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat status
            {
            };
            if (::fstatat(::dirfd(dir), entry->d_name, &status, 0) != 0)
                continue;
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            if (descend)
                below << QByteArray(entry->d_name);
        } else if (type == DT_REG && isVCardFile(entry->d_name)) {
            QByteArray native = prefix + entry->d_name;
            files.push_back({ QFile::decodeName(native), std::move(native) });
        }
    }
    ::closedir(dir);
    // Subfolders are entered only after closedir(), so a single directory stream is open at a
    // time.
    for (const QByteArray &name : std::as_const(below)) {
        if (subfolders)
            *subfolders << name;
        // With descend false the recursion ends one level down. The prefix makes names such as
        // "work/ann.vcf", which stay relative to folderFd and can be opened from it.
        listFolder(folderFd, name + '/', false, files, nullptr);
    }
}

enum class ReadOutcome { Read, TooLarge, Failed };

// The file name (relative to the folder open as folderFd) into buffer from
// offset on (its length to length), and the file's status as it was read; a
// file larger than VCardReader::maxFileSize is not read. errno says why it
// failed.
ReadOutcome readFile(
    int folderFd, const QByteArray &name, std::vector<char> &buffer, size_t offset, size_t &length, struct stat &status)
{
    const Descriptor fd(::openat(folderFd, name.constData(), O_RDONLY | O_CLOEXEC));
    // The status is taken before the content: when a write during the read moves the file's times
    // on, the stamp kept is the older one and the next build reads the file again.
    if (!fd.isOpen() || ::fstat(fd.get(), &status) != 0)
        return ReadOutcome::Failed;
    constexpr size_t limit = size_t(VCardReader::maxFileSize);
    if (size_t(status.st_size) > limit)
        return ReadOutcome::TooLarge;
    // A byte more than the size, so that one short read tells the end.
    size_t wanted = size_t(status.st_size) + 1;
    length = 0;
    for (;;) {
        // The buffer may move when it grows, so positions in it are kept as offsets, not pointers.
        if (buffer.size() < offset + wanted)
            buffer.resize(offset + wanted);
        const ssize_t got = ::read(fd.get(), buffer.data() + offset + length, wanted - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ReadOutcome::Failed;
        length += size_t(got);
        // For a file of 100 bytes wanted is 101: a read of 100 falls short and ends it. If 101
        // bytes came, the file has grown and the next round wants 202.
        if (length < wanted)
            return ReadOutcome::Read;
        // It grew since it was looked at.
        if (length > limit)
            return ReadOutcome::TooLarge;
        // The cap lets length pass the limit by one byte, just enough for the check above to see
        // it, so a file that keeps growing cannot keep the loop going.
        wanted = std::min(limit + 1, wanted * 2);
    }
}

// The nearest folder at or above path that exists.
QString nearestExisting(const QString &path)
{
    QDir dir(path);
    while (!dir.exists() && !dir.isRoot()) {
        if (!dir.cdUp())
            break;
    }
    return dir.absolutePath();
}

} // namespace

// The steps of one build, kept apart from the finished index's interface.
class ContactIndexBuilder
{
public:
    // The previous index's keys were parsed with its region, so under another region none of it is
    // used and every file is read. Both pointers are kept as they are: previous and cancel have to
    // outlive the builder.
    ContactIndexBuilder(const QString &region, const ContactIndex *previous, const std::atomic_bool *cancel)
        : m_index(new ContactIndex)
        , m_cancel(cancel)
    {
        m_index->m_region = region;
        m_index->m_regionCode = region.toStdString();
        if (previous && previous->m_region == region)
            rememberPrevious(*previous);
    }

    bool addSources(const QList<ContactIndex::Source> &sources)
    {
        QSet<QString> seen;
        QSet<QString> watched;
        const auto watch = [&](const QString &path) {
            if (!watched.contains(path)) {
                watched.insert(path);
                m_index->m_watchFolders << path;
            }
        };
        for (const ContactIndex::Source &source : sources) {
            QStringList paths;
            if (source.eachSubfolder) {
                watch(nearestExisting(source.path));
                const QDir dir(source.path);
                // Sorted by name, because the order of the folders decides which contact names the
                // caller when several share a number.
                for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                    paths << dir.filePath(name);
            } else {
                paths << source.path;
            }
            for (const QString &path : std::as_const(paths)) {
                const QFileInfo info(path);
                // Resolves links, so two paths to one folder meet in seen; it is empty when the
                // path does not exist.
                const QString canonical = info.canonicalFilePath();
                ContactIndex::Folder folder;
                folder.path = path;
                folder.userAdded = source.userAdded;
                folder.exists = !canonical.isEmpty() && info.isDir();
                folder.duplicate = folder.exists && seen.contains(canonical);
                if (!folder.exists || folder.duplicate) {
                    // Only the user's own folders show while they are missing.
                    if (!folder.exists)
                        watch(nearestExisting(path));
                    if (source.userAdded || folder.duplicate)
                        addUnreadFolder(folder);
                    continue;
                }
                seen.insert(canonical);
                // False comes from cancel alone; a folder that cannot be opened still counts as
                // done, with no files.
                if (!addFolder(folder, canonical, watch))
                    return false;
            }
        }
        return true;
    }

    // Completes the index and gives it away: m_index is null afterwards, so the builder must not
    // be used again.
    std::shared_ptr<const ContactIndex> finish()
    {
        ContactIndex &index = *m_index;
        // The previous index's entries of the files taken from it, renumbered.
        if (!m_renumbered.empty()) {
            // These entries are ordered by key, not by file, so one pass over all of them picks
            // out those whose contact was taken over. When no file was taken, m_renumbered is
            // empty and m_previous, perhaps null, is not touched.
            for (const ContactIndex::Number &number : m_previous->m_numbers) {
                if (const quint32 contact = m_renumbered[number.contact]; contact != unused)
                    index.m_numbers.push_back({ number.e164, contact });
            }
            for (const ContactIndex::Text &text : m_previous->m_texts) {
                if (const quint32 contact = m_renumbered[text.contact]; contact != unused)
                    index.m_texts.push_back({ text.key, contact });
            }
        }
        // Has to come after the entries above were added: name() searches by halves and needs old
        // and new entries in one order.
        sortAndCount(index.m_numbers, [](const ContactIndex::Number &n) { return n.e164; });
        sortAndCount(index.m_texts, [](const ContactIndex::Text &t) -> const QString & { return t.key; });
        index.m_pool.squeeze();
        index.m_files.shrink_to_fit();
        index.m_contacts.shrink_to_fit();
        index.m_numbers.shrink_to_fit();
        index.m_texts.shrink_to_fit();
        return std::shared_ptr<const ContactIndex>(m_index.release());
    }

private:
    static constexpr quint32 unused = std::numeric_limits<quint32>::max();
    static constexpr size_t batchSize = 512;

    // A file of the batch, read or found unchanged.
    struct Pending
    {
        // The previous index's file number if the file is unchanged; the other fields then keep
        // their defaults and m_buffer holds nothing of it.
        std::optional<quint32> previous;
        ReadOutcome outcome = ReadOutcome::Read;
        int error = 0;
        ContactIndex::Stamp stamp;
        size_t offset = 0;
        size_t length = 0;
    };

    // Keyed by canonical folder and relative path, so a folder now given through another path
    // still finds its files.
    void rememberPrevious(const ContactIndex &previous)
    {
        m_previous = &previous;
        m_previousFiles.reserve(qsizetype(previous.m_files.size()));
        for (quint32 i = 0; i < previous.m_files.size(); ++i) {
            const ContactIndex::File &file = previous.m_files[i];
            m_previousFiles.insert(previous.m_canonicalFolders.at(file.folder) + u'/' + previous.text(file.name), i);
        }
    }

    static ContactIndex::Stamp stampOf(const struct stat &status)
    {
        return { quint64(status.st_ino), qint64(status.st_size),
            qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
            qint64(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec };
    }

    template <typename Watch> bool addFolder(ContactIndex::Folder folder, const QString &canonical, Watch watch)
    {
        ContactIndex &index = *m_index;
        // Files refer to their folder by this number. It is taken before the folder is appended
        // below, so nothing may add to m_folders in between.
        const quint32 folderIndex = quint32(index.m_folders.size());
        watch(folder.path);
        const Descriptor dir(::open(QFile::encodeName(folder.path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::vector<Listed> files;
        QList<QByteArray> subfolders;
        if (dir.isOpen())
            listFolder(dir.get(), QByteArray(), true, files, &subfolders);
        for (const QByteArray &subfolder : std::as_const(subfolders))
            watch(folder.path + u'/' + QFile::decodeName(subfolder));
        // readdir() promises no order; sorting makes contact positions the same on each build of
        // the same files.
        std::sort(files.begin(), files.end(), [](const Listed &a, const Listed &b) { return a.relative < b.relative; });

        // A batch of files is read, then parsed: their system calls come
        // together, and libphonenumber's tables stay warm in between.
        for (size_t begin = 0; begin < files.size(); begin += batchSize) {
            // Cancel is looked at once per batch: 1200 files make batches of 512, 512 and 176, so
            // three times. The partly filled index goes with the builder.
            if (m_cancel && m_cancel->load(std::memory_order_relaxed))
                return false;
            const size_t end = std::min(files.size(), begin + batchSize);
            m_batch.clear();
            size_t offset = 0;
            for (size_t i = begin; i < end; ++i) {
                Pending pending;
                pending.previous = unchanged(dir.get(), canonical, files[i]);
                if (!pending.previous) {
                    struct stat status
                    {
                    };
                    pending.outcome = readFile(dir.get(), files[i].native, m_buffer, offset, pending.length, status);
                    // Saved at once, as the next file's calls may overwrite errno; it is used only
                    // for ReadOutcome::Failed.
                    pending.error = errno;
                    pending.stamp = stampOf(status);
                    pending.offset = offset;
                    // The next file starts right behind this one's bytes, over the spare byte
                    // asked for: files of 100 and 50 bytes lie at 0 and 100, and the one after at
                    // 150.
                    offset += pending.length;
                }
                m_batch.push_back(pending);
            }
            for (size_t i = begin; i < end; ++i) {
                const Pending &pending = m_batch[i - begin];
                ContactIndex::File file;
                file.name = append(files[i].relative);
                file.folder = folderIndex;
                // A file's contacts are added without another file's in between, so a first
                // position and a count describe them.
                file.firstContact = quint32(index.m_contacts.size());
                if (pending.previous)
                    takeFromPrevious(*pending.previous, file);
                else
                    read(folder.path, files[i], pending, file);
                folder.contacts += file.contactCount;
                folder.skippedFiles += file.skipped ? 1 : 0;
                index.m_files.push_back(file);
            }
        }
        index.m_folders << folder;
        index.m_canonicalFolders << canonical;
        return true;
    }

    void addUnreadFolder(const ContactIndex::Folder &folder)
    {
        m_index->m_folders << folder;
        // An empty entry keeps this list in step with m_folders, so one folder number serves both.
        m_index->m_canonicalFolders << QString();
    }

    // The previous index's file at the same place, when it has not changed.
    std::optional<quint32> unchanged(int dir, const QString &canonical, const Listed &listed) const
    {
        if (!m_previous)
            return std::nullopt;
        const auto found = m_previousFiles.constFind(canonical + u'/' + listed.relative);
        if (found == m_previousFiles.cend())
            return std::nullopt;
        struct stat status
        {
        };
        // Follows links as opening the file does, so both stamps describe the target.
        if (::fstatat(dir, listed.native.constData(), &status, 0) != 0
            || stampOf(status) != m_previous->m_files[*found].stamp)
            return std::nullopt;
        return *found;
    }

    void takeFromPrevious(quint32 previous, ContactIndex::File &file)
    {
        const ContactIndex::File &old = m_previous->m_files[previous];
        file.stamp = old.stamp;
        if (m_renumbered.empty())
            m_renumbered.assign(m_previous->m_contacts.size(), unused);
        for (quint32 i = 0; i < old.contactCount; ++i) {
            // Contacts 10 to 12 of the old index, taken when the new one has 4, become 4 to 6.
            // Their keys follow in finish().
            m_renumbered[old.firstContact + i] = quint32(m_index->m_contacts.size());
            // The text is copied, since the old span points into the previous index's pool.
            m_index->m_contacts.push_back(append(m_previous->text(m_previous->m_contacts[old.firstContact + i])));
        }
        file.contactCount = old.contactCount;
        file.skipped = old.skipped;
    }

    void read(const QString &folder, const Listed &listed, const Pending &pending, ContactIndex::File &file)
    {
        ContactIndex &index = *m_index;
        ++index.m_filesRead;
        const auto path = [&]() -> QString { return folder + u'/' + listed.relative; };
        // A file too large keeps its real stamp, so it is neither tried nor logged again until it
        // changes. One that could not be opened has a zeroed stamp, which a real file's does not
        // match, and is tried again.
        file.stamp = pending.stamp;
        if (pending.outcome != ReadOutcome::Read) {
            SystemLog::write(u"Contacts: "_s + path()
                + (pending.outcome == ReadOutcome::TooLarge
                        ? u": larger than %1 bytes, not read"_s.arg(VCardReader::maxFileSize)
                        : u": cannot be read: "_s + QString::fromLocal8Bit(strerror(pending.error))));
            file.skipped = true;
            return;
        }
        const VCardReader::Result result = VCardReader::read(
            std::string_view(m_buffer.data() + pending.offset, pending.length), [&](const VCardReader::Card &card) {
                // A card without a name could not name a caller, and one without a number or
                // address could not be found.
                if (card.name.isEmpty() || (card.numbers.empty() && card.addresses.isEmpty()))
                    return;
                const quint32 contact = quint32(index.m_contacts.size());
                index.m_contacts.push_back(append(card.name));
                for (const std::string &number : card.numbers) {
                    const auto text = [&] { return QString::fromUtf8(number.data(), qsizetype(number.size())); };
                    // A TEL may hold a SIP URI too.
                    if (number.find('@') != std::string::npos || number.compare(0, 4, "sip:") == 0
                        || number.compare(0, 5, "sips:") == 0) {
                        addText(ContactNumbers::sipAddress(text()), contact);
                    } else if (const std::optional<quint64> e164 = ContactNumbers::e164(number, index.m_regionCode)) {
                        index.m_numbers.push_back({ *e164, contact });
                    } else {
                        // The fallback has to be the one keyFor() uses, or such a number would be
                        // stored under a key no lookup makes.
                        addText(ContactNumbers::exactDigits(text()), contact);
                    }
                }
                for (const QString &address : card.addresses)
                    addText(ContactNumbers::sipAddress(address), contact);
                ++file.contactCount;
            });
        // A file with a problem that still gave cards counts as read in part: it is logged but not
        // skipped.
        file.skipped = result.cards == 0 && !result.problem.isEmpty();
        if (!result.problem.isEmpty())
            SystemLog::write(u"Contacts: "_s + path() + u": "_s + result.problem);
    }

    void addText(const QString &key, quint32 contact)
    {
        // Text that gives no usable key is dropped; name() does not search for an empty one.
        if (!key.isEmpty())
            m_index->m_texts.push_back({ key, contact });
    }

    // Spans hold positions, so they stay valid when the pool grows and moves.
    ContactIndex::Span append(const QString &text)
    {
        const ContactIndex::Span span { quint32(m_index->m_pool.size()), quint32(text.size()) };
        m_index->m_pool += text;
        return span;
    }

    // Sorts the entries by key, then contact; drops a contact's repeats of a
    // number; counts the keys that contacts of different names share.
    template <typename Entry, typename KeyOf> void sortAndCount(std::vector<Entry> &entries, KeyOf keyOf)
    {
        std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
            // The reference also keeps alive a key that keyOf returns by value, as it does for
            // numbers.
            const auto &ka = keyOf(a);
            const auto &kb = keyOf(b);
            return ka < kb || (ka == kb && a.contact < b.contact);
        });
        // std::unique() compares neighbours only; the sort has put a contact's repeats of a key
        // side by side.
        entries.erase(
            std::unique(entries.begin(), entries.end(),
                [&](const Entry &a, const Entry &b) { return a.contact == b.contact && keyOf(a) == keyOf(b); }),
            entries.end());
        const ContactIndex &index = *m_index;
        for (size_t i = 0; i < entries.size();) {
            size_t end = i + 1;
            bool shared = false;
            for (; end < entries.size() && keyOf(entries[end]) == keyOf(entries[i]); ++end) {
                // Comparing with the first name is enough: Ann, Ann, Bob under one key differ at
                // Bob, and the key adds one to m_shared. Two contacts both named Ann add nothing.
                if (!shared)
                    shared = index.text(index.m_contacts[entries[end].contact])
                        != index.text(index.m_contacts[entries[i].contact]);
            }
            m_index->m_shared += shared ? 1 : 0;
            i = end;
        }
    }

    std::unique_ptr<ContactIndex> m_index;
    const std::atomic_bool *m_cancel = nullptr;
    const ContactIndex *m_previous = nullptr;
    // The previous index's files by canonical path.
    QHash<QString, quint32> m_previousFiles;
    // The previous index's contacts to the new ones (unused: not taken).
    std::vector<quint32> m_renumbered;
    // The batch's files, one after the other.
    std::vector<char> m_buffer;
    std::vector<Pending> m_batch;
};

// Makes either a number or a text key, in the same way read() does for the cards. With region DE,
// "030 123456" and "+49 30 123456" both give 4930123456, so either finds the other.
ContactIndex::Key ContactIndex::keyFor(const QString &number, const std::string &region)
{
    if (ContactNumbers::isSipAddress(number))
        return { std::nullopt, ContactNumbers::sipAddress(number) };
    if (const std::optional<quint64> e164 = ContactNumbers::e164(number.toStdString(), region))
        return { e164, QString() };
    return { std::nullopt, ContactNumbers::exactDigits(number) };
}

std::shared_ptr<const ContactIndex> ContactIndex::build(
    const QList<Source> &sources, const QString &region, const ContactIndex *previous, const std::atomic_bool *cancel)
{
    ContactIndexBuilder builder(region, previous, cancel);
    if (!builder.addSources(sources))
        return nullptr;
    return builder.finish();
}

QString ContactIndex::name(const Key &key) const
{
    if (key.e164) {
        // Finds the first entry not below the number. Entries with equal numbers are ordered by
        // contact, so this is the contact read first; the comparison after it rules out a mere
        // neighbour.
        const auto found = std::lower_bound(m_numbers.begin(), m_numbers.end(), *key.e164,
            [](const Number &number, quint64 e164) { return number.e164 < e164; });
        if (found != m_numbers.end() && found->e164 == *key.e164)
            return text(m_contacts[found->contact]);
    } else if (!key.text.isEmpty()) {
        const auto found = std::lower_bound(m_texts.begin(), m_texts.end(), key.text,
            [](const Text &text, const QString &wanted) { return text.key < wanted; });
        if (found != m_texts.end() && found->key == key.text)
            return text(m_contacts[found->contact]);
    }
    return QString();
}

// Follows reading order, so a limit keeps the files of the first folders; a count of 0 gives an
// empty list.
QStringList ContactIndex::filePaths(qsizetype count) const
{
    QStringList paths;
    for (size_t i = 0; i < m_files.size() && paths.size() < count; ++i)
        paths << m_folders.at(m_files[i].folder).path + u'/' + text(m_files[i].name);
    return paths;
}
