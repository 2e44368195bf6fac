// SPDX-License-Identifier: MIT
// What a flood of spoofed Notify calls costs the GUI thread: a peer on the
// bus (a process of its own) sends 20 000 Notify calls to the transport,
// pipelined, while another peer owns com.Skype.API. Reported: the wall time
// until every call was answered, the GUI thread's CPU time meanwhile, and the
// longest time the GUI thread could not serve its event loop (the window,
// Skype's own lines) in all that.
#include "BenchMain.h"
#include "PrivateBus.h"
#include "SkypeDBusNames.h"
#include "SkypeDBusTransport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

constexpr int spoofCount = 20'000;

QString g_address;

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The spoofer: this program again, with --spoof, in a process of its own
// (as a hostile peer would be): sends the calls pipelined, waits for every
// answer and prints how many were refused.
int spoof(const QString &address, const QString &target)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, u"spoofer"_s);
    if (!bus.isConnected())
        return 2;
    int answered = 0;
    int refused = 0;
    for (int i = 0; i < spoofCount; ++i) {
        QDBusMessage call = QDBusMessage::createMethodCall(target, QString::fromUtf16(SkypeDBus::clientPath),
                                                           QString::fromUtf16(SkypeDBus::clientInterface),
                                                           QString::fromUtf16(SkypeDBus::notifyMethod));
        call << u"CALL 1 STATUS RINGING"_s;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 120'000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            if (w->isError() && w->error().name() == QString::fromUtf16(SkypeDBus::accessDenied))
                ++refused;
            if (++answered == spoofCount)
                QCoreApplication::quit();
        });
    }
    QCoreApplication::exec();
    std::printf("%d\n", refused);
    return 0;
}

void BM_SpoofedNotifyFlood(benchmark::State &state)
{
    QDBusConnection skype = QDBusConnection::connectToBus(g_address, u"skype"_s);
    if (!skype.interface()->registerService(QString::fromUtf16(SkypeDBus::service)).isValid()) {
        state.SkipWithError("cannot own com.Skype.API");
        return;
    }
    QDBusConnection monitor = QDBusConnection::connectToBus(g_address, u"monitor"_s);
    SkypeDBusTransport transport(monitor);
    double cpuMs = 0;
    double stallMs = 0;
    for (auto _ : state) {
        QProcess spoofer;
        PrivateBus::endWithTest(spoofer);
        spoofer.setProgram(QCoreApplication::applicationFilePath());
        spoofer.setArguments({u"--spoof"_s, g_address, monitor.baseService()});
        bool finished = false;
        QObject::connect(&spoofer, &QProcess::finished, &transport, [&finished] { finished = true; });
        const qint64 cpuStart = threadCpuNs();
        QElapsedTimer wall;
        wall.start();
        spoofer.start();
        // Waiting for events, not spinning: the CPU time counted is the
        // transport's. A 5 ms tick shows how long the GUI thread could not
        // serve anything else (the longest gap between two ticks).
        const QDeadlineTimer deadline(600'000);
        QTimer tick;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QObject::connect(&tick, &QTimer::timeout, &transport, [&] {
            stallMs = std::max(stallMs, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        tick.start(5);
        while (!finished && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        cpuMs += double(threadCpuNs() - cpuStart) / 1e6;
        if (!finished || spoofer.readAllStandardOutput().trimmed().toInt() != spoofCount)
            state.SkipWithError("not every spoofed Notify was refused");
    }
    state.counters["calls"] = spoofCount;
    state.counters["gui_cpu_ms"] = benchmark::Counter(cpuMs / double(state.iterations()));
    state.counters["gui_max_stall_ms"] = stallMs;
    skype.interface()->unregisterService(QString::fromUtf16(SkypeDBus::service));
}
BENCHMARK(BM_SpoofedNotifyFlood)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArrayView(argv[1]) == "--spoof")
        return spoof(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    // A bus of our own, never the user's.
    PrivateBus bus;
    if (!bus.start())
        return 1;
    g_address = bus.address();
    return runBenchmarks(argc, argv);
}

