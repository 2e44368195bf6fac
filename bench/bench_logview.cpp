// SPDX-License-Identifier: MIT
#include "KVE_LoggingScrollView.h"
#include "RtfWriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString callLine = u"Incoming call from +15555550100 (Ann Lee), call id 123"_s;
const QString errorLine = u"Attach failure: Skype answered ERROR 68"_s;

// Wide enough that an entry takes one line. The document lays out in 26.6
// fixed point, so its height ends at 2^25 pixels: a million entries that each
// wrap onto two lines would pass it, and appending would then crawl.
int oneLineWidth(const KVE_LoggingScrollView &view)
{
    const QString entry = KVE_LoggingScrollView::entryText(QString(60, u'M'), true);
    return QFontMetrics(view.logFont()).horizontalAdvance(entry) + 60;
}

// A view on screen (so that redrawing really paints) holding entries lines,
// scrolled to the end. The lines go straight into the store: appending each
// with its redraw would take minutes for the large logs.
std::unique_ptr<KVE_LoggingScrollView> shownView(int entries)
{
    auto view = std::make_unique<KVE_LoggingScrollView>();
    view->resize(std::max(600, oneLineWidth(*view)), 400);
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

// Resident memory in bytes, after handing freed memory back to the system.
qint64 residentBytes()
{
    malloc_trim(0);
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Entries of 60 characters of text (85 with the stamp, its space and the line feed).
QString sixtyCharacters(int i)
{
    return QString(u"CALL %1 STATUS RINGING from +15555550100 (Ann Lee) "_s.arg(i)).leftJustified(60, u'.', true);
}

QString textAt(int i)
{
    return i % 10 ? sixtyCharacters(i) : errorLine.leftJustified(60, u'.', true);
}

void fill(KVE_LoggingScrollView &view, int from, int to)
{
    LogTextStore *store = view.textView()->textStorage();
    for (int i = from; i < to; ++i) {
        const QString entry = KVE_LoggingScrollView::entryText(textAt(i), true);
        store->appendAttributedString(entry, view.logFont(), view.highlightColorForEntry(entry));
    }
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Microseconds per entry for count full appends (build, highlight, add,
// follow the end, redraw) starting with entry number first.
double appendMicroseconds(KVE_LoggingScrollView &view, int first, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = first; i < first + count; ++i)
        view.logEntryThreaded({textAt(i), true});
    return double(timer.nsecsElapsed()) / 1000.0 / count;
}

// Appending stays flat as the log grows: entries 1 to 10 000 against entries
// 990 001 to 1 000 000, in one run. The 980 000 between go straight into the
// store, as redrawing each of them would take far too long.
void BM_AppendFlatTo1M(benchmark::State &state)
{
    const bool repaints = state.range(0);
    for (auto _ : state) {
        auto view = shownView(0);
        KVE_LoggingScrollView::setRepaintsEachEntry(repaints);
        const auto start = std::chrono::steady_clock::now();
        const double first = appendMicroseconds(*view, 0, 10000);
        fill(*view, 10000, 990000);
        settle();
        view->scrollToEnd();
        settle();
        const double last = appendMicroseconds(*view, 990000, 10000);
        KVE_LoggingScrollView::setRepaintsEachEntry(true);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["first10k_us"] = first;
        state.counters["last10k_us"] = last;
        state.counters["ratio"] = last / first;
    }
}
BENCHMARK(BM_AppendFlatTo1M)
    ->Arg(1)->Arg(0)->ArgName("repaint")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// (VmRSS with 1 M entries - VmRSS with an empty log) / 1 M: a shown view with
// the document laid out, and the bare document for comparison.
void BM_MemoryPerEntry(benchmark::State &state)
{
    const bool shown = state.range(0);
    constexpr int entries = 1000000;
    for (auto _ : state) {
        auto view = std::make_unique<KVE_LoggingScrollView>();
        std::unique_ptr<LogTextStore> bare;
        if (shown) {
            view->resize(std::max(600, oneLineWidth(*view)), 400);
            view->show();
        } else {
            bare = std::make_unique<LogTextStore>();
        }
        settle();
        const qint64 before = residentBytes();
        if (shown) {
            fill(*view, 0, entries);
            settle();
            view->scrollToEnd();
            settle();
        } else {
            for (int i = 0; i < entries; ++i) {
                const QString entry = KVE_LoggingScrollView::entryText(textAt(i), true);
                bare->appendAttributedString(entry, view->logFont(), view->highlightColorForEntry(entry));
            }
        }
        const qint64 after = residentBytes();
        const qint64 length = shown ? view->textView()->textStorage()->length() : bare->length();
        state.counters["bytes_per_entry"] = double(after - before) / entries;
        state.counters["utf16_bytes_per_entry"] = double(length) * 2 / entries;
        state.counters["ratio"] = double(after - before) / (double(length) * 2);
    }
}
BENCHMARK(BM_MemoryPerEntry)->Arg(1)->Arg(0)->ArgName("shown")->Iterations(1)->Unit(benchmark::kSecond);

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

// One line of about 1 MB through the log: built, cut to the limit, highlighted,
// added and drawn. The kinds must stay within 10x of plain ASCII.
QString longLine(int kind)
{
    constexpr qsizetype size = 1000000;
    QString piece;
    switch (kind) {
    case 0:
        piece = u"Incoming call from Ann Lee "_s;
        break;
    case 1:
        piece = u"Appel de Ren\u00e9e L\u00e9vesque \u00e0 c\u00f4t\u00e9 "_s;
        break;
    case 2:
        piece = u"AnnLeeDisplayName"_s;
        break;
    default:
        piece = u"\u0301\u0316"_s;
        break;
    }
    QString line = kind == 3 ? u"e"_s : QString();
    line.reserve(size + piece.size());
    while (line.size() < size)
        line += piece;
    line.truncate(size);
    return line;
}

void BM_LongLine(benchmark::State &state)
{
    const QString line = longLine(int(state.range(0)));
    auto view = shownView(0);
    for (auto _ : state) {
        view->logEntryThreaded({line, true});
        state.PauseTiming();
        view->clear(nullptr);
        settle();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * line.size() * 2);
}
BENCHMARK(BM_LongLine)
    ->ArgName("kind")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_LongLineBuildOnly(benchmark::State &state)
{
    const QString line = longLine(int(state.range(0)));
    KVE_LoggingScrollView view;
    for (auto _ : state) {
        const QString entry = KVE_LoggingScrollView::entryText(line, true);
        benchmark::DoNotOptimize(view.highlightColorForEntry(entry));
    }
}
BENCHMARK(BM_LongLineBuildOnly)->ArgName("kind")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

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
