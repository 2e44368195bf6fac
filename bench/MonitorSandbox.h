// SPDX-License-Identifier: MIT
// What the benchmarks that run the whole monitor share: private session and
// system buses, a folder with HOME (the monitor's settings in it) and an
// osascript link to the probe, the probe's records, and the statistics.
#pragma once

#include "PropertyList.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>

#include <benchmark/benchmark.h>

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

// The caller number of the benchmarks' call i: what the probe records.
inline QString callNumber(int i)
{
    return u"+1555"_s + QString::number(10000 + i);
}

// The monitor's settings with one call source on ("skypeEnabled",
// "sipEnabled", "modemEnabled" or "kdeConnectEnabled") and the others off.
inline QVariantMap onlySource(const QString &enabledKey)
{
    QVariantMap settings;
    for (const QString &key : { u"skypeEnabled"_s, u"sipEnabled"_s, u"modemEnabled"_s, u"kdeConnectEnabled"_s })
        settings.insert(key, key == enabledKey);
    return settings;
}

// A dbus-daemon of our own.
struct Bus
{
    QProcess daemon;
    QString address;

    bool start()
    {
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
    ~Bus()
    {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    // Waits (up to 10 s) until name has an owner on this bus.
    bool waitForName(const QString &name) const
    {
        // One connection per bus: a connection name is bound to its first bus.
        const QString connection = u"bench-probe-"_s + address;
        bool found = false;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address, connection);
            QDeadlineTimer deadline(10000);
            while (!found && !deadline.hasExpired()) {
                found = bus.interface()->isServiceRegistered(name).value();
                if (!found)
                    QThread::msleep(10);
            }
        }
        QDBusConnection::disconnectFromBus(connection);
        return found;
    }
};

// Both buses of the monitor, never the user's, and a folder with HOME (the
// monitor's settings written there) and bin/osascript, the probe.
struct Sandbox
{
    QTemporaryDir dir;
    Bus session, system;

    bool start(const QVariantMap &settings)
    {
        if (!dir.isValid() || !session.start() || !system.start())
            return false;
        const QString preferences = dir.filePath(u"home/.config/Library/Preferences"_s);
        QDir().mkpath(preferences);
        QDir().mkpath(dir.filePath(u"home/.local/share"_s));
        QDir().mkpath(dir.filePath(u"bin"_s));
        if (!QFile::link(QStringLiteral(CORVANE_BENCH_PROBE), dir.filePath(u"bin/osascript"_s)))
            return false;
        const QByteArray xml = PropertyList::writeXml(settings);
        QFile file(preferences + u"/com.corvane.skypemonitor.plist"_s);
        return !xml.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size();
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = dir.filePath(u"home"_s);
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        env.insert(u"PATH"_s, dir.filePath(u"bin"_s) + u':' + env.value(u"PATH"_s));
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.address);
        env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, system.address);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"PROBE_FILE"_s, probeFile());
        return env;
    }
    QString probeFile() const { return dir.filePath(u"probe.txt"_s); }
};

// "<ns>\t<number>" lines (the probe's records, the phone stand-ins' stamps):
// the stamp by number.
inline QHash<QString, qint64> readStamps(const QString &path)
{
    QHash<QString, qint64> stamps;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return stamps;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 2)
            stamps.insert(QString::fromUtf8(parts[1]), parts[0].toLongLong());
    }
    return stamps;
}

// One start of the probe by hand, as the monitor would start it for number;
// the probe's entry stamp less the time just before the start, in µs, or a
// negative value when it did not run.
inline double bareStart(const Sandbox &sandbox, const QString &number)
{
    QProcess probe;
    probe.setProcessEnvironment(sandbox.environment());
    const qint64 before = monotonicNs();
    probe.start(QStringLiteral(CORVANE_BENCH_PROBE), QStringList());
    probe.write("number \"" + number.toUtf8() + "\"\n");
    probe.closeWriteChannel();
    probe.waitForFinished(10000);
    const QHash<QString, qint64> seen = readStamps(sandbox.probeFile());
    return seen.contains(number) ? double(seen.value(number) - before) / 1000.0 : -1;
}

// From each stamp sent to the start of its call's script, in µs, for the
// calls that have both.
inline std::vector<double> latenciesUs(const QHash<QString, qint64> &sent, const QHash<QString, qint64> &started)
{
    std::vector<double> latencies;
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        if (started.contains(it.key()))
            latencies.push_back(double(started.value(it.key()) - it.value()) / 1000.0);
    }
    return latencies;
}

// The same program started bare count times, one after the other, after the
// monitor's run (its records are cleared first).
inline std::vector<double> bareStarts(const Sandbox &sandbox, int count)
{
    QFile::remove(sandbox.probeFile());
    std::vector<double> bare;
    for (int i = 0; i < count; ++i) {
        if (const double micros = bareStart(sandbox, callNumber(i)); micros >= 0)
            bare.push_back(micros);
    }
    return bare;
}

// The figures of a run through the monitor against bare starts:
// <path>_median_us and <path>_p95_us, the same of the bare starts, the calls
// seen and the ratio of the medians.
inline void countAgainstBare(benchmark::State &state, const std::string &path, const std::vector<double> &viaMonitor,
                             const std::vector<double> &bare)
{
    state.counters["calls_seen"] = double(viaMonitor.size());
    state.counters[path + "_median_us"] = percentile(viaMonitor, 0.5);
    state.counters[path + "_p95_us"] = percentile(viaMonitor, 0.95);
    state.counters["bare_median_us"] = percentile(bare, 0.5);
    state.counters["bare_p95_us"] = percentile(bare, 0.95);
    state.counters["median_ratio"] = percentile(viaMonitor, 0.5) / std::max(1.0, percentile(bare, 0.5));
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
