// SPDX-License-Identifier: MIT
#include "SaveFile.h"

namespace SaveFile {

static bool fail(QSaveFile &file, QString *error)
{
    if (error)
        *error = file.errorString();
    file.cancelWriting();
    return false;
}

bool commit(QSaveFile &file, QString *error)
{
    // A write that failed earlier leaves its error set: QSaveFile would only
    // refuse the commit for it, so check it here with the flush.
    if (file.error() != QFileDevice::NoError || !file.flush() || file.error() != QFileDevice::NoError)
        return fail(file, error);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool write(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(data) != data.size())
        return fail(file, error);
    return commit(file, error);
}

} // namespace SaveFile
