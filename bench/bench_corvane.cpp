// SPDX-License-Identifier: MIT
// From incomingCallDetected() being called to the runner's process having
// started (the probe runner records CLOCK_MONOTONIC at entry), against a bare
// QProcess start of the same probe.
#include "AppController.h"
#include "BenchMain.h"
#include "ScriptRunner.h"
#include "TestSupport.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

QString g_records;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The entry time of the one probe run since the last call; the records go.
qint64 takeProbeEntry(benchmark::State &state)
{
    QDir dir(g_records);
    const QStringList clocks = dir.entryList({u"*.clock"_s}, QDir::Files);
    if (clocks.size() != 1) {
        state.SkipWithError("the probe did not run exactly once");
        return 0;
    }
    QFile file(dir.filePath(clocks.first()));
    qint64 entry = 0;
    if (file.open(QIODevice::ReadOnly))
        entry = file.readAll().toLongLong();
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
    return entry;
}

void BM_DetectionToRunnerStart(benchmark::State &state)
{
    AppController controller;
    const QString identifier = u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s;
    for (auto _ : state) {
        const qint64 start = monotonicNs();
        controller.incomingCallDetected(u"+15555550100"_s, u"Ann \"Lee\""_s, identifier, u"Skype"_s);
        // The runner works beside the controller: its end comes through the event loop.
        QEventLoop loop;
        QObject::connect(controller.scriptRunner(), &ScriptRunner::idle, &loop, &QEventLoop::quit);
        if (!controller.scriptRunner()->isIdle())
            loop.exec();
        const qint64 entry = takeProbeEntry(state);
        state.SetIterationTime(double(entry - start) / 1e9);
    }
}
BENCHMARK(BM_DetectionToRunnerStart)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_BareProcessStart(benchmark::State &state)
{
    const QString probe = QStringLiteral(CORVANE_SCRIPT_PROBE);
    const QByteArray script = AppController::detectionScript(u"+15555550100"_s, u"Ann \"Lee\""_s,
                                                             u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s, u"Skype"_s).toUtf8();
    for (auto _ : state) {
        const qint64 start = monotonicNs();
        QProcess process;
        process.start(probe, {});
        process.write(script);
        process.closeWriteChannel();
        process.waitForFinished();
        const qint64 entry = takeProbeEntry(state);
        state.SetIterationTime(double(entry - start) / 1e9);
    }
}
BENCHMARK(BM_BareProcessStart)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Never the user's settings or PATH: a private home, and a PATH whose
    // only osascript is the probe.
    const TestSupport::TemporaryHome home;
    if (!home.isValid())
        return 1;
    const QByteArray root = QFile::encodeName(home.path());
    const TestSupport::EnvGuard path("PATH", root + "/bin");
    const TestSupport::EnvGuard records("CORVANE_PROBE_DIR", root + "/records");
    const TestSupport::EnvGuard platform("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(home.path() + u"/bin"_s);
    QDir().mkpath(home.path() + u"/records"_s);
    if (!QFile::link(QStringLiteral(CORVANE_SCRIPT_PROBE), home.path() + u"/bin/osascript"_s))
        return 1;
    g_records = home.path() + u"/records"_s;

    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
