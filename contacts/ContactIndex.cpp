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

bool isVCardFile(const char *name)
{
    const std::string_view text(name);
    const auto endsWith = [&](std::string_view suffix) {
        if (text.size() <= suffix.size())
            return false;
        const std::string_view end = text.substr(text.size() - suffix.size());
        return std::equal(end.begin(), end.end(), suffix.begin(),
            [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
    };
    return endsWith(".vcf") || endsWith(".vcard");
}

struct Listed
{
    QString relative;
    QByteArray native;
    struct stat status;
};

// The vCard files of folder (a native path) and, when descend, those of its
// subfolders; the subfolders' paths go to subfolders.
void listFolder(const QByteArray &folder, const QByteArray &prefix, bool descend, std::vector<Listed> &files,
    QList<QByteArray> *subfolders)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    QList<QByteArray> below;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat status
        {
        };
        if (::fstatat(fd, entry->d_name, &status, 0) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            if (descend)
                below << QByteArray(entry->d_name);
        } else if (S_ISREG(status.st_mode) && isVCardFile(entry->d_name)) {
            const QByteArray native = prefix + entry->d_name;
            files.push_back({ QFile::decodeName(native), native, status });
        }
    }
    ::closedir(dir);
    for (const QByteArray &name : std::as_const(below)) {
        if (subfolders)
            *subfolders << folder + '/' + name;
        listFolder(folder + '/' + name, prefix + name + '/', false, files, nullptr);
    }
}

// At most VCardReader::maxFileSize + 1 bytes of the file: enough to tell
// that it is too large.
bool readFile(const QByteArray &path, std::string &contents)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    contents.clear();
    constexpr size_t limit = size_t(VCardReader::maxFileSize) + 1;
    size_t size = 0;
    bool ok = true;
    while (size < limit) {
        if (contents.size() < std::min(limit, size + 65536))
            contents.resize(std::min(limit, std::max(contents.size() * 2, size + 65536)));
        const ssize_t got = ::read(fd, contents.data() + size, contents.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        size += size_t(got);
    }
    ::close(fd);
    contents.resize(size);
    return ok;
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
                for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                    paths << dir.filePath(name);
            } else {
                paths << source.path;
            }
            for (const QString &path : std::as_const(paths)) {
                const QFileInfo info(path);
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
                if (!addFolder(folder, canonical, watch))
                    return false;
            }
        }
        return true;
    }

    std::shared_ptr<const ContactIndex> finish()
    {
        ContactIndex &index = *m_index;
        // The previous index's entries of the files taken from it, renumbered.
        if (!m_renumbered.empty()) {
            for (const ContactIndex::Number &number : m_previous->m_numbers) {
                if (const quint32 contact = m_renumbered[number.contact]; contact != unused)
                    index.m_numbers.push_back({ number.e164, contact });
            }
            for (const ContactIndex::Text &text : m_previous->m_texts) {
                if (const quint32 contact = m_renumbered[text.contact]; contact != unused)
                    index.m_texts.push_back({ text.key, contact });
            }
        }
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

    void rememberPrevious(const ContactIndex &previous)
    {
        m_previous = &previous;
        m_previousFiles.reserve(qsizetype(previous.m_files.size()));
        for (quint32 i = 0; i < previous.m_files.size(); ++i) {
            const ContactIndex::File &file = previous.m_files[i];
            m_previousFiles.insert(previous.m_canonicalFolders.at(file.folder) + u'/' + previous.text(file.name), i);
        }
    }

    template <typename Watch> bool addFolder(ContactIndex::Folder folder, const QString &canonical, Watch watch)
    {
        ContactIndex &index = *m_index;
        const quint32 folderIndex = quint32(index.m_folders.size());
        watch(folder.path);
        std::vector<Listed> files;
        QList<QByteArray> subfolders;
        listFolder(QFile::encodeName(folder.path), QByteArray(), true, files, &subfolders);
        for (const QByteArray &subfolder : std::as_const(subfolders))
            watch(QFile::decodeName(subfolder));
        std::sort(files.begin(), files.end(), [](const Listed &a, const Listed &b) { return a.relative < b.relative; });

        const QByteArray nativeFolder = QFile::encodeName(folder.path) + '/';
        for (const Listed &listed : files) {
            if (m_cancel && m_cancel->load(std::memory_order_relaxed))
                return false;
            ContactIndex::File file;
            file.stamp = { quint64(listed.status.st_ino), qint64(listed.status.st_size),
                qint64(listed.status.st_mtim.tv_sec) * 1'000'000'000 + listed.status.st_mtim.tv_nsec,
                qint64(listed.status.st_ctim.tv_sec) * 1'000'000'000 + listed.status.st_ctim.tv_nsec };
            file.name = append(listed.relative);
            file.folder = folderIndex;
            file.firstContact = quint32(index.m_contacts.size());
            if (!takeFromPrevious(canonical + u'/' + listed.relative, file))
                read(nativeFolder + listed.native, folder.path + u'/' + listed.relative, file);
            folder.contacts += file.contactCount;
            folder.skippedFiles += file.skipped ? 1 : 0;
            index.m_files.push_back(file);
        }
        index.m_folders << folder;
        index.m_canonicalFolders << canonical;
        return true;
    }

    void addUnreadFolder(const ContactIndex::Folder &folder)
    {
        m_index->m_folders << folder;
        m_index->m_canonicalFolders << QString();
    }

    bool takeFromPrevious(const QString &key, ContactIndex::File &file)
    {
        if (!m_previous)
            return false;
        const auto found = m_previousFiles.constFind(key);
        if (found == m_previousFiles.cend())
            return false;
        const ContactIndex::File &old = m_previous->m_files[*found];
        if (old.stamp != file.stamp)
            return false;
        if (m_renumbered.empty())
            m_renumbered.assign(m_previous->m_contacts.size(), unused);
        for (quint32 i = 0; i < old.contactCount; ++i) {
            m_renumbered[old.firstContact + i] = quint32(m_index->m_contacts.size());
            m_index->m_contacts.push_back(append(m_previous->text(m_previous->m_contacts[old.firstContact + i])));
        }
        file.contactCount = old.contactCount;
        file.skipped = old.skipped;
        return true;
    }

    void read(const QByteArray &native, const QString &path, ContactIndex::File &file)
    {
        ContactIndex &index = *m_index;
        ++index.m_filesRead;
        if (file.stamp.size > VCardReader::maxFileSize) {
            SystemLog::write(
                u"Contacts: "_s + path + u": larger than %1 bytes, not read"_s.arg(VCardReader::maxFileSize));
            file.skipped = true;
            return;
        }
        if (!readFile(native, m_contents)) {
            SystemLog::write(
                u"Contacts: "_s + path + u": cannot be read: "_s + QString::fromLocal8Bit(strerror(errno)));
            file.skipped = true;
            return;
        }
        const VCardReader::Result result = VCardReader::read(m_contents, [&](const VCardReader::Card &card) {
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
                    addText(ContactNumbers::exactDigits(text()), contact);
                }
            }
            for (const QString &address : card.addresses)
                addText(ContactNumbers::sipAddress(address), contact);
            ++file.contactCount;
        });
        file.skipped = result.cards == 0 && !result.problem.isEmpty();
        if (!result.problem.isEmpty())
            SystemLog::write(u"Contacts: "_s + path + u": "_s + result.problem);
    }

    void addText(const QString &key, quint32 contact)
    {
        if (!key.isEmpty())
            m_index->m_texts.push_back({ key, contact });
    }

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
            const auto &ka = keyOf(a);
            const auto &kb = keyOf(b);
            return ka < kb || (ka == kb && a.contact < b.contact);
        });
        entries.erase(
            std::unique(entries.begin(), entries.end(),
                [&](const Entry &a, const Entry &b) { return a.contact == b.contact && keyOf(a) == keyOf(b); }),
            entries.end());
        const ContactIndex &index = *m_index;
        for (size_t i = 0; i < entries.size();) {
            size_t end = i + 1;
            bool shared = false;
            for (; end < entries.size() && keyOf(entries[end]) == keyOf(entries[i]); ++end) {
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
    std::string m_contents;
};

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

QStringList ContactIndex::filePaths(qsizetype count) const
{
    QStringList paths;
    for (size_t i = 0; i < m_files.size() && paths.size() < count; ++i)
        paths << m_folders.at(m_files[i].folder).path + u'/' + text(m_files[i].name);
    return paths;
}
