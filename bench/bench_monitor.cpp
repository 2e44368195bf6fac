// SPDX-License-Identifier: MIT
// The monitor as a whole, on private buses:
// - from the simulated Skype's Notify of the line that completes an incoming
//   call to osascript having started, against a bare QProcess start of the
//   same program, over 1000 calls;
// - start-up: process start to "Corvane Skype Monitor launched." in the log,
//   against an empty Qt Widgets program.
#include "BenchMain.h"
#include "MonitorBench.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTimer>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace MonitorBench;

namespace {

constexpr int callCount = 1000;
constexpr int startupRuns = 20;

QByteArray callsScenario()
{
    // Each call completes at its PARTNER_DISPNAME line; the pause lets the
    // script of one call end before the next call begins.
    QByteArray scenario = "attach\n";
    for (int i = 0; i < callCount; ++i) {
        const QByteArray id = QByteArray::number(10000 + i);
        scenario += "<- CALL " + id + " TYPE INCOMING_PSTN\n<- CALL " + id + " PSTN_NUMBER " + callNumber(i).toUtf8()
            + "\n<- CALL " + id + " PARTNER_DISPNAME Caller " + QByteArray::number(i) + "\npause 15\n";
    }
    return scenario;
}

// The caller number of a completing line ("... PARTNER_DISPNAME Caller <i>").
std::optional<QString> completedCall(QByteArrayView line)
{
    constexpr QByteArrayView marker = " PARTNER_DISPNAME Caller ";
    const qsizetype at = line.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const int i = line.sliced(at + marker.size()).trimmed().toInt(&ok);
    return ok ? std::optional<QString>(callNumber(i)) : std::nullopt;
}

// Where the simulator stamps each line it sends.
QString stampFile(const MonitorSandbox &sandbox)
{
    return sandbox.homeFile(u"stamps.txt"_s);
}

// Starts the sandbox, writes the calls scenario and runs the simulator on it,
// until the simulated Skype is on the bus; else tells state why and returns
// false.
bool startSimulator(benchmark::State &state, MonitorSandbox &sandbox, QProcess &simulator)
{
    const char *error = nullptr;
    QString scenario;
    if (!startSandbox(sandbox, E2eSupport::skypeAlone()))
        error = "no sandbox";
    else if ((scenario = sandbox.writeHomeFile(u"calls.txt"_s, callsScenario())).isEmpty())
        error = "cannot write the scenario";
    else if (!E2eSupport::startStandIn(simulator, QStringLiteral(CORVANE_BENCH_SIMULATOR),
                 { u"--quiet"_s, u"--scale"_s, u"1"_s, u"--stamp"_s, stampFile(sandbox), scenario },
                 sandbox.environment())
        || !sandbox.sessionBus().waitForName(u"com.Skype.API"_s))
        error = "the simulator did not start";
    if (error)
        state.SkipWithError(error);
    return !error;
}

// The simulator's stamp of each completing line, by caller number.
QHash<QString, qint64> readSentStamps(const QString &path)
{
    QHash<QString, qint64> sent;
    QFile stamps(path);
    if (stamps.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : stamps.readAll().split('\n')) {
            if (const std::optional<QString> number = completedCall(line))
                sent.insert(*number, line.left(line.indexOf('\t')).toLongLong());
        }
    }
    return sent;
}

void BM_NotifyToScriptStart(benchmark::State &state)
{
    for (auto _ : state) {
        MonitorSandbox sandbox;
        QProcess simulator;
        if (!startSimulator(state, sandbox, simulator))
            return;
        QProcess monitor;
        if (!startMonitor(monitor, sandbox) || !simulator.waitForFinished(300000) || simulator.exitCode() != 0) {
            state.SkipWithError("the scenario did not finish");
            stopProcess(monitor);
            return;
        }
        stopProcess(monitor);

        const std::vector<double> viaMonitor
            = latenciesUs(readSentStamps(stampFile(sandbox)), readStamps(probeFile(sandbox)));
        countAgainstBare(state, "notify", viaMonitor, bareStarts(sandbox, callCount), callCount);
    }
}

// Takes every Notify, as a client that has attached, and notes when the
// completing line of each call arrived.
class StampingClient : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.Skype.API.Client")
public:
    QHash<QString, qint64> received;
public Q_SLOTS:
    void Notify(const QString &line)
    {
        const qint64 now = monotonicNs();
        if (const std::optional<QString> number = completedCall(line.toUtf8()))
            received.insert(*number, now);
    }
};

// The D-Bus part alone: the simulator's Notify to a bare client's slot.
void BM_NotifyDelivery(benchmark::State &state)
{
    for (auto _ : state) {
        MonitorSandbox sandbox;
        QProcess simulator;
        if (!startSimulator(state, sandbox, simulator))
            return;
        QDBusConnection bus = sandbox.sessionBus().connect(u"bench-client-"_s + sandbox.sessionBus().address());
        StampingClient client;
        bus.registerObject(u"/com/Skype/Client"_s, &client, QDBusConnection::ExportAllSlots);
        for (const QString &command : {u"NAME Bench"_s, u"PROTOCOL 5"_s}) {
            QDBusMessage call = QDBusMessage::createMethodCall(u"com.Skype.API"_s, u"/com/Skype"_s,
                                                               u"com.Skype.API"_s, u"Invoke"_s);
            call << command;
            bus.call(call, QDBus::Block, 5000);
        }
        // Wait in an event loop, so that each Notify is taken as it comes.
        QEventLoop loop;
        QObject::connect(&simulator, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        if (simulator.state() != QProcess::NotRunning)
            loop.exec();
        QCoreApplication::processEvents();
        const QHash<QString, qint64> sent = readSentStamps(stampFile(sandbox));
        std::vector<double> latencies;
        for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
            if (client.received.contains(it.key()))
                latencies.push_back(double(client.received.value(it.key()) - it.value()) / 1000.0);
        }
        bus.unregisterObject(u"/com/Skype/Client"_s);
        QDBusConnection::disconnectFromBus(bus.name());
        if (latencies.size() < size_t(callCount))
            state.SkipWithError("the client saw fewer calls than were sent");
        state.counters["calls_seen"] = double(latencies.size());
        state.counters["dbus_median_us"] = percentile(latencies, 0.5);
        state.counters["dbus_p95_us"] = percentile(latencies, 0.95);
    }
}

// Milliseconds from starting program to the first stderr line holding marker.
std::optional<double> timeToLine(const QString &program, const QByteArray &marker, const MonitorSandbox &sandbox)
{
    QProcess process;
    PrivateBus::endWithTest(process);
    process.setProcessEnvironment(sandbox.environment());
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer timer;
    timer.start();
    process.start(program, QStringList());
    QByteArray err;
    QDeadlineTimer deadline(30000);
    while (!err.contains(marker) && !deadline.hasExpired()) {
        if (!process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        err += process.readAllStandardError();
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    stopProcess(process);
    if (!err.contains(marker))
        return std::nullopt;
    return elapsed;
}

void BM_StartUp(benchmark::State &state)
{
    for (auto _ : state) {
        MonitorSandbox sandbox;
        if (!startSandbox(sandbox, E2eSupport::skypeAlone())) {
            state.SkipWithError("no sandbox");
            return;
        }
        std::vector<double> monitor, empty;
        for (int i = 0; i < startupRuns; ++i) {
            const auto m = timeToLine(QStringLiteral(CORVANE_BENCH_MONITOR), "Corvane Skype Monitor launched.", sandbox);
            const auto e = timeToLine(QStringLiteral(CORVANE_BENCH_EMPTY), "ready", sandbox);
            if (!m || !e) {
                state.SkipWithError("no launch line in the monitor's log");
                return;
            }
            monitor.push_back(*m);
            empty.push_back(*e);
        }
        state.counters["monitor_median_ms"] = percentile(monitor, 0.5);
        state.counters["monitor_p95_ms"] = percentile(monitor, 0.95);
        state.counters["empty_median_ms"] = percentile(empty, 0.5);
        state.counters["empty_p95_ms"] = percentile(empty, 0.95);
    }
}

} // namespace

BENCHMARK(BM_NotifyToScriptStart)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotifyDelivery)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

#include "bench_monitor.moc"
