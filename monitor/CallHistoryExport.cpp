// SPDX-License-Identifier: MIT
#include "CallHistoryExport.h"

#include "SaveFile.h"

#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray programName = "corvane-skype-monitor";

int fail(const QString &message)
{
    const QByteArray line = programName + ": " + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return 1;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

} // namespace

namespace CallHistoryExport {

int exportCalls(const QString &target, const QString &historyPath)
{
    CallHistoryStore store;
    switch (store.openForReading(historyPath)) {
    case CallHistoryStore::Status::Ok:
        break;
    case CallHistoryStore::Status::Missing:
        return fail(u"there is no call history (%1)"_s.arg(historyPath));
    case CallHistoryStore::Status::NewerSchema:
        return fail(
            u"the call history %1 is from a newer version of the monitor: %2"_s.arg(historyPath, store.errorString()));
    case CallHistoryStore::Status::Damaged:
    case CallHistoryStore::Status::Failed:
        return fail(u"cannot read the call history %1: %2"_s.arg(historyPath, store.errorString()));
    }

    if (target == u"-") {
        const bool ok
            = store.exportCsv([](const char *data, size_t size) { return writeAll(STDOUT_FILENO, data, size); });
        if (!ok && store.errorString().isEmpty())
            return fail(u"cannot write the standard output: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (!ok)
            return fail(u"cannot read the call history %1: %2"_s.arg(historyPath, store.errorString()));
        return 0;
    }

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return fail(u"cannot write %1: %2"_s.arg(target, file.errorString()));
    QString writeError;
    const bool ok = store.exportCsv([&file, &writeError](const char *data, size_t size) {
        return SaveFile::write(file, QByteArrayView(data, qsizetype(size)), &writeError);
    });
    if (!ok && !writeError.isEmpty())
        return fail(u"cannot write %1: %2"_s.arg(target, writeError));
    if (!ok) {
        file.cancelWriting();
        return fail(u"cannot read the call history %1: %2"_s.arg(historyPath, store.errorString()));
    }
    if (!SaveFile::commit(file, &writeError))
        return fail(u"cannot write %1: %2"_s.arg(target, writeError));
    return 0;
}

} // namespace CallHistoryExport
