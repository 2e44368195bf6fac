// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The user's contacts as read from vCard folders, keyed by the parsed form
// of their numbers (ContactNumbers): what a caller's number is looked up in.
// Built in one go by build(), off the GUI thread, and never changed after:
// any thread may read it.
//
// A folder's files are its .vcf (or .vcard) files and those of its
// subfolders one level down (a vdirsyncer storage or khard folder holds one
// subfolder per address book); hidden files and folders are left out. Files
// are read in the order of the folders, then of their paths inside the
// folder, cards in file order: where contacts share a number, the first of
// them names the caller, the same on every start.
class ContactIndex
{
public:
    // A folder to read.
    struct Source
    {
        QString path;
        // The user added it (else it is one of the folders always read).
        bool userAdded = false;
        // Each subfolder is a folder of its own (KDE Connect's kpeoplevcard/,
        // one folder per paired phone); the folder itself holds none.
        bool eachSubfolder = false;
    };

    // A folder as read.
    struct Folder
    {
        QString path;
        bool userAdded = false;
        bool exists = false;
        // Another path to a folder read already: not read again.
        bool duplicate = false;
        // Cards that name somebody with at least one number or SIP address.
        qsizetype contacts = 0;
        // Files that were not read at all: no vCard, too large, unreadable.
        qsizetype skippedFiles = 0;
    };

    // What a caller is looked up by: the number parsed once.
    struct Key
    {
        std::optional<quint64> e164;
        // The exact digits of a number libphonenumber cannot read, or a SIP
        // address.
        QString text;
    };

    // The key of a caller's number or SIP address, numbers without a
    // country code taken to be of region.
    static Key keyFor(const QString &number, const std::string &region);

    // Reads the folders, in order; a folder given twice (the same folder
    // through another path too) is read once. Files that previous read, for
    // the same region, and that have not changed since (same inode, size,
    // modification and change times) are taken from it unread. Each file
    // that is skipped or read in part leaves one system-log line naming it.
    // Null when cancel became true on the way.
    static std::shared_ptr<const ContactIndex> build(const QList<Source> &sources, const QString &region,
        const ContactIndex *previous = nullptr, const std::atomic_bool *cancel = nullptr);

    // The name of the first contact with key; null when none has it.
    QString name(const Key &key) const;
    QString nameFor(const QString &number) const { return name(keyFor(number, m_regionCode)); }

    // The ISO 3166 code numbers without a country code were read with.
    QString region() const { return m_region; }
    const QList<Folder> &folders() const { return m_folders; }
    qsizetype contactCount() const { return qsizetype(m_contacts.size()); }
    // Distinct numbers and SIP addresses of each contact, added up.
    qsizetype numberCount() const { return qsizetype(m_numbers.size() + m_texts.size()); }
    // Numbers (and SIP addresses) that contacts of different names share.
    qsizetype sharedNumbers() const { return m_shared; }
    qsizetype fileCount() const { return qsizetype(m_files.size()); }
    // The files this build read; the others were taken from the index before.
    qsizetype filesRead() const { return m_filesRead; }

    // What to watch for changes: each folder read and its subfolders, and for
    // a folder that is missing (or whose subfolders are each a folder) the
    // nearest folder that exists above it, so that its creation is seen.
    QStringList watchFolders() const { return m_watchFolders; }
    // The paths of the first count files.
    QStringList filePaths(qsizetype count) const;

    ContactIndex(const ContactIndex &) = delete;
    ContactIndex &operator=(const ContactIndex &) = delete;

private:
    ContactIndex() = default;
    friend class ContactIndexBuilder;

    // Text of the pool: file names and contact names, kept in one string.
    struct Span
    {
        quint32 offset = 0;
        quint32 length = 0;
    };
    // What says whether a file changed.
    struct Stamp
    {
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        qint64 changed = 0;
        bool operator==(const Stamp &) const = default;
    };
    struct File
    {
        Stamp stamp;
        Span name; // relative to its folder
        quint32 folder = 0;
        quint32 firstContact = 0;
        quint32 contactCount = 0;
        bool skipped = false;
    };
    struct Number
    {
        quint64 e164 = 0;
        quint32 contact = 0;
    };
    struct Text
    {
        QString key;
        quint32 contact = 0;
    };

    QString text(Span span) const { return QString(m_pool.constData() + span.offset, span.length); }

    QString m_region;
    std::string m_regionCode;
    QList<Folder> m_folders;
    // Each folder's canonical path, which files are known by.
    QStringList m_canonicalFolders;
    QStringList m_watchFolders;
    QString m_pool;
    std::vector<File> m_files;
    // Each contact's name.
    std::vector<Span> m_contacts;
    // Sorted by number, then contact: the first of a number is the one that
    // names the caller.
    std::vector<Number> m_numbers;
    std::vector<Text> m_texts;
    qsizetype m_shared = 0;
    qsizetype m_filesRead = 0;
};
