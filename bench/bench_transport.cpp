// SPDX-License-Identifier: MIT
// What a flood of spoofed Notify calls costs the GUI thread: a peer on the
// bus (a process of its own) sends 20 000 Notify calls to the transport,
// pipelined, while another peer owns com.Skype.API. Reported: the wall time
// until every call was answered, the GUI thread's CPU time meanwhile, and the
// longest time the GUI thread could not serve its event loop (the window,
// Skype's own lines) in all that.
//
// And 100 000 "CALL n STATUS RINGING" lines with new ids from a Skype
// (skype-simulator) that never answers GET, read by the controller's tracker:
// the lines handled per second and the GUI thread's longest stall, against
// the same flood handed to a delegate that only counts them.
#include "AppController.h"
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
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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

constexpr int ringCount = 100'000;

// Counts the lines, handing them on to next when there is one.
class CountingDelegate : public SkypeApiDelegate
{
public:
    explicit CountingDelegate(AppController *next)
        : m_next(next)
    { }
    QString clientApplicationName() const override { return u"Corvane Skype Monitor"_s; }
    void skypeAttachResponse(std::uint32_t code) override
    {
        attached = code == 1;
        if (m_next)
            m_next->skypeAttachResponse(code);
    }
    void skypeNotificationReceived(const QString &line) override
    {
        if (line.startsWith(u"CALL "_s))
            ++lines;
        if (m_next)
            m_next->skypeNotificationReceived(line);
    }
    void skypeBecameAvailable(const QVariant &) override { }
    void skypeBecameUnavailable(const QVariant &) override { }

    bool attached = false;
    int lines = 0;

private:
    AppController *m_next;
};

// One flood from a fresh simulator; the seconds it took and the longest stall.
bool ringFlood(benchmark::State &state, bool throughTracker, double &seconds, double &stallMs)
{
    QTemporaryDir dir;
    QByteArray scenario = "ignore GET CALL\nattach\n";
    for (int i = 0; i < ringCount; ++i)
        scenario += "<- CALL " + QByteArray::number(100000 + i) + " STATUS RINGING\n";
    QFile file(dir.filePath(u"flood.txt"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(scenario) != scenario.size()) {
        state.SkipWithError("cannot write the scenario");
        return false;
    }
    file.close();
    QDBusConnection bus = QDBusConnection::connectToBus(g_address, u"flood-%1"_s.arg(throughTracker));
    SkypeDBusTransport transport(bus);
    AppController controller;
    CountingDelegate delegate(throughTracker ? &controller : nullptr);
    transport.setSkypeDelegate(&delegate);
    if (throughTracker)
        controller.setSkypeApi(&transport);

    QProcess simulator;
    PrivateBus::endWithTest(simulator);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, g_address);
    simulator.setProcessEnvironment(env);
    simulator.setStandardOutputFile(QProcess::nullDevice());
    simulator.start(QStringLiteral(CORVANE_BENCH_SIMULATOR), { u"--quiet"_s, file.fileName() });
    const QDeadlineTimer deadline(600'000);
    while (
        !bus.interface()->isServiceRegistered(QString::fromUtf16(SkypeDBus::service)).value() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    transport.connect();
    while (!delegate.attached && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QTimer tick;
    QElapsedTimer sinceTick, wall;
    stallMs = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        stallMs = std::max(stallMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    wall.start();
    sinceTick.start();
    tick.start(5);
    while (delegate.lines < ringCount && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    seconds = double(wall.nsecsElapsed()) / 1e9;
    transport.disconnect();
    simulator.kill();
    simulator.waitForFinished(10'000);
    if (delegate.lines < ringCount) {
        state.SkipWithError("not every ring was handled");
        return false;
    }
    return true;
}

void BM_RingFloodWithoutAnswers(benchmark::State &state)
{
    // The controller reads its settings: from a home of its own.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + u"/.config"_s));
    for (auto _ : state) {
        double bareSeconds = 0, bareStall = 0, seconds = 0, stall = 0;
        if (!ringFlood(state, false, bareSeconds, bareStall) || !ringFlood(state, true, seconds, stall))
            return;
        state.SetIterationTime(seconds);
        state.counters["rings"] = ringCount;
        state.counters["lines_per_s"] = ringCount / seconds;
        state.counters["bare_lines_per_s"] = ringCount / bareSeconds;
        state.counters["rate_ratio"] = bareSeconds / seconds;
        state.counters["gui_max_stall_ms"] = stall;
        state.counters["bare_max_stall_ms"] = bareStall;
    }
}
BENCHMARK(BM_RingFloodWithoutAnswers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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

