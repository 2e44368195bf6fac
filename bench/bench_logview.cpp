// SPDX-License-Identifier: MIT
#include "KVE_LoggingScrollView.h"
#include "KVE_LoggingScrollViewNSStringAdditions.h"
#include "RtfWriter.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString callLine = u"Incoming call from +15555550100 (Ann Lee), call id 123"_s;
const QString errorLine = u"Attach failure: Skype answered ERROR 68"_s;

// A view on screen (so that redrawing really paints) holding entries lines,
// scrolled to the end. The lines go straight into the store: appending each
// with its redraw would take minutes for the large logs.
std::unique_ptr<KVE_LoggingScrollView> shownView(int entries)
{
    auto view = std::make_unique<KVE_LoggingScrollView>();
    view->resize(600, 400);
    view->show();
    LogTextStore *store = view->textView()->textStorage();
    for (int i = 0; i < entries; ++i) {
        const QString entry = KVE_LoggingScrollView::entryText(i % 10 ? callLine : errorLine, true);
        store->appendAttributedString(entry, view->logFont(), view->highlightColorForEntry(entry));
    }
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    view->scrollToEnd();
    QCoreApplication::processEvents();
    return view;
}

// One append as the GUI thread runs it: build, highlight, add, follow the end, redraw.
void BM_AppendEntry(benchmark::State &state)
{
    auto view = shownView(int(state.range(0)));
    int i = 0;
    for (auto _ : state)
        view->logEntryThreaded({++i % 10 ? callLine : errorLine, true});
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendEntry)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The whole road: queued from the caller, appended when the loop runs.
void BM_LogEntryQueued(benchmark::State &state)
{
    auto view = shownView(0);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            view->logEntry(callLine, true);
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_LogEntryQueued)->Unit(benchmark::kMillisecond);

void BM_EntryText(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(KVE_LoggingScrollView::entryText(u"say \\r\"hi\\r\" \\tnow\\n"_s, true));
}
BENCHMARK(BM_EntryText);

void BM_HighlightDefaults(benchmark::State &state)
{
    KVE_LoggingScrollView view;
    const QString entry = state.range(0) ? u"2026-01-02 03:04:05.678 Appel de Ren\u00e9e L\u00e9vesque\n"_s
                                         : u"2026-01-02 03:04:05.678 "_s + callLine + u'\n';
    for (auto _ : state)
        benchmark::DoNotOptimize(view.highlightColorForEntry(entry));
}
BENCHMARK(BM_HighlightDefaults)->Arg(0)->Arg(1)->ArgName("nonAscii");

void BM_SaveRtf(benchmark::State &state)
{
    auto view = shownView(int(state.range(0)));
    const LogTextStore *store = view->textView()->textStorage();
    for (auto _ : state)
        benchmark::DoNotOptimize(RtfWriter::rtfFromText(store->string(), store->runs()));
    state.SetBytesProcessed(state.iterations() * store->length() * 2);
}
BENCHMARK(BM_SaveRtf)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every entry also goes to standard error; keep the figures readable.
    if (!std::freopen("/dev/null", "w", stderr))
        return 1;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
