// SPDX-License-Identifier: MIT
// Archived values, apart so that programs that never archive do not link the
// keyed archive.
#include "KVE_UserDefaults.h"

#include "KeyedArchive.h"
#include "SystemLog.h"

namespace {

constexpr char16_t errorFormat[] = u"error: %1";

bool isData(const QVariant &value)
{
    return value.typeId() == QMetaType::QByteArray;
}

} // namespace

void KVE_UserDefaults::writeArchivedDataDefault(const QVariant &value, const QString &key)
{
    QByteArray data;
    try {
        data = KeyedArchive::archivedDataWithRootObject(value);
    } catch (const KeyedArchive::Error &error) {
        // Raising would cross the event loop; the caller gets nothing back either way.
        SystemLog::write(QString::fromUtf16(errorFormat).arg(error.reason()));
        return;
    }
    writeDefault(data, key);
}

QVariant KVE_UserDefaults::readArchivedDataDefault(const QString &key)
{
    const QVariant value = readDefault(key);
    if (!isData(value))
        return value;
    try {
        return KeyedArchive::unarchiveObjectWithData(value.toByteArray());
    } catch (const KeyedArchive::Error &error) {
        SystemLog::write(QString::fromUtf16(errorFormat).arg(error.reason()));
        return {};
    }
}

QVariant KVE_UserDefaults::readArchivedDataDefault(const QString &key, const QString &domain)
{
    const QVariant value = readDefault(key, domain);
    if (!isData(value))
        return value;
    return KeyedArchive::unarchiveObjectWithData(value.toByteArray());
}
