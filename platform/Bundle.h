// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The application bundle as it stands on Linux: the info dictionary in the Qt
// resources (:/Info.plist) and the resource folder on disk.
namespace Bundle {

// The info dictionary (:/Info.plist); empty when it is not in the resources.
QVariantMap infoDictionary();
// One key of it, e.g. infoValue(u"CFBundleName"_s) is "Corvane Skype Monitor".
QVariant infoValue(const QString &key);
// applicationDirPath()/../share/corvane-skype-monitor when that exists
// (installed), else applicationDirPath() (build tree).
QString resourcePath();

} // namespace Bundle
