// SPDX-License-Identifier: MIT
// The monitor with one phone source, on private buses: from the stand-in's
// signal of a ring (modem-simulator's CallAdded, kdeconnect-simulator's
// callReceived) to osascript having started, over 1000 calls, against a bare
// QProcess start of the same program in the same run.
#include "BenchMain.h"
#include "MonitorBench.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>
#include <QProcess>

#include <vector>

using namespace Qt::StringLiterals;
using namespace MonitorBench;

namespace {

constexpr int callCount = 1000;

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

// The stand-in of the service the source follows: its bus and name.
struct Service
{
    const char *program;
    bool onSystemBus;
    QString name;
};

void run(benchmark::State &state, const QString &enabledKey, const Service &service, const QByteArray &scenario)
{
    for (auto _ : state) {
        MonitorSandbox sandbox;
        if (!startSandbox(sandbox, E2eSupport::onlySource(enabledKey))) {
            state.SkipWithError("no sandbox");
            return;
        }
        const QString scenarioFile = sandbox.writeHomeFile(u"calls.txt"_s, scenario);
        if (scenarioFile.isEmpty()) {
            state.SkipWithError("cannot write the scenario");
            return;
        }
        const QString stampFile = sandbox.homeFile(u"stamps.txt"_s);
        QProcess simulator, monitor;
        // The stand-in on its bus before the monitor looks for it.
        if (!E2eSupport::startStandIn(simulator, QString::fromUtf8(service.program),
                { u"--quiet"_s, u"--attach-timeout"_s, u"30000"_s, u"--stamp"_s, stampFile, scenarioFile },
                sandbox.environment())
            || !(service.onSystemBus ? sandbox.systemBus() : sandbox.sessionBus()).waitForName(service.name)) {
            state.SkipWithError("the stand-in did not start");
            return;
        }
        if (!startMonitor(monitor, sandbox) || !simulator.waitForFinished(300000) || simulator.exitCode() != 0) {
            state.SkipWithError("the scenario did not finish");
            stopProcess(monitor);
            return;
        }
        stopProcess(monitor);

        const std::vector<double> viaMonitor = latenciesUs(readStamps(stampFile), readStamps(probeFile(sandbox)));
        countAgainstBare(state, "signal", viaMonitor, bareStarts(sandbox, callCount), callCount);
    }
}

// The modem's path includes one round trip: the call's properties are read
// when CallAdded comes.
void BM_ModemRingToScriptStart(benchmark::State &state)
{
    run(state, u"modemEnabled"_s, {CORVANE_BENCH_MODEM, true, u"org.freedesktop.ModemManager1"_s}, modemScenario());
}

void BM_KdeConnectRingToScriptStart(benchmark::State &state)
{
    run(state, u"kdeConnectEnabled"_s, {CORVANE_BENCH_KDECONNECT, false, u"org.kde.kdeconnect"_s},
        kdeConnectScenario());
}

} // namespace

BENCHMARK(BM_ModemRingToScriptStart)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KdeConnectRingToScriptStart)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
