// SPDX-License-Identifier: MIT
#include "Bundle.h"

#include "PropertyList.h"
#include "SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Bundle {

// Parses the property list in the Qt resources on first use and keeps the map for the life of the
// process, and picks the resource folder from where the executable lies.
QVariantMap infoDictionary()
{
    // The resources cannot change while the process runs: read them once.
    static const QVariantMap info = [] {
        QFile file(u":/Info.plist"_s);
        if (!file.open(QIODevice::ReadOnly))
            return QVariantMap();
        const PropertyList::ReadResult result = PropertyList::read(file.readAll());
        if (!result.ok() || result.value.typeId() != QMetaType::QVariantMap) {
            SystemLog::write(u"The info dictionary :/Info.plist could not be read: %1"_s.arg(result.error));
            return QVariantMap();
        }
        return result.value.toMap();
    }();
    return info;
}

QVariant infoValue(const QString &key)
{
    // A key that is absent, or a dictionary that could not be read, gives an invalid QVariant.
    return infoDictionary().value(key);
}

QString resourcePath()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    if (appDir.isEmpty())
        return {};
    // cleanPath() folds the ".." in the text alone: /usr/bin/../share becomes /usr/share, whether
    // or not that folder exists.
    const QString installed = QDir::cleanPath(appDir + u"/../share/corvane-skype-monitor"_s);
    return QFileInfo(installed).isDir() ? installed : appDir;
}

} // namespace Bundle
