// SPDX-License-Identifier: MIT
// What the benchmarks that run the whole monitor share: a private bus and a
// folder with HOME and an osascript link to the probe, the probe's records,
// and the statistics.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <sys/prctl.h>
#include <vector>

namespace MonitorSandbox {

using namespace Qt::StringLiterals;

inline qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Children end with the benchmark, even when it is interrupted.
inline void endWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// A dbus-daemon of our own, and a folder with HOME and an osascript link.
struct Sandbox
{
    QTemporaryDir dir;
    QProcess daemon;
    QString address;

    bool start()
    {
        if (!dir.isValid())
            return false;
        QDir(dir.path()).mkpath(u"bin"_s);
        QDir(dir.path()).mkpath(u"home/.config"_s);
        QDir(dir.path()).mkpath(u"home/.local/share"_s);
        if (!QFile::link(QStringLiteral(CORVANE_BENCH_PROBE), dir.filePath(u"bin/osascript"_s)))
            return false;
        endWithParent(daemon);
        daemon.start(u"dbus-daemon"_s, { u"--session"_s, u"--nofork"_s, u"--print-address=1"_s });
        if (!daemon.waitForStarted(10000))
            return false;
        QByteArray out;
        QDeadlineTimer deadline(10000);
        while (!out.contains('\n') && daemon.waitForReadyRead(int(deadline.remainingTime())))
            out += daemon.readAllStandardOutput();
        address = QString::fromUtf8(out.left(out.indexOf('\n')).trimmed());
        return !address.isEmpty();
    }
    ~Sandbox()
    {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = dir.filePath(u"home"_s);
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        env.insert(u"PATH"_s, dir.filePath(u"bin"_s) + u':' + env.value(u"PATH"_s));
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"PROBE_FILE"_s, dir.filePath(u"probe.txt"_s));
        return env;
    }
    bool waitForSkype()
    {
        // One connection per sandbox: a name is bound to its first bus.
        const QString name = u"bench-probe-"_s + address;
        bool found = false;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address, name);
            QDeadlineTimer deadline(10000);
            while (!found && !deadline.hasExpired()) {
                found = bus.interface()->isServiceRegistered(u"com.Skype.API"_s).value();
                if (!found)
                    QThread::msleep(10);
            }
        }
        QDBusConnection::disconnectFromBus(name);
        return found;
    }
};

inline QHash<QString, qint64> readProbe(const QString &path)
{
    QHash<QString, qint64> stamps;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return stamps;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            stamps.insert(QString::fromLatin1(parts[1]), parts[0].toLongLong());
    }
    return stamps;
}

inline void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(20000))
        process.kill();
    process.waitForFinished(5000);
}

} // namespace MonitorSandbox
