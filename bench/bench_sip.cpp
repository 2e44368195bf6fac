// SPDX-License-Identifier: MIT
// The whole monitor following a SIP softphone: from a CALL_INCOMING event
// written to the ctrl_tcp socket (a stand-in server of the benchmark's own on
// 127.0.0.1) to osascript having started, against a bare QProcess start of
// the same program, over 1000 calls in the same run (one bare start after
// each call).
#include "BenchMain.h"
#include "MonitorBench.h"
#include "NetstringReader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace MonitorBench;

namespace {

constexpr int callCount = 1000;

QByteArray ctrlEvent(const char *type, int call)
{
    const QByteArray id = QByteArray::number(0x1000000 + call, 16);
    const QByteArray json = R"({"event":true,"type":")" + QByteArray(type)
        + R"(","class":"call","accountaor":"sip:me@127.0.0.1:5070","direction":"incoming",)"
          R"("peeruri":"sip:)" + callNumber(call).toUtf8() + R"(@127.0.0.1:5080","peerdisplayname":"Caller )"
        + QByteArray::number(call) + R"(","id":")" + id + R"(","param":""})";
    return NetstringReader::encode(json);
}

// The probe's records as they come: each new line read once.
class ProbeReader
{
public:
    explicit ProbeReader(const QString &path)
        : m_file(path)
    { }
    // The probe's entry stamp for number, once it has run (waits up to 10 s).
    std::optional<qint64> waitFor(const QString &number)
    {
        const QByteArray wanted = '\t' + number.toUtf8();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            if (!m_file.isOpen())
                m_file.open(QIODevice::ReadOnly);
            if (m_file.isOpen()) {
                m_pending += m_file.readAll();
                qsizetype end;
                while ((end = m_pending.indexOf('\n')) >= 0) {
                    const QByteArray line = m_pending.left(end);
                    m_pending.remove(0, end + 1);
                    if (line.endsWith(wanted))
                        return line.left(line.indexOf('\t')).toLongLong();
                }
            }
            QThread::usleep(200);
        }
        return std::nullopt;
    }

private:
    QFile m_file;
    QByteArray m_pending;
};

void BM_IncomingEventToScriptStart(benchmark::State &state)
{
    for (auto _ : state) {
        MonitorSandbox sandbox;
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost)) {
            state.SkipWithError("no loopback server");
            return;
        }
        QVariantMap settings = E2eSupport::onlySource(u"sipEnabled"_s);
        settings.insert(u"sipAddress"_s, QString(u"127.0.0.1:"_s + QString::number(server.serverPort())));
        if (!startSandbox(sandbox, settings)) {
            state.SkipWithError("no sandbox");
            return;
        }
        QProcess monitor;
        if (!startMonitor(monitor, sandbox) || !server.waitForNewConnection(30000)) {
            state.SkipWithError("the monitor did not connect");
            stopProcess(monitor);
            return;
        }
        std::unique_ptr<QTcpSocket> ctrl(server.nextPendingConnection());
        ProbeReader probe(probeFile(sandbox));
        // Each call through the monitor is followed by one bare start, so the
        // two see the same load on the machine.
        std::vector<double> viaMonitor, bare;
        for (int i = 0; i < callCount; ++i) {
            const QByteArray ring = ctrlEvent("CALL_INCOMING", i);
            const qint64 written = monotonicNs();
            ctrl->write(ring);
            ctrl->waitForBytesWritten(10000);
            const std::optional<qint64> started = probe.waitFor(callNumber(i));
            if (!started) {
                state.SkipWithError("osascript did not start for a call");
                stopProcess(monitor);
                return;
            }
            viaMonitor.push_back(double(*started - written) / 1000.0);
            ctrl->write(ctrlEvent("CALL_CLOSED", i));
            ctrl->waitForBytesWritten(10000);
            // As the Skype benchmark does: the script of one call ends
            // before anything else starts.
            QThread::msleep(15);

            if (const double micros = bareStart(sandbox, callNumber(callCount + i)); micros >= 0)
                bare.push_back(micros);
            // Both kinds start from the same quiet moment.
            QThread::msleep(15);
        }
        stopProcess(monitor);

        countAgainstBare(state, "sip", viaMonitor, bare, callCount);
    }
}

} // namespace

BENCHMARK(BM_IncomingEventToScriptStart)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
