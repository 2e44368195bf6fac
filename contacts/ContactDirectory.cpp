// SPDX-License-Identifier: MIT
#include "ContactDirectory.h"

#include "CountryCode.h"
#include "SystemLog.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

using namespace Qt::StringLiterals;

ContactDirectory::ContactDirectory(QObject *parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
    , m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMs);
    connect(m_settle, &QTimer::timeout, this, &ContactDirectory::startBuild);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ContactDirectory::changedOnDisk);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &ContactDirectory::changedOnDisk);
}

ContactDirectory::~ContactDirectory()
{
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

QList<ContactIndex::Source> ContactDirectory::defaultSources()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return {
        { data + u"/kpeoplevcard"_s, false, true },
        { QDir::homePath() + u"/.contacts"_s, false, false },
        { data + u"/contacts"_s, false, false },
    };
}

void ContactDirectory::configure(const QStringList &userFolders, const QString &region)
{
    const QString effective = region.isEmpty() ? CountryCode::current() : region;
    if (m_configured && userFolders == m_userFolders && effective == m_region)
        return;
    m_configured = true;
    m_userFolders = userFolders;
    m_region = effective;
    startBuild();
}

QString ContactDirectory::nameFor(const QString &number) const
{
    return m_index ? m_index->nameFor(number) : QString();
}

void ContactDirectory::changedOnDisk()
{
    // Not restarted by later changes: a sync that writes for a minute is
    // read as it goes, not only at its end.
    if (!m_settle->isActive())
        m_settle->start();
}

void ContactDirectory::startBuild()
{
    if (m_building) {
        m_again = true;
        return;
    }
    if (m_thread.joinable())
        m_thread.join();
    m_building = true;
    m_again = false;
    QList<ContactIndex::Source> sources = defaultSources();
    for (const QString &folder : std::as_const(m_userFolders))
        sources << ContactIndex::Source { QDir::cleanPath(QDir(folder).absolutePath()), true, false };
    m_thread = std::thread([this, sources, region = m_region, previous = m_index] {
        std::shared_ptr<const ContactIndex> index = ContactIndex::build(sources, region, previous.get(), &m_cancel);
        if (index) {
            // Dropped unseen when the directory has gone meanwhile.
            QMetaObject::invokeMethod(
                this, [this, index] { buildEnded(index); }, Qt::QueuedConnection);
        }
    });
    Q_EMIT readingStarted();
}

void ContactDirectory::buildEnded(std::shared_ptr<const ContactIndex> index)
{
    if (m_thread.joinable())
        m_thread.join();
    m_building = false;
    m_index = std::move(index);
    watch(*m_index);
    qsizetype folders = 0;
    for (const ContactIndex::Folder &folder : m_index->folders())
        folders += folder.exists && !folder.duplicate ? 1 : 0;
    SystemLog::write(u"Contacts: %1 with a number in %2 folder(s); %3 file(s) read"_s.arg(m_index->contactCount())
                         .arg(folders)
                         .arg(m_index->filesRead()));
    Q_EMIT indexChanged();
    if (m_again)
        startBuild();
}

void ContactDirectory::watch(const ContactIndex &index)
{
    const auto follow = [](QFileSystemWatcher &watcher, const QStringList &watched, const QStringList &wanted) {
        const QSet<QString> want(wanted.cbegin(), wanted.cend());
        QStringList gone;
        for (const QString &path : watched) {
            if (!want.contains(path))
                gone << path;
        }
        if (!gone.isEmpty())
            watcher.removePaths(gone);
        const QSet<QString> have(watched.cbegin(), watched.cend());
        QStringList added;
        for (const QString &path : wanted) {
            if (!have.contains(path))
                added << path;
        }
        // A path that cannot be watched (the user's inotify watches used up)
        // is left unwatched: what changes there is read with the next change
        // elsewhere, or at the next start.
        if (!added.isEmpty())
            watcher.addPaths(added);
    };
    follow(*m_watcher, m_watcher->directories(), index.watchFolders());
    follow(*m_watcher, m_watcher->files(), index.filePaths(maxWatchedFiles));
}
