// SPDX-License-Identifier: MIT
#pragma once

#include "ContactIndex.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

class QFileSystemWatcher;
class QTimer;

// The user's contacts for naming callers: the folders always read (each
// folder under $XDG_DATA_HOME/kpeoplevcard/, where KDE Connect keeps each
// paired phone's contacts; ~/.contacts and $XDG_DATA_HOME/contacts, khard's
// and vdirsyncer's usual places, when they exist) and those the user added.
// The index is built on a thread of its own; the GUI thread looks callers up
// in the last one built and is never held up. Changes on disk (a sync, an
// edit in khard, a phone's contacts copied again) are read again once they
// have settled, and only the files that changed. GUI thread only.
class ContactDirectory : public QObject
{
    Q_OBJECT

public:
    // Files watched one by one at most, so that a file written in place is
    // seen; past that, their folders alone (files added, removed, replaced).
    static constexpr int maxWatchedFiles = 2000;
    // A change is read this long after it was first seen, with whatever else
    // changed meanwhile.
    static constexpr int settleMs = 300;

    explicit ContactDirectory(QObject *parent = nullptr);
    // Stops a build on the way and waits for its thread.
    ~ContactDirectory() override;

    // The folders read always, whether they exist or not.
    static QList<ContactIndex::Source> defaultSources();

    // Reads the folders always read and userFolders (in that order),
    // numbers without a country code taken to be of region (an ISO 3166
    // code; empty: the time zone's, CountryCode::current()). The first call
    // starts reading; later ones read again when something changed.
    void configure(const QStringList &userFolders, const QString &region);

    // The first contact's name for a caller's number or SIP address; empty
    // when no contact has it, and before the folders were first read.
    QString nameFor(const QString &number) const;
    // The index last built; null until the first build ends.
    std::shared_ptr<const ContactIndex> index() const { return m_index; }
    // Whether a build is under way.
    bool isReading() const { return m_building; }
    // The region numbers are read with now.
    QString region() const { return m_region; }

Q_SIGNALS:
    // A build ended: index() is the new one. The system log has one line
    // on it ("Contacts: 3 with a number in 2 folder(s); 1 file(s) read").
    void indexChanged();
    // A build started.
    void readingStarted();

private:
    void changedOnDisk();
    void startBuild();
    void buildEnded(std::shared_ptr<const ContactIndex> index);
    void watch(const ContactIndex &index);

    QStringList m_userFolders;
    QString m_region;
    bool m_configured = false;
    std::shared_ptr<const ContactIndex> m_index;
    std::thread m_thread;
    std::atomic_bool m_cancel { false };
    bool m_building = false;
    // Something changed while a build was under way: another one follows.
    bool m_again = false;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
};
