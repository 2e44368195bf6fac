// SPDX-License-Identifier: MIT
// What the benchmarks that run the whole monitor share besides its sandbox
// (tests/support/MonitorSandbox.h, which the end-to-end suites use too): the
// probe as osascript and its records, bare starts of the probe, the figures.
#pragma once

#include "E2eSupport.h"
#include "MonitorSandbox.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <vector>

namespace MonitorBench {

using namespace Qt::StringLiterals;

inline qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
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

// Where the probe notes its starts.
inline QString probeFile(const MonitorSandbox &sandbox)
{
    return sandbox.homeFile(u"probe.txt"_s);
}

// The sandbox started, with the probe as osascript and the monitor's settings.
inline bool startSandbox(MonitorSandbox &sandbox, const QVariantMap &settings)
{
    if (!sandbox.start(QStringLiteral(CORVANE_BENCH_PROBE)) || !sandbox.newHome() || !sandbox.writeSettings(settings))
        return false;
    sandbox.setVariable(u"PROBE_FILE"_s, probeFile(sandbox));
    return true;
}

// The monitor started in sandbox, its log dropped, ended with the benchmark.
inline bool startMonitor(QProcess &monitor, const MonitorSandbox &sandbox)
{
    PrivateBus::endWithTest(monitor);
    monitor.setProcessEnvironment(sandbox.environment());
    monitor.setStandardErrorFile(QProcess::nullDevice());
    monitor.start(QStringLiteral(CORVANE_BENCH_MONITOR), QStringList());
    return monitor.waitForStarted(10000);
}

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
inline double bareStart(const MonitorSandbox &sandbox, const QString &number)
{
    QProcess probe;
    probe.setProcessEnvironment(sandbox.environment());
    const qint64 before = monotonicNs();
    probe.start(QStringLiteral(CORVANE_BENCH_PROBE), QStringList());
    probe.write("number \"" + number.toUtf8() + "\"\n");
    probe.closeWriteChannel();
    probe.waitForFinished(10000);
    const QHash<QString, qint64> seen = readStamps(probeFile(sandbox));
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
inline std::vector<double> bareStarts(const MonitorSandbox &sandbox, int count)
{
    QFile::remove(probeFile(sandbox));
    std::vector<double> bare;
    for (int i = 0; i < count; ++i) {
        if (const double micros = bareStart(sandbox, callNumber(i)); micros >= 0)
            bare.push_back(micros);
    }
    return bare;
}

// The figures of a run through the monitor against bare starts:
// <path>_median_us and <path>_p95_us, the same of the bare starts, the calls
// seen and the ratio of the medians. A run that saw fewer calls than sent
// fails: its medians would be over what got through.
inline void countAgainstBare(benchmark::State &state, const std::string &path, const std::vector<double> &viaMonitor,
    const std::vector<double> &bare, qsizetype sent)
{
    if (qsizetype(viaMonitor.size()) < sent) {
        const std::string error = "the monitor saw " + std::to_string(viaMonitor.size()) + " of the "
            + std::to_string(sent) + " calls sent";
        state.SkipWithError(error.c_str());
    }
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

} // namespace MonitorBench
