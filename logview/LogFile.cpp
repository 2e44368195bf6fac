// SPDX-License-Identifier: MIT
#include "LogFile.h"

#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace LogFile {

QString extension(Format format)
{
    return format == Format::RichText ? u"rtf"_s : u"txt"_s;
}

bool write(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace LogFile
