// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <optional>

class QSaveFile;

// The user-defaults store: a search list of three domains, read in this order:
//  1. the application's persistent domain (UserLibrary::appDomain), kept as an
//     XML property list at UserLibrary::domainFilePath() (binary when it holds
//     a string that XML cannot carry) and written through SaveFile::commit()
//     (temporary file, every byte checked, then rename) on every change;
//  2. the global domain (.GlobalPreferences), read only;
//  3. the registration domain, in memory only.
//
// Both files are loaded on first use; after that every read is served from
// memory and touches no file. An application domain file that cannot be read
// (an empty one and one beyond PropertyList::maxNodes included) is renamed
// aside (<name>.plist.corrupt-<yyyyMMddTHHmmss>) with one system-log entry,
// and the store goes on without it; a file it could not move aside is never
// written over. An unreadable global domain counts as absent and is left
// alone. All members may be called from any thread.
class DefaultsStore
{
public:
    // Called after the data is written to the temporary file and before it
    // replaces the domain file; returning false abandons the write. A seam for
    // tests that interrupt a save.
    using WriteHook = std::function<bool(QSaveFile &file)>;
    // Told the keys whose value may have changed; called without the lock held.
    // One observer per store (the shared defaults controller).
    using ChangeObserver = std::function<void(const QStringList &keys)>;

    DefaultsStore() = default;
    DefaultsStore(const DefaultsStore &) = delete;
    DefaultsStore &operator=(const DefaultsStore &) = delete;

    // The one store the application uses.
    static DefaultsStore &standard();

    // The value a read gives: the first domain holding the key; invalid if none.
    QVariant object(const QString &key);
    // Every key of every domain, with the value that object() gives.
    QVariantMap dictionaryRepresentation();

    // Sets the key in the application's domain and saves it, once: a save
    // that fails is logged and the change stays pending. An invalid value
    // removes the key. A value that is no property-list value (or expands
    // beyond PropertyList::maxNodes) is refused with a system-log entry.
    // Values are kept as a reload gives them back: a null string as an empty
    // one, dates in UTC to the whole second.
    void setObject(const QString &key, const QVariant &value);
    void removeObject(const QString &key);

    // Adds to the registration domain; a key registered again takes the new value.
    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults();

    // Removes the keys from the application's domain and registers their
    // values again, in one save: each key then reads its value from defaults.
    void revertToDefaults(const QVariantMap &defaults);

    // Saves the application's domain when an earlier save did not succeed.
    // True when nothing is left unsaved.
    bool synchronize();

    // Saves what is pending, then lets go of the loaded files: the next use
    // reads them again. The registration domain stays.
    void reset();

    // The application's or the global domain as the store holds it; nothing
    // when it holds no keys. Other names are not the store's.
    std::optional<QVariantMap> loadedDomain(const QString &name);

    // Forgets everything, the registration domain included, without saving:
    // a test seam that gives the next use a fresh store.
    void discardAll();

    void setWriteHook(WriteHook hook);
    void setChangeObserver(ChangeObserver observer);

    // How many times the store has read a domain file: reads of loaded keys
    // leave it unchanged.
    quint64 fileReadCount();

private:
    void ensureLoadedLocked();
    const QHash<QString, QVariant> &effectiveLocked();
    void loadAppDomainLocked();
    void loadGlobalDomainLocked();
    // Lets go of the loaded files and what came from them; the registration domain stays.
    void unloadLocked();
    bool saveLocked();
    void notify(const QStringList &keys);

    std::mutex m_mutex;
    bool m_loaded = false;
    bool m_appFileWritable = true;
    bool m_dirty = false;
    QString m_appFilePath;
    QHash<QString, QVariant> m_app;
    QHash<QString, QVariant> m_global;
    QHash<QString, QVariant> m_registration;
    // The three domains merged, so that a read is one lookup; rebuilt on the
    // first read after a change.
    QHash<QString, QVariant> m_effective;
    bool m_effectiveValid = false;
    WriteHook m_writeHook;
    ChangeObserver m_observer;
    quint64 m_fileReads = 0;
};
