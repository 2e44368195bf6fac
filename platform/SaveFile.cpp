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

// A write that stopped part way, because the disk filled up during it, leaves
// Qt no reason ("Unknown error"). Writing what is left once more fails at
// once, with the system's reason, which is what the user is shown.
static bool failWithReason(QSaveFile &file, QByteArrayView rest, QString *error)
{
    if (!rest.isEmpty())
        file.write(rest.data(), rest.size());
    file.flush();
    return fail(file, error);
}

bool write(QSaveFile &file, QByteArrayView data, QString *error)
{
    const qint64 written = file.write(data.data(), data.size());
    if (written == data.size())
        return true;
    return failWithReason(file, written > 0 ? data.sliced(written) : QByteArrayView(), error);
}

bool commit(QSaveFile &file, QString *error)
{
    // A write that failed earlier leaves its error set: QSaveFile would only
    // refuse the commit for it, so check it here with the flush.
    if (file.error() != QFileDevice::NoError)
        return fail(file, error);
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return failWithReason(file, {}, error);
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
    return write(file, data, error) && commit(file, error);
}

} // namespace SaveFile
