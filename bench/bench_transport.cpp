// SPDX-License-Identifier: MIT
// What a flood of spoofed Notify calls costs the GUI thread: a peer on the
// bus (here a thread of its own with its own connection) sends 20 000 Notify
// calls to the transport, pipelined, while another peer owns com.Skype.API.
// Reported: the wall time until the GUI thread has answered all of them (it
// is busy or blocked for all of it) and the GUI thread's CPU time.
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
#include <QThread>

#include <atomic>
#include <csignal>
#include <ctime>
#include <sys/prctl.h>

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

// Sends the spoofed calls from its own thread and counts the answers.
class Spoofer : public QObject
{
    Q_OBJECT
public:
    std::atomic<int> refused{0};
    std::atomic<int> answered{0};

    void flood(const QString &target, int round)
    {
        const QString name = u"spoofer-"_s + QString::number(round);
        QDBusConnection bus = QDBusConnection::connectToBus(g_address, name);
        for (int i = 0; i < spoofCount; ++i) {
            QDBusMessage call = QDBusMessage::createMethodCall(target, QString::fromUtf16(SkypeDBus::clientPath),
                                                               QString::fromUtf16(SkypeDBus::clientInterface),
                                                               QString::fromUtf16(SkypeDBus::notifyMethod));
            call << u"CALL 1 STATUS RINGING"_s;
            auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 120'000), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                if (w->isError() && w->error().name() == QString::fromUtf16(SkypeDBus::accessDenied))
                    ++refused;
                if (++answered == spoofCount)
                    Q_EMIT done();
            });
        }
    }

Q_SIGNALS:
    void done();
};

void BM_SpoofedNotifyFlood(benchmark::State &state)
{
    QDBusConnection skype = QDBusConnection::connectToBus(g_address, u"skype"_s);
    if (!skype.interface()->registerService(QString::fromUtf16(SkypeDBus::service)).isValid()) {
        state.SkipWithError("cannot own com.Skype.API");
        return;
    }
    QDBusConnection monitor = QDBusConnection::connectToBus(g_address, u"monitor"_s);
    SkypeDBusTransport transport(monitor);
    QThread thread;
    auto *spoofer = new Spoofer;
    spoofer->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, spoofer, &QObject::deleteLater);
    thread.start();
    int round = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        spoofer->refused = 0;
        spoofer->answered = 0;
        bool finished = false;
        const QMetaObject::Connection done =
            QObject::connect(spoofer, &Spoofer::done, &transport, [&finished] { finished = true; });
        const qint64 cpuStart = threadCpuNs();
        QElapsedTimer wall;
        wall.start();
        QMetaObject::invokeMethod(spoofer, [spoofer, target = monitor.baseService(), r = ++round] {
            spoofer->flood(target, r);
        });
        const QDeadlineTimer deadline(600'000);
        while (!finished && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        cpuMs += double(threadCpuNs() - cpuStart) / 1e6;
        QObject::disconnect(done);
        if (!finished || spoofer->refused != spoofCount)
            state.SkipWithError("not every spoofed Notify was refused");
    }
    thread.quit();
    thread.wait();
    state.counters["calls"] = spoofCount;
    state.counters["gui_cpu_ms"] = benchmark::Counter(cpuMs / double(state.iterations()));
    skype.interface()->unregisterService(QString::fromUtf16(SkypeDBus::service));
}
BENCHMARK(BM_SpoofedNotifyFlood)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A bus of our own, never the user's.
    QProcess daemon;
    daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    QByteArray out;
    const QDeadlineTimer deadline(10'000);
    while (!out.contains('\n') && daemon.waitForReadyRead(int(deadline.remainingTime())))
        out += daemon.readAllStandardOutput();
    g_address = QString::fromUtf8(out.left(out.indexOf('\n')).trimmed());
    if (g_address.isEmpty())
        return 1;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    daemon.terminate();
    daemon.waitForFinished(5000);
    return 0;
}

#include "bench_transport.moc"
