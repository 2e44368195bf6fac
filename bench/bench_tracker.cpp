// SPDX-License-Identifier: MIT
// The tracker's cost per Skype line. Targets: at least 1 M lines/s on the
// realistic stream, within 4x of merely splitting the same lines at spaces,
// and per-line cost with the calls list nearly full (calls that never end)
// within 1.5x of that with 10 such calls.
// One line of 1 MB (a display name, or a user's mood text) costs at most 3x
// the all-ASCII line of the same form, whatever its characters.
#include "AppController.h"
#include "BenchMain.h"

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
// a late status line; other objects' lines in between. Call ids from
// firstID on.
QStringList realisticStream(int firstID = 1000)
{
    constexpr int concurrent = 20;
    constexpr int seconds = 30;
    QList<QStringList> calls;
    for (int c = 0; c < concurrent; ++c) {
        const QString id = QString::number(firstID + c);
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
    // Ended calls are remembered by id, and lines about them make no record:
    // the rounds use fresh ids until the first round's are forgotten.
    QList<QStringList> rounds;
    for (int round = 0; round * 20 <= CallRecords::maxEnded; ++round)
        rounds << realisticStream(1000 + 20 * round);
    QuietSkype skype;
    AppController controller;
    controller.setSkypeApi(&skype);
    controller.setScriptHandler(
        [](const QString &, const QString &source, ScriptResultHandler) { benchmark::DoNotOptimize(source.size()); });
    for (int i = 0; i < staleRecords; ++i)
        controller.parseString(u"CALL "_s + QString::number(500000 + i) + u" STATUS RINGING"_s);
    qint64 lines = 0;
    qsizetype next = 0;
    for (auto _ : state) {
        const QStringList &stream = rounds.at(next++ % rounds.size());
        for (const QString &line : stream)
            controller.parseString(line);
        lines += stream.size();
    }
    state.SetItemsProcessed(lines);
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

enum class Text { Ascii, Accents, Token, Marks };

// size UTF-16 units of one kind of text.
QString longText(Text kind, qsizetype size)
{
    QString unit;
    switch (kind) {
    case Text::Ascii:
        unit = u"Lorem ipsum dolor sit amet, consectetur adipiscing elit "_s;
        break;
    case Text::Accents:
        unit = u"Zoë Ångström, café naïve, Łódź señor Dvořák Þór "_s;
        break;
    case Text::Token:
        unit = u"ZoëÅngströmcafénaïveŁódźseñorDvořákÞór"_s;
        break;
    case Text::Marks:
        // Two marks of different combining classes: canonical ordering has to
        // move every one of them.
        unit = u"\u0301\u0316"_s;
        break;
    }
    QString text = kind == Text::Marks ? u"a"_s : QString();
    text.reserve(size + unit.size());
    while (text.size() < size)
        text += unit;
    text.truncate(size);
    return text;
}

// range(0): the text kind; range(1): 0 for a display-name line, 1 for a line
// that is not about a call; range(2): the text's length.
void BM_TrackerLongLine(benchmark::State &state)
{
    const QString text = longText(Text(state.range(0)), state.range(2));
    const QString line = state.range(1) == 0 ? u"CALL 12 PARTNER_DISPNAME "_s + text : u"USER bob MOOD_TEXT "_s + text;
    QuietSkype skype;
    AppController controller;
    controller.setSkypeApi(&skype);
    controller.setScriptHandler([](const QString &, const QString &, ScriptResultHandler) {});
    for (auto _ : state)
        controller.parseString(line);
    state.SetBytesProcessed(state.iterations() * line.size() * qsizetype(sizeof(QChar)));
}

} // namespace

BENCHMARK(BM_TrackerStream);
BENCHMARK(BM_SplitStream);
// The calls list holds at most CallRecords::maxOpen records; the stream's own
// 20 calls fit beside the stale ones.
BENCHMARK(BM_TrackerStreamStaleRecords)->Arg(10)->Arg(CallRecords::maxOpen - 20);
BENCHMARK(BM_TrackerLongLine)
    ->ArgNames({ "text", "other", "size" })
    ->ArgsProduct({ { int(Text::Ascii), int(Text::Accents), int(Text::Token), int(Text::Marks) }, { 0, 1 },
        { 1 << 20 } })
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
