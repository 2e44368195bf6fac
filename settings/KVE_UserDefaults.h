// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class WindowInterface;

// Typed, one-line access to the user defaults (DefaultsStore::standard(): the
// application's domain, then the global domain, then the registered defaults)
// and to the shared defaults controller. Class operations only; all state
// lives in the store. Every write is saved at once, and tried once: a save
// that fails logs one line and the change stays pending for the next save
// that succeeds (the next change, synchronizeDefaults(), resetDefaults()).
// Values are property-list values: QString, qint64, double, bool, QDateTime,
// QByteArray, QVariantList, QVariantMap. No operation reports failure;
// missing keys read as an invalid QVariant, false or 0.
class KVE_UserDefaults
{
public:
    KVE_UserDefaults() = delete;

    // The application's five settings.
    static constexpr char16_t shouldLogKey[] = u"shouldLog";
    static constexpr char16_t startOnLaunchKey[] = u"startOnLaunch";
    static constexpr char16_t stripPrefixKey[] = u"stripPrefix";
    static constexpr char16_t addPrefixKey[] = u"addPrefix";
    static constexpr char16_t formatPhoneNumbersKey[] = u"formatPhoneNumbers";
    // The five settings with their defaults, as the application registers them.
    static QVariantMap applicationDefaults();

    // Registers, saves, and makes the dictionary the shared controller's
    // initial values (replacing the earlier ones), which resetDefaults() brings back.
    static void registerDefaults(const QVariantMap &defaults);
    // Registers one pair; the controller's initial values are not touched.
    static void registerDefault(const QVariant &value, const QString &key);

    static void writeDefault(const QVariant &value, const QString &key);
    static void writeBoolDefault(bool value, const QString &key);
    // Kept in single precision: 0.1 reads back as 0.10000000149011612.
    static void writeFloatDefault(double value, const QString &key);
    static void writeIntegerDefault(qint64 value, const QString &key);
    static void writeDoubleDefault(double value, const QString &key);
    // Stores the keyed archive of the value as data. A value the archive cannot
    // hold writes nothing and logs "error: <reason>".
    static void writeArchivedDataDefault(const QVariant &value, const QString &key);

    static QVariant readDefault(const QString &key);
    static bool readBoolDefault(const QString &key);
    // The single-precision value, widened.
    static double readFloatDefault(const QString &key);
    static qint64 readIntegerDefault(const QString &key);
    static double readDoubleDefault(const QString &key);
    // Data is unarchived, any other value is handed back as stored. Data that is
    // no keyed archive logs "error: <reason>" and gives an invalid QVariant, as
    // does an archive naming a class that is no known value type (nor one with a
    // registered codec): objects of the caller's own classes are not rebuilt.
    static QVariant readArchivedDataDefault(const QString &key);

    // True when readDefault() gives a value; a registered default counts.
    static bool defaultExists(const QString &key);
    static void removeDefault(const QString &key);
    static void synchronizeDefaults();
    // Saves what is pending, lets go of the loaded files (the next use reads
    // them again), then reverts the controller's initial values.
    static void resetDefaults();
    static QVariantMap allDefaults();

    // Centres the window unless "NSWindow Frame <autosave name>" exists.
    static void positionWindowOnLaunch(WindowInterface *window);
    // "NSNavLastRootDirectory" with a leading tilde expanded; null when missing.
    static QString lastDirectory();

    // Persistent domains by name, read only: "NSGlobalDomain" is the global
    // domain; a name holding "/", or equal to "." or "..", gives nothing, as
    // does a domain with no readable file. The application's and the global
    // domain are answered as the store holds them; others are read anew from
    // their file (XML, binary or text form) on every call.
    static std::optional<QVariantMap> allDefaultsForPersistentDomain(const QString &domain);
    static QVariant readDefault(const QString &key, const QString &domain);
    static bool readBoolDefault(const QString &key, const QString &domain);
    static double readFloatDefault(const QString &key, const QString &domain);
    static qint64 readIntegerDefault(const QString &key, const QString &domain);
    static double readDoubleDefault(const QString &key, const QString &domain);
    // Unlike readArchivedDataDefault(key), this catches nothing: data that is
    // no keyed archive throws KeyedArchive::Error to the caller.
    static QVariant readArchivedDataDefault(const QString &key, const QString &domain);
    static bool defaultExists(const QString &key, const QString &domain);

    // The user's country code in capitals: the fifth element of the chosen
    // city's list ("com.apple.TimeZonePref.Last_Selected_City", global domain
    // included), else the region of the system time zone, else "US".
    static QString userCountryCode();
    // Sets the modification time of the bundle's folder (Bundle::resourcePath())
    // to now; failures are ignored and nothing inside is touched.
    static void touchBundleDate();

    // A value of the main bundle's info dictionary.
    static QVariant plistValueFromMain(const QString &key);
    // A value of the info dictionary of the bundle holding this code, else of
    // the main bundle's.
    static QVariant plistValue(const QString &key);
    // A value of the dictionary in a property-list file (any of the three
    // forms), read anew on every call. A file that cannot be read or parsed,
    // or holds no dictionary, logs "plistValue error: <reason>" and gives an
    // invalid QVariant.
    static QVariant plistValue(const QString &path, const QString &key);

    // Sets the value through the shared defaults controller.
    static void updateValue(const QVariant &value, const QString &key);
};
