// SPDX-License-Identifier: MIT
// The monitor with one phone source, on private buses: from the stand-in's
// signal of a ring (modem-simulator's CallAdded, kdeconnect-simulator's
// callReceived) to osascript having started, over 1000 calls, against a bare
// QProcess start of the same program in the same run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <sys/prctl.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int callCount = 1000;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void endWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

QString callNumber(int i)
{
    return u"+1555"_s + QString::number(10000 + i);
}

// A private bus of our own.
struct Bus
{
    QProcess daemon;
    QString address;
    bool start()
    {
        endWithParent(daemon);
        daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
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
};

// Two buses (session and system), a home with the monitor's settings, an
// osascript link to the probe.
struct Sandbox
{
    QTemporaryDir dir;
    Bus session, system;

    bool start(const char *enabledKey)
    {
        if (!dir.isValid() || !session.start() || !system.start())
            return false;
        const QString preferences = dir.filePath(u"home/.config/Library/Preferences"_s);
        QDir().mkpath(preferences);
        QDir().mkpath(dir.filePath(u"home/.local/share"_s));
        QDir().mkpath(dir.filePath(u"bin"_s));
        if (!QFile::link(QStringLiteral(CORVANE_BENCH_PROBE), dir.filePath(u"bin/osascript"_s)))
            return false;
        QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        for (const char *key : {"skypeEnabled", "sipEnabled", "modemEnabled", "kdeConnectEnabled"})
            plist += QByteArray("<key>") + key + "</key>" + (qstrcmp(key, enabledKey) == 0 ? "<true/>" : "<false/>");
        plist += "</dict></plist>\n";
        QFile file(preferences + u"/com.corvane.skypemonitor.plist"_s);
        return file.open(QIODevice::WriteOnly) && file.write(plist) == plist.size();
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
        env.insert(u"PROBE_FILE"_s, dir.filePath(u"probe.txt"_s));
        return env;
    }
};

// "<ns>\t<number>" lines, by number.
QHash<QString, qint64> readStamps(const QString &path)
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

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(20000))
        process.kill();
    process.waitForFinished(5000);
}

// Each call rings, waits a little for its script to end, and goes.
QByteArray modemScenario()
{
    QByteArray scenario = "modem m0 Bench Modem\nattach\npause 500\n";
    for (int i = 0; i < callCount; ++i) {
        const QByteArray call = "c" + QByteArray::number(i);
        scenario += "ring " + call + " m0 " + callNumber(i).toUtf8() + "\npause 15\nstate " + call
            + " terminated\ndelete " + call + "\n";
    }
    return scenario;
}

QByteArray kdeConnectScenario()
{
    QByteArray scenario = "phone bench Bench Phone\nattach\npause 500\n";
    for (int i = 0; i < callCount; ++i)
        scenario += "ring bench " + callNumber(i).toUtf8() + " Caller\npause 15\n";
    return scenario;
}

void run(benchmark::State &state, const char *enabledKey, const char *simulatorProgram, const QByteArray &scenario)
{
    for (auto _ : state) {
        Sandbox sandbox;
        if (!sandbox.start(enabledKey)) {
            state.SkipWithError("no private buses");
            return;
        }
        const QString scenarioFile = sandbox.dir.filePath(u"calls.txt"_s);
        QFile file(scenarioFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(scenario) != scenario.size()) {
            state.SkipWithError("cannot write the scenario");
            return;
        }
        file.close();
        const QString stampFile = sandbox.dir.filePath(u"stamps.txt"_s);
        QProcess simulator, monitor;
        endWithParent(simulator);
        endWithParent(monitor);
        simulator.setProcessEnvironment(sandbox.environment());
        simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        simulator.setStandardOutputFile(QProcess::nullDevice());
        simulator.start(QString::fromUtf8(simulatorProgram),
                        {u"--quiet"_s, u"--attach-timeout"_s, u"30000"_s, u"--stamp"_s, stampFile, scenarioFile});
        monitor.setProcessEnvironment(sandbox.environment());
        monitor.setStandardErrorFile(QProcess::nullDevice());
        if (!simulator.waitForStarted(10000)) {
            state.SkipWithError("the stand-in did not start");
            return;
        }
        // Let the stand-in take its name before the monitor looks for it.
        QDeadlineTimer settle(200);
        while (!settle.hasExpired())
            simulator.waitForReadyRead(int(settle.remainingTime()));
        monitor.start(QStringLiteral(CORVANE_BENCH_MONITOR), QStringList());
        if (!monitor.waitForStarted(10000) || !simulator.waitForFinished(300000) || simulator.exitCode() != 0) {
            state.SkipWithError("the scenario did not finish");
            stopProcess(monitor);
            return;
        }
        stopProcess(monitor);

        const QHash<QString, qint64> sent = readStamps(stampFile);
        const QHash<QString, qint64> started = readStamps(sandbox.dir.filePath(u"probe.txt"_s));
        std::vector<double> viaMonitor;
        for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
            if (started.contains(it.key()))
                viaMonitor.push_back(double(started.value(it.key()) - it.value()) / 1000.0);
        }

        // The same program started bare, one at a time, in the same run.
        QFile::remove(sandbox.dir.filePath(u"probe.txt"_s));
        std::vector<double> bare;
        for (int i = 0; i < callCount; ++i) {
            QProcess probe;
            probe.setProcessEnvironment(sandbox.environment());
            const qint64 before = monotonicNs();
            probe.start(QStringLiteral(CORVANE_BENCH_PROBE), QStringList());
            probe.write("number \"" + callNumber(i).toUtf8() + "\"\n");
            probe.closeWriteChannel();
            probe.waitForFinished(10000);
            const QHash<QString, qint64> seen = readStamps(sandbox.dir.filePath(u"probe.txt"_s));
            if (seen.contains(callNumber(i)))
                bare.push_back(double(seen.value(callNumber(i)) - before) / 1000.0);
        }

        state.counters["calls_seen"] = double(viaMonitor.size());
        state.counters["signal_median_us"] = percentile(viaMonitor, 0.5);
        state.counters["signal_p95_us"] = percentile(viaMonitor, 0.95);
        state.counters["bare_median_us"] = percentile(bare, 0.5);
        state.counters["bare_p95_us"] = percentile(bare, 0.95);
        state.counters["median_ratio"] = percentile(viaMonitor, 0.5) / std::max(1.0, percentile(bare, 0.5));
    }
}

// The modem's path includes one round trip: the call's properties are read
// when CallAdded comes.
void BM_ModemRingToScriptStart(benchmark::State &state)
{
    run(state, "modemEnabled", CORVANE_BENCH_MODEM, modemScenario());
}

void BM_KdeConnectRingToScriptStart(benchmark::State &state)
{
    run(state, "kdeConnectEnabled", CORVANE_BENCH_KDECONNECT, kdeConnectScenario());
}

} // namespace

BENCHMARK(BM_ModemRingToScriptStart)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KdeConnectRingToScriptStart)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
