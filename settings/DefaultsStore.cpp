// SPDX-License-Identifier: MIT
#include "DefaultsStore.h"

#include "PropertyList.h"
#include "SaveFile.h"
#include "SystemLog.h"
#include "UserLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Holds settings in three layers in memory: registered defaults, a global domain and the
// application's own domain, with the later ones winning. The first use that needs the files loads
// both of them; reads are then answered from one merged hash, which each change marks stale and
// the next read rebuilds. Changes go into the application's hash and are written out at once as a
// whole file, with a dirty flag keeping a failed save pending. One non-recursive mutex guards all
// state: methods ending in Locked expect it to be held, and observers are called after it is
// released.
QVariantMap toMap(const QHash<QString, QVariant> &hash)
{
    QVariantMap map;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QHash<QString, QVariant> toHash(const QVariantMap &map)
{
    QHash<QString, QVariant> hash;
    hash.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        hash.insert(it.key(), it.value());
    return hash;
}

// A free name beside the unreadable file; an earlier copy is never replaced.
QString corruptCopyPath(const QString &path)
{
    const QString base = path + u".corrupt-"_s + QDateTime::currentDateTime().toString(u"yyyyMMddTHHmmss"_s);
    QString candidate = base;
    // exists() follows links, so a dangling link reports false; isSymLink() catches that case. A
    // second copy within the same second gets "-1", the next "-2".
    for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + u'-' + QString::number(n);
    return candidate;
}

// The types the property-list reader gives back, so that a value reads the
// same from memory as after a reload.
QVariant normalized(const QVariant &value)
{
    // Bool is missing from the integer cases on purpose to the result: true stays a Boolean and
    // does not become 1.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 u = value.toULongLong();
        // 9223372036854775807 still fits and becomes qint64; one more stays quint64, since the
        // cast would turn it negative.
        return u <= quint64(std::numeric_limits<qint64>::max()) ? QVariant(qint64(u)) : QVariant(u);
    }
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        // A file cannot tell an empty string from a missing one.
        return value.toString().isNull() ? QVariant(u""_s) : value;
    case QMetaType::QDateTime: {
        // The XML form keeps whole seconds in UTC.
        QDateTime date = value.toDateTime();
        if (!date.isValid())
            return value;
        date = date.toUTC();
        const QTime time = date.time();
        // Dropping the milliseconds truncates, never rounds: 12:00:00.750 at UTC+2 becomes
        // 10:00:00 UTC.
        date.setTime(QTime(time.hour(), time.minute(), time.second()));
        return date;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        // A QStringList comes out as a QVariantList too, and items are normalized recursively, so
        // nested containers follow the same rules.
        QVariantList list;
        const QVariantList items = value.toList();
        list.reserve(items.size());
        for (const QVariant &item : items)
            list.append(normalized(item));
        return list;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = normalized(*it);
        return map;
    }
    default:
        return value;
    }
}

// XML when it can carry every value; some strings (control characters,
// unpaired surrogates) only the binary form can, and a domain holding one
// must still be saved.
QByteArray serialized(const QVariant &value, QString *error)
{
    QByteArray data = PropertyList::writeXml(value, error);
    // Empty data is the sign of failure here and for the callers: empty after both attempts means
    // that neither form can hold the value.
    if (data.isEmpty())
        data = PropertyList::writeBinary(value, error);
    return data;
}

} // namespace

DefaultsStore &DefaultsStore::standard()
{
    static DefaultsStore store;
    return store;
}

void DefaultsStore::ensureLoadedLocked()
{
    // The flag is set before the files are read, so a missing or unreadable file is not tried
    // again on each use; only unloadLocked() makes the next use read again.
    if (m_loaded)
        return;
    m_loaded = true;
    loadAppDomainLocked();
    loadGlobalDomainLocked();
}

void DefaultsStore::loadAppDomainLocked()
{
    m_app.clear();
    m_effectiveValid = false;
    m_dirty = false;
    m_appFileWritable = true;
    m_appFilePath = UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::appDomain));
    if (m_appFilePath.isEmpty()) {
        // Said once: the settings then live only as long as the process.
        static std::once_flag said;
        std::call_once(said, [] {
            SystemLog::write(u"Settings cannot be kept: %1; they last until the monitor quits. Rename the folder, or "
                             u"set XDG_CONFIG_HOME to a folder whose name is."_s.arg(UserLibrary::unusableReason()));
        });
        return;
    }
    const QFileInfo info(m_appFilePath);
    // A missing file is the normal first run: the domain stays empty, nothing is logged and no
    // read is counted. A dangling link passes this test and goes on to the read.
    if (!info.exists() && !info.isSymLink())
        return;

    // Counted per attempt, so an empty file and a failed read count as well.
    ++m_fileReads;
    // The store never writes an empty file: one is what a full disk left of
    // a save, and reading it as an empty domain would drop every setting
    // without a word.
    const bool empty = info.isFile() && info.size() == 0;
    const PropertyList::ReadResult result = empty ? PropertyList::ReadResult() : PropertyList::readFile(m_appFilePath);
    if (!empty && result.ok() && result.value.typeId() == QMetaType::QVariantMap) {
        m_app = toHash(result.value.toMap());
        return;
    }

    // Gone between the look and the read: nothing to keep aside.
    if (!QFileInfo::exists(m_appFilePath) && !QFileInfo(m_appFilePath).isSymLink())
        return;

    // No partial salvage: keep the file aside for the user and start from the
    // registered defaults.
    const QString reason = empty        ? u"the file is empty"_s
                           : result.ok() ? u"the top level is not a dictionary"_s
                                         : result.error;
    const QString aside = corruptCopyPath(m_appFilePath);
    // A successful rename frees the path, so the next save creates a new file there.
    // QFile::rename() does not replace an existing target, so a name taken since the check ends in
    // the other branch.
    if (QFile::rename(m_appFilePath, aside)) {
        SystemLog::write(u"Settings file %1 could not be read (%2); moved it to %3 and went on with the defaults"_s.arg(
            m_appFilePath, reason, aside));
    } else {
        // It stays where it is, so it must not be written over either.
        m_appFileWritable = false;
        SystemLog::write(u"Settings file %1 could not be read (%2) nor moved aside; changes will not be saved"_s.arg(
            m_appFilePath, reason));
    }
}

// Any failure simply leaves m_global empty. Nothing is moved aside or logged, and there is no
// counterpart that saves this domain.
void DefaultsStore::loadGlobalDomainLocked()
{
    m_global.clear();
    m_effectiveValid = false;
    const QString path = UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::globalDomain));
    if (!QFileInfo::exists(path))
        return;
    ++m_fileReads;
    const PropertyList::ReadResult result = PropertyList::readFile(path);
    if (result.ok() && result.value.typeId() == QMetaType::QVariantMap)
        m_global = toHash(result.value.toMap());
}

bool DefaultsStore::saveLocked()
{
    // Set before anything can fail, so every early return leaves the change pending for
    // synchronize(), reset() or the next change. Only a completed commit clears it.
    m_dirty = true;
    if (!m_appFileWritable || m_appFilePath.isEmpty())
        return false;

    QString error;
    // The whole domain is written each time, not just the changed key. toMap() also puts the keys
    // in sorted order, which a QHash does not guarantee.
    const QByteArray data = serialized(toMap(m_app), &error);
    if (data.isEmpty()) {
        SystemLog::write(u"Settings could not be written: %1"_s.arg(error));
        return false;
    }
    QDir().mkpath(QFileInfo(m_appFilePath).absolutePath());
    // QSaveFile writes to a temporary file and discards it if destroyed uncommitted, so the
    // returns below leave the previous settings file as it was.
    QSaveFile file(m_appFilePath);
    if (!file.open(QIODevice::WriteOnly)) {
        SystemLog::write(u"Settings could not be written to %1: %2"_s.arg(m_appFilePath, file.errorString()));
        return false;
    }
    if (!SaveFile::write(file, data, &error)) {
        SystemLog::write(u"Settings could not be written to %1: %2"_s.arg(m_appFilePath, error));
        return false;
    }
    // The hook runs with m_mutex held, so it must not call back into this store.
    if (m_writeHook && !m_writeHook(file)) {
        file.cancelWriting();
        return false;
    }
    if (!SaveFile::commit(file, &error)) {
        SystemLog::write(u"Settings could not be written to %1: %2"_s.arg(m_appFilePath, error));
        return false;
    }
    m_dirty = false;
    return true;
}

// Must be called without m_mutex, which it takes itself. The observer is copied out and run after
// the lock is released, so it may read or change the store without deadlocking.
void DefaultsStore::notify(const QStringList &keys)
{
    ChangeObserver observer;
    {
        std::lock_guard lock(m_mutex);
        observer = m_observer;
    }
    if (observer && !keys.isEmpty())
        observer(keys);
}

// The reference points to shared state: callers must copy what they need from it before they
// release the lock.
const QHash<QString, QVariant> &DefaultsStore::effectiveLocked()
{
    ensureLoadedLocked();
    if (!m_effectiveValid) {
        m_effective = m_registration;
        // The order sets the precedence, as insert() overwrites. With a key registered as 1,
        // global 2 and application 3, a read gives 3; once the application's value is removed, the
        // rebuild gives 2.
        for (const auto *domain : { &m_global, &m_app }) {
            for (auto it = domain->cbegin(); it != domain->cend(); ++it)
                m_effective.insert(it.key(), it.value());
        }
        m_effectiveValid = true;
    }
    return m_effective;
}

QVariant DefaultsStore::object(const QString &key)
{
    std::lock_guard lock(m_mutex);
    return effectiveLocked().value(key);
}

QVariantMap DefaultsStore::dictionaryRepresentation()
{
    std::lock_guard lock(m_mutex);
    return toMap(effectiveLocked());
}

void DefaultsStore::setObject(const QString &key, const QVariant &value)
{
    // Handled before the lock is taken, because removeObject() locks the same mutex.
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    // Checked before it is normalised: a value whose lists share each other
    // would be expanded there, where the writers stop at their node budget.
    QString error;
    // The bytes are thrown away; this is only a test. Since saves write the whole domain, one
    // unwritable value let in here would make later saves of every other key fail.
    if (serialized(value, &error).isEmpty()) {
        SystemLog::write(u"Refused to store a value for \"%1\" that is no property-list value: %2"_s.arg(key, error));
        return;
    }
    const QVariant stored = normalized(value);
    {
        std::lock_guard lock(m_mutex);
        ensureLoadedLocked();
        m_app.insert(key, stored);
        m_effectiveValid = false;
        // The result is ignored: the new value is already in memory, so reads see it and the
        // observer is told even when the save fails.
        saveLocked();
    }
    notify({ key });
}

void DefaultsStore::removeObject(const QString &key)
{
    {
        std::lock_guard lock(m_mutex);
        ensureLoadedLocked();
        // A key held only by the global or registration domain is not touched: no save and no
        // notification. After a removal, reads fall back to those domains.
        if (!m_app.remove(key))
            return;
        m_effectiveValid = false;
        saveLocked();
    }
    notify({ key });
}

// Needs no file access and saves nothing, as the registration domain lives in memory. The observer
// is told every key passed in, including those whose value is hidden by a stronger domain.
void DefaultsStore::registerDefaults(const QVariantMap &defaults)
{
    {
        std::lock_guard lock(m_mutex);
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            m_registration.insert(it.key(), normalized(it.value()));
        m_effectiveValid = false;
    }
    notify(defaults.keys());
}

QVariantMap DefaultsStore::registeredDefaults()
{
    std::lock_guard lock(m_mutex);
    return toMap(m_registration);
}

void DefaultsStore::revertToDefaults(const QVariantMap &defaults)
{
    {
        std::lock_guard lock(m_mutex);
        ensureLoadedLocked();
        bool changed = false;
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
            // remove() must run for every key, and |= does not short-circuit. The file is then
            // written once, and only if a key was really there.
            changed |= m_app.remove(it.key());
            m_registration.insert(it.key(), normalized(it.value()));
        }
        m_effectiveValid = false;
        if (changed)
            saveLocked();
    }
    notify(defaults.keys());
}

bool DefaultsStore::synchronize()
{
    std::lock_guard lock(m_mutex);
    // Unloading clears m_dirty, so a store that is not loaded has nothing pending and need not
    // read the files to say so.
    if (!m_loaded || !m_dirty)
        return true;
    return saveLocked();
}

void DefaultsStore::unloadLocked()
{
    m_loaded = false;
    m_app.clear();
    m_global.clear();
    m_effective.clear();
    m_effectiveValid = false;
    m_dirty = false;
}

void DefaultsStore::reset()
{
    std::lock_guard lock(m_mutex);
    // Has to come before unloadLocked(), which clears both m_app and m_dirty and so leaves nothing
    // to write.
    if (m_loaded && m_dirty)
        saveLocked();
    unloadLocked();
}

// The write hook, the observer and the read count survive this, and no observer is called.
void DefaultsStore::discardAll()
{
    std::lock_guard lock(m_mutex);
    unloadLocked();
    m_registration.clear();
}

std::optional<QVariantMap> DefaultsStore::loadedDomain(const QString &name)
{
    const QString path = UserLibrary::domainFilePath(name);
    if (path.isNull())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    // Has to precede the comparison below, because loading is what sets m_appFilePath.
    ensureLoadedLocked();
    const QHash<QString, QVariant> *domain = nullptr;
    if (path == m_appFilePath)
        domain = &m_app;
    else if (path == UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::globalDomain)))
        domain = &m_global;
    // An empty domain gets the same answer as a name that is neither of the two.
    if (!domain || domain->isEmpty())
        return std::nullopt;
    return toMap(*domain);
}

// An empty function switches the hook off, as saveLocked() tests it before the call.
void DefaultsStore::setWriteHook(WriteHook hook)
{
    std::lock_guard lock(m_mutex);
    m_writeHook = std::move(hook);
}

// Replaces the earlier observer. A notify() already running on another thread works on its own
// copy, so the earlier one may still be called once after this returns.
void DefaultsStore::setChangeObserver(ChangeObserver observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

quint64 DefaultsStore::fileReadCount()
{
    std::lock_guard lock(m_mutex);
    return m_fileReads;
}
