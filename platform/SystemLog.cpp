// SPDX-License-Identifier: MIT
#include "SystemLog.h"

#include "ControlEscapes.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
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
    // Every log entry comes here: the date part of the stamp is formatted
    // once a second (localtime_r reads the time zone once, where
    // QDateTime::currentDateTime looks at /etc/localtime each time).
    static std::mutex mutex;
    static std::time_t formattedSecond = -1;
    static char date[32] = {};
    const QByteArray body = ControlEscapes::escapedKeepingTabAndLineFeed(text).toUtf8();
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);

    std::lock_guard lock(mutex);
    if (now.tv_sec != formattedSecond) {
        std::tm local {};
        ::localtime_r(&now.tv_sec, &local);
        if (std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local) == 0)
            date[0] = '\0';
        formattedSecond = now.tv_sec;
    }
    char prefix[96];
    const int length = std::snprintf(prefix, sizeof prefix, "%s.%03ld %s[%ld] ", date, now.tv_nsec / 1'000'000,
                                     processName().constData(), long(::getpid()));
    QByteArray line;
    line.reserve(length + body.size() + 1);
    line.append(prefix, qsizetype(std::min<int>(std::max(length, 0), int(sizeof prefix) - 1)));
    line.append(body);
    line.append('\n');
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace SystemLog
