// SPDX-License-Identifier: MIT
// The tracker's cost per Skype line. Targets: at least 1 M lines/s on the
// realistic stream, within 4x of merely splitting the same lines at spaces,
// and per-line cost with 100 000 stale records within 1.5x of that with 10.
#include "AppController.h"

#include <QCoreApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

class QuietSkype : public SkypeApi
{
public:
    void setSkypeDelegate(SkypeApiDelegate *) override { }
    bool isSkypeRunning() override { return true; }
    bool isSkypeAvailable() override { return true; }
    void connect() override { }
    void disconnect() override { }
    // The transport hands GET replies on as notifications: the stream has them.
    std::optional<QString> sendSkypeCommand(const QString &) override { return std::nullopt; }
};

// About 20 calls at once, each as Skype reports it: conference, rings, the
// three properties, progress lines, a DURATION line a second, the finish and
// a late status line; other objects' lines in between.
QStringList realisticStream()
{
    constexpr int concurrent = 20;
    constexpr int seconds = 30;
    QList<QStringList> calls;
    for (int c = 0; c < concurrent; ++c) {
        const QString id = QString::number(1000 + c);
        const QString call = u"CALL "_s + id + u' ';
        QStringList lines { call + u"CONF_ID 0"_s, call + u"STATUS RINGING"_s, call + u"TYPE INCOMING_PSTN"_s,
            call + u"PSTN_NUMBER +1555555%1"_s.arg(1000 + c), call + u"PARTNER_DISPNAME Caller Number %1"_s.arg(c),
            call + u"STATUS RINGING"_s, call + u"STATUS INPROGRESS"_s, call + u"VIDEO_STATUS VIDEO_NONE"_s,
            call + u"VAA_INPUT_STATUS FALSE"_s };
        for (int s = 1; s <= seconds + c % 7; ++s)
            lines << call + u"DURATION "_s + QString::number(s);
        lines << call + u"STATUS FINISHED"_s << call + u"VAA_INPUT_STATUS FALSE"_s;
        calls << lines;
    }
    const QStringList chatter { u"USER alice ONLINESTATUS ONLINE"_s, u"CONTACTS FOCUSED"_s,
        u"USER bob MOOD_TEXT back at 5"_s, u"CONNSTATUS ONLINE"_s };
    QStringList stream;
    for (int step = 0, more = 1; more; ++step) {
        more = 0;
        for (const QStringList &lines : calls) {
            if (step < lines.size()) {
                stream << lines.at(step);
                more = 1;
            }
        }
        if (step % 2 == 0)
            stream << chatter.at(step % chatter.size());
    }
    return stream;
}

void runStream(benchmark::State &state, int staleRecords)
{
    const QStringList stream = realisticStream();
    QuietSkype skype;
    AppController controller;
    controller.setSkypeApi(&skype);
    controller.setScriptHandler([](const QString &, const QString &source) { benchmark::DoNotOptimize(source.size()); });
    for (int i = 0; i < staleRecords; ++i)
        controller.parseString(u"CALL "_s + QString::number(500000 + i) + u" STATUS MISSED"_s);
    for (auto _ : state) {
        for (const QString &line : stream)
            controller.parseString(line);
    }
    state.SetItemsProcessed(state.iterations() * stream.size());
    state.counters["records"] = double(controller.callCount());
}

void BM_TrackerStream(benchmark::State &state)
{
    runStream(state, 0);
}

void BM_SplitStream(benchmark::State &state)
{
    const QStringList stream = realisticStream();
    for (auto _ : state) {
        for (const QString &line : stream) {
            const QStringList words = line.split(u' ');
            benchmark::DoNotOptimize(words.constData());
        }
    }
    state.SetItemsProcessed(state.iterations() * stream.size());
}

void BM_TrackerStreamStaleRecords(benchmark::State &state)
{
    runStream(state, int(state.range(0)));
}

} // namespace

BENCHMARK(BM_TrackerStream);
BENCHMARK(BM_SplitStream);
BENCHMARK(BM_TrackerStreamStaleRecords)->Arg(10)->Arg(100000);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
