// SPDX-License-Identifier: MIT
#include "SystemLog.h"

#include "ControlEscapes.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace SystemLog {

static QByteArray processName()
{
    // Read once from /proc so that entries written before (or without) a
    // QCoreApplication still carry the name.
    static const QByteArray name = [] {
        QFile comm(QStringLiteral("/proc/self/comm"));
        if (comm.open(QIODevice::ReadOnly))
            return comm.readAll().trimmed();
        return QByteArray("corvane");
    }();
    return name;
}

void write(const QString &text)
{
    static std::mutex mutex;
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8()
        + ' ' + processName() + '[' + QByteArray::number(qint64(::getpid())) + "] "
        + ControlEscapes::escapedKeepingTabAndLineFeed(text).toUtf8() + '\n';
    std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace SystemLog
