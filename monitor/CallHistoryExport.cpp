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

// Turns the stored calls into CSV for the command line or for a caller with an open store.
// exportCalls() opens the store for reading and maps each status that is not Ok to a message and
// exit status 1, then hands the store to writeCsv(). That one gives CallHistoryStore::exportCsv()
// a callback for the blocks, writing either to standard output or to a QSaveFile. Errors travel
// back as text, and an empty string means success.
const QByteArray programName = "corvane-skype-monitor";

// Gives back the exit status 1, so that callers can print and leave in one return statement.
int fail(const QString &message)
{
    const QByteArray line = programName + ": " + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return 1;
}

// write() may take only a part of the block: the loop moves on by what was taken until nothing is
// left. errno tells the reason after false.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // A signal came before anything was written: the same bytes are tried again.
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

    const QString error = writeCsv(store, target);
    return error.isEmpty() ? 0 : fail(error);
}

QString writeCsv(CallHistoryStore &store, const QString &target)
{
    if (target == u"-") {
        // Tells a failed write from a failed read, since exportCsv() returns false for both.
        int writeErrno = 0;
        const bool ok = store.exportCsv([&writeErrno](const char *data, size_t size) {
            const bool written = writeAll(STDOUT_FILENO, data, size);
            writeErrno = written ? 0 : errno;
            return written;
        });
        if (ok)
            return QString();
        if (writeErrno != 0)
            return u"cannot write the standard output: %1"_s.arg(QString::fromLocal8Bit(std::strerror(writeErrno)));
        return u"cannot read the call history: %1"_s.arg(store.errorString());
    }

    // The data goes to a temporary file that replaces target only at commit, so an export that
    // fails halfway leaves an existing target as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return u"cannot write %1: %2"_s.arg(target, file.errorString());
    QString writeError;
    const bool ok = store.exportCsv([&file, &writeError](const char *data, size_t size) {
        return SaveFile::write(file, QByteArrayView(data, qsizetype(size)), &writeError);
    });
    if (!ok && !writeError.isEmpty())
        return u"cannot write %1: %2"_s.arg(target, writeError);
    if (!ok) {
        file.cancelWriting();
        return u"cannot read the call history: %1"_s.arg(store.errorString());
    }
    if (!SaveFile::commit(file, &writeError))
        return u"cannot write %1: %2"_s.arg(target, writeError);
    return QString();
}

} // namespace CallHistoryExport
