// SPDX-License-Identifier: MIT
#include "KVE_UserDefaults.h"

#include "Bundle.h"
#include "CountryCode.h"
#include "DefaultsStore.h"
#include "DefaultsValue.h"
#include "KVE_UserDefaultsController.h"
#include "PropertyList.h"
#include "SystemLog.h"
#include "UserLibrary.h"
#include "WindowInterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Gives static access to one shared settings store, to other domains' property-list files and to
// bundle information. Typed writes funnel into writeDefault(), and typed reads fetch a QVariant
// with readDefault() and leave the conversion to DefaultsValue. The overloads taking a domain do
// the same on a map from fileDomain(), which asks the store before it turns to the disk.
// registerDefaults() also hands its map to the shared controller, and resetDefaults() later
// reverts to that map, so registration has to come first for a reset to restore anything.
constexpr char16_t windowFrameKeyFormat[] = u"NSWindow Frame %1";
constexpr char16_t lastRootDirectoryKey[] = u"NSNavLastRootDirectory";
constexpr char16_t plistValueErrorFormat[] = u"plistValue error: %1";

DefaultsStore &store()
{
    return DefaultsStore::standard();
}

// An empty name means the current user; a null result means the lookup failed or found nobody.
// getpwnam_r returns 0 for an unknown name too, hence the test of found as well.
QString homeOf(const QString &user)
{
    if (user.isEmpty())
        return QDir::homePath();
    const QByteArray name = QFile::encodeName(user);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit. The strings of entry point into this
    // buffer, so pw_dir is decoded before the buffer goes away.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd *found = nullptr;
    if (getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QFile::decodeName(found->pw_dir);
}

// "~" and "~/…" are the user's home folder, "~name/…" that user's; an unknown
// user leaves the path as it is.
QString expandTilde(const QString &path)
{
    if (!path.startsWith(u'~'))
        return path;
    // For "~guest/Docs" the slash is at 6, so the name is "guest" and the rest "/Docs". A bare "~"
    // has no slash: the end of the text stands in for it, and the name is empty.
    qsizetype slash = path.indexOf(u'/');
    if (slash < 0)
        slash = path.size();
    const QString home = homeOf(path.mid(1, slash - 1));
    if (home.isNull())
        return path;
    QString rest = path.mid(slash);
    // With "/" as the home folder, "~/Docs" becomes "/Docs" and not "//Docs".
    if (home.endsWith(u'/') && rest.startsWith(u'/'))
        rest.remove(0, 1);
    return home + rest;
}

std::optional<QVariantMap> fileDomain(const QString &domain)
{
    const QString path = UserLibrary::domainFilePath(domain);
    if (path.isNull())
        return std::nullopt;
    // The store's copy comes before the file, because it can hold changes that are not saved yet.
    if (auto loaded = store().loadedDomain(domain))
        return loaded;
    // Domains the store keeps answer from memory, even when empty.
    if (path == UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::appDomain))
        || path == UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::globalDomain)))
        return std::nullopt;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const PropertyList::ReadResult result = PropertyList::readFile(path);
    // The root of a property list may also be an array or a plain value; toMap() would turn that
    // into an empty map, which looks like an empty domain.
    if (!result.ok() || result.value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return result.value.toMap();
}

} // namespace

QVariantMap KVE_UserDefaults::applicationDefaults()
{
    return {
        { QString::fromUtf16(shouldLogKey), false },
        { QString::fromUtf16(startOnLaunchKey), true },
        { QString::fromUtf16(stripPrefixKey), u""_s },
        { QString::fromUtf16(addPrefixKey), u""_s },
        { QString::fromUtf16(formatPhoneNumbersKey), false },
    };
}

void KVE_UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    store().registerDefaults(defaults);
    synchronizeDefaults();
    KVE_UserDefaultsController::shared()->setInitialValues(defaults);
}

// Unlike registerDefaults(), this neither saves nor tells the controller.
void KVE_UserDefaults::registerDefault(const QVariant &value, const QString &key)
{
    store().registerDefaults({ { key, value } });
}

// The store saves each change itself, which is the flush: a second save
// would only try a failed write again and log it twice. The change stays
// pending for the next save that succeeds.
void KVE_UserDefaults::writeDefault(const QVariant &value, const QString &key)
{
    store().setObject(key, value);
}

void KVE_UserDefaults::writeBoolDefault(bool value, const QString &key)
{
    writeDefault(value, key);
}

void KVE_UserDefaults::writeFloatDefault(double value, const QString &key)
{
    // The value is rounded to float but stored as a double, so 16777217 is kept as 16777216.
    writeDefault(double(float(value)), key);
}

void KVE_UserDefaults::writeIntegerDefault(qint64 value, const QString &key)
{
    writeDefault(value, key);
}

void KVE_UserDefaults::writeDoubleDefault(double value, const QString &key)
{
    writeDefault(value, key);
}

QVariant KVE_UserDefaults::readDefault(const QString &key)
{
    return store().object(key);
}

// A missing key arrives as an invalid QVariant, which takes the default branch in DefaultsValue;
// the other typed reads rely on this too.
bool KVE_UserDefaults::readBoolDefault(const QString &key)
{
    return DefaultsValue::boolValue(readDefault(key));
}

double KVE_UserDefaults::readFloatDefault(const QString &key)
{
    return double(DefaultsValue::floatValue(readDefault(key)));
}

qint64 KVE_UserDefaults::readIntegerDefault(const QString &key)
{
    return DefaultsValue::integerValue(readDefault(key));
}

double KVE_UserDefaults::readDoubleDefault(const QString &key)
{
    return DefaultsValue::doubleValue(readDefault(key));
}

bool KVE_UserDefaults::defaultExists(const QString &key)
{
    // Validity is what counts, not content: a stored false or 0 exists.
    return readDefault(key).isValid();
}

void KVE_UserDefaults::removeDefault(const QString &key)
{
    store().removeObject(key); // saved there, as in writeDefault()
}

void KVE_UserDefaults::synchronizeDefaults()
{
    store().synchronize();
}

void KVE_UserDefaults::resetDefaults()
{
    // Pending changes are saved and the files let go before the controller reverts, since its
    // revert works through this same store.
    store().reset();
    KVE_UserDefaultsController::shared()->revertToInitialValues();
}

QVariantMap KVE_UserDefaults::allDefaults()
{
    return store().dictionaryRepresentation();
}

void KVE_UserDefaults::positionWindowOnLaunch(WindowInterface *window)
{
    if (!window)
        return;
    const QString key = QString::fromUtf16(windowFrameKeyFormat).arg(window->frameAutosaveName());
    if (defaultExists(key))
        return;
    window->center();
}

QString KVE_UserDefaults::lastDirectory()
{
    // Checked by type because toString() would also turn a number into text, which is no path.
    const QVariant value = readDefault(QString::fromUtf16(lastRootDirectoryKey));
    if (value.typeId() != QMetaType::QString)
        return {};
    return expandTilde(value.toString());
}

std::optional<QVariantMap> KVE_UserDefaults::allDefaultsForPersistentDomain(const QString &domain)
{
    return fileDomain(domain);
}

// A missing domain and a missing key look alike to the caller. To read several keys of another
// domain, take the map from allDefaultsForPersistentDomain() once, as each call here may parse the
// file again.
QVariant KVE_UserDefaults::readDefault(const QString &key, const QString &domain)
{
    const std::optional<QVariantMap> values = fileDomain(domain);
    return values ? values->value(key) : QVariant();
}

bool KVE_UserDefaults::readBoolDefault(const QString &key, const QString &domain)
{
    return DefaultsValue::boolValue(readDefault(key, domain));
}

double KVE_UserDefaults::readFloatDefault(const QString &key, const QString &domain)
{
    return double(DefaultsValue::floatValue(readDefault(key, domain)));
}

qint64 KVE_UserDefaults::readIntegerDefault(const QString &key, const QString &domain)
{
    return DefaultsValue::integerValue(readDefault(key, domain));
}

double KVE_UserDefaults::readDoubleDefault(const QString &key, const QString &domain)
{
    return DefaultsValue::doubleValue(readDefault(key, domain));
}

bool KVE_UserDefaults::defaultExists(const QString &key, const QString &domain)
{
    return readDefault(key, domain).isValid();
}

QString KVE_UserDefaults::userCountryCode()
{
    const QVariant city = readDefault(QString::fromUtf16(CountryCode::lastSelectedCityKey));
    // Only an unset optional moves on to the time zone.
    if (std::optional<QString> code = CountryCode::fromLastSelectedCity(city))
        return *code;
    return CountryCode::systemTimeZoneRegion().value_or(u"US"_s);
}

void KVE_UserDefaults::touchBundleDate()
{
    const QByteArray path = QFile::encodeName(Bundle::resourcePath());
    if (path.isEmpty())
        return;
    // The first entry is the access time, left as it is; the second is the modification time.
    // Flags of 0 make the call follow a symbolic link.
    const timespec times[2] = { { 0, UTIME_OMIT }, { 0, UTIME_NOW } };
    (void)utimensat(AT_FDCWD, path.constData(), times, 0);
}

QVariant KVE_UserDefaults::plistValueFromMain(const QString &key)
{
    return Bundle::infoValue(key);
}

QVariant KVE_UserDefaults::plistValue(const QString &key)
{
    // The store's code and the application share one set of resources here;
    // the lookup order is kept for a build that gives the library its own.
    const QVariant own = Bundle::infoValue(key);
    return own.isValid() ? own : plistValueFromMain(key);
}

QVariant KVE_UserDefaults::plistValue(const QString &path, const QString &key)
{
    const PropertyList::ReadResult result = PropertyList::readFile(path);
    if (!result.ok()) {
        SystemLog::write(QString::fromUtf16(plistValueErrorFormat).arg(result.error));
        return {};
    }
    if (result.value.typeId() != QMetaType::QVariantMap) {
        SystemLog::write(QString::fromUtf16(plistValueErrorFormat).arg(u"%1 holds no dictionary"_s.arg(path)));
        return {};
    }
    // A key missing from a readable dictionary gives an invalid QVariant without a log line.
    return result.value.toMap().value(key);
}

// Ends in the same setObject() as writeDefault(), but shared() first makes the controller if need
// be, so its observer is in place before the write.
void KVE_UserDefaults::updateValue(const QVariant &value, const QString &key)
{
    KVE_UserDefaultsController::shared()->setValue(key, value);
}
