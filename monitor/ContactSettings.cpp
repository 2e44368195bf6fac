// SPDX-License-Identifier: MIT
#include "ContactSettings.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace ContactSettings {

QVariantMap defaults()
{
    return {
        { QString::fromUtf16(contactFoldersKey), QVariantList() },
        { QString::fromUtf16(contactRegionKey), QString() },
        { QString::fromUtf16(preferContactNamesKey), false },
    };
}

QStringList userFolders(const QVariant &value)
{
    QStringList folders;
    for (const QVariant &item : value.toList()) {
        QString folder = item.typeId() == QMetaType::QString ? item.toString().trimmed() : QString();
        if (folder == u"~"_s || folder.startsWith(u"~/"_s))
            folder = QDir::homePath() + folder.mid(1);
        if (!folder.isEmpty())
            folders << folder;
    }
    return folders;
}

QString region(const QVariant &value)
{
    const QString code = value.toString().trimmed().toUpper();
    const bool letters
        = code.size() == 2 && code.at(0) >= u'A' && code.at(0) <= u'Z' && code.at(1) >= u'A' && code.at(1) <= u'Z';
    return letters ? code : QString();
}

} // namespace ContactSettings
