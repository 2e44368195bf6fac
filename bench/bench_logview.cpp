// SPDX-License-Identifier: MIT
// The log view at the scale of a monitor that runs for months: appends with
// and without their redraw as the log grows to 10 M entries, a burst from
// another thread, memory per entry, wrapped entries and scrolling, streamed
// saves, find, and single lines of a megabyte.
#include "BenchMain.h"
#include "KVE_LoggingScrollView.h"
#include "LogFile.h"
#include "RtfWriter.h"
#include "SystemLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const QString errorLine = u"Attach failure: Skype answered ERROR 68"_s;

// Entries of 60 characters of text (85 with the stamp, its space and the line
// feed), one in ten highlighted as an error.
QString sixtyCharacters(qsizetype i)
{
    return QString(u"CALL %1 STATUS RINGING from +15555550100 (Ann Lee) "_s.arg(i)).leftJustified(60, u'.', true);
}

QString textAt(qsizetype i)
{
    return i % 10 ? sixtyCharacters(i) : errorLine.leftJustified(60, u'.', true);
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Wide enough that an entry takes one line.
int oneLineWidth(const KVE_LoggingScrollView &view)
{
    const QString entry = KVE_LoggingScrollView::entryText(QString(60, u'M'), true);
    return QFontMetrics(view.logFont()).horizontalAdvance(entry) + 60;
}

std::unique_ptr<KVE_LoggingScrollView> shownView(int width = 0, int height = 400)
{
    auto view = std::make_unique<KVE_LoggingScrollView>();
    view->resize(width > 0 ? width : std::max(600, oneLineWidth(*view)), height);
    view->show();
    settle();
    return view;
}

// Entries straight into the store, built and highlighted as the append does
// (the view keeps its line bookkeeping): appending 10 M entries each with its
// redraw would take a quarter of an hour.
void fill(KVE_LoggingScrollView &view, qsizetype from, qsizetype to)
{
    LogTextStore *store = view.textView()->textStorage();
    for (qsizetype i = from; i < to; ++i) {
        const QString entry = KVE_LoggingScrollView::entryText(textAt(i), true);
        store->appendAttributedString(entry, view.logFont(), view.highlightColorForEntry(entry));
    }
}

void followTheEnd(KVE_LoggingScrollView &view)
{
    view.scrollToEnd();
    view.textView()->displayNow();
    settle();
}

QFile *statusFile(const char *name)
{
    static QFile file;
    file.setFileName(QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? &file : nullptr;
}

// A figure of /proc/self/status in bytes (VmRSS, VmHWM).
qint64 statusBytes(const char *key)
{
    QFile *status = statusFile("/proc/self/status");
    if (!status)
        return -1;
    const QList<QByteArray> lines = status->readAll().split('\n');
    status->close();
    for (const QByteArray &line : lines) {
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Resident memory, after handing freed memory back to the system.
qint64 residentBytes()
{
    malloc_trim(0);
    return statusBytes("VmRSS:");
}

// Makes the peak resident memory start again from the current one.
void resetPeak()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + qsizetype(values.size() / 2), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Microseconds of each of count appends as the GUI thread runs them.
std::vector<double> timedAppends(KVE_LoggingScrollView &view, qsizetype first, qsizetype count)
{
    std::vector<double> times;
    times.reserve(size_t(count));
    QElapsedTimer timer;
    for (qsizetype i = first; i < first + count; ++i) {
        timer.start();
        view.logEntryThreaded({textAt(i), true});
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    return times;
}

// Append with its immediate redraw (only the new line painted, the rest
// scrolled) at 0, 1 M and 10 M entries: median at most 100 µs.
void BM_AppendWithRedraw(benchmark::State &state)
{
    const qsizetype entries = state.range(0);
    for (auto _ : state) {
        auto view = shownView();
        fill(*view, 0, entries);
        followTheEnd(*view);
        const std::vector<double> times = timedAppends(*view, entries, 2000);
        state.counters["median_us"] = median(times);
        state.counters["p99_us"] = percentile(times, 0.99);
    }
}
BENCHMARK(BM_AppendWithRedraw)
    ->ArgName("entries")->Arg(0)->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(benchmark::kSecond);

// Append without a redraw (stamp, unescape, highlight, store, line
// bookkeeping): at most 5 µs. mirror:1 adds the standard-error copy of the
// entry (SystemLog::write), as the application runs.
void BM_AppendWithoutRedraw(benchmark::State &state)
{
    const qsizetype entries = state.range(0);
    const bool mirror = state.range(1);
    for (auto _ : state) {
        auto view = shownView();
        fill(*view, 0, entries);
        followTheEnd(*view);
        KVE_LoggingScrollView::setRepaintsEachEntry(false);
        KVE_LoggingScrollView::setMirrorsEachEntry(mirror);
        const std::vector<double> times = timedAppends(*view, entries, 100000);
        KVE_LoggingScrollView::setMirrorsEachEntry(true);
        KVE_LoggingScrollView::setRepaintsEachEntry(true);
        state.counters["median_us"] = median(times);
        double sum = 0;
        for (const double t : times)
            sum += t;
        state.counters["mean_us"] = sum / double(times.size());
    }
}
BENCHMARK(BM_AppendWithoutRedraw)
    ->ArgNames({"entries", "mirror"})->ArgsProduct({{0, 1000000, 10000000}, {0, 1}})
    ->Iterations(1)->Unit(benchmark::kSecond);

// A burst of 10 000 entries queued from another thread. The longest gap
// between two turns of the event loop (a 0 ms timer) is the longest slice;
// a 10 ms timer must never wait more than 100 ms.
void BM_BurstFromAnotherThread(benchmark::State &state)
{
    constexpr int burst = 10000;
    for (auto _ : state) {
        auto view = shownView();
        fill(*view, 0, 100000);
        followTheEnd(*view);
        const qsizetype before = view->textView()->textStorage()->entryCount();

        QElapsedTimer clock;
        qint64 lastTurn = 0;
        qint64 longestTurn = 0;
        qint64 lastTick = 0;
        qint64 longestTickWait = 0;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestTurn = std::max(longestTurn, now - lastTurn);
            lastTurn = now;
        });
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(10);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestTickWait = std::max(longestTickWait, now - lastTick - 10'000'000);
            lastTick = now;
        });
        QEventLoop loop;
        QTimer done;
        done.setInterval(1);
        QObject::connect(&done, &QTimer::timeout, [&] {
            if (view->textView()->textStorage()->entryCount() >= before + burst)
                loop.quit();
        });
        clock.start();
        turns.start();
        ticks.start();
        done.start();
        std::thread worker([&view] {
            for (int i = 0; i < burst; ++i)
                view->logEntry(textAt(i), true);
        });
        loop.exec();
        const double total = double(clock.nsecsElapsed()) / 1e6;
        worker.join();
        // In order: the numbers of the burst's entries rise.
        const LogTextStore *store = view->textView()->textStorage();
        bool ordered = true;
        for (int i = 1; i < burst && ordered; ++i)
            ordered = store->entryText(before + i).mid(24) == KVE_LoggingScrollView::entryText(textAt(i), false);
        state.counters["drain_ms"] = total;
        state.counters["longest_slice_ms"] = double(longestTurn) / 1e6;
        state.counters["longest_timer_wait_ms"] = double(std::max<qint64>(longestTickWait, 0)) / 1e6;
        state.counters["in_order"] = ordered;
    }
}
BENCHMARK(BM_BurstFromAnotherThread)->Iterations(1)->Unit(benchmark::kMillisecond);

// (VmRSS with the entries shown - VmRSS with an empty log) per entry, against
// the entry's UTF-16 size: at most 1.5x.
void BM_MemoryPerEntry(benchmark::State &state)
{
    const qsizetype entries = state.range(0);
    for (auto _ : state) {
        auto view = shownView();
        const qint64 before = residentBytes();
        fill(*view, 0, entries);
        followTheEnd(*view);
        const qint64 after = residentBytes();
        const qint64 utf16 = view->textView()->textStorage()->length() * 2;
        state.counters["bytes_per_entry"] = double(after - before) / double(entries);
        state.counters["utf16_bytes_per_entry"] = double(utf16) / double(entries);
        state.counters["ratio"] = double(after - before) / double(utf16);
    }
}
BENCHMARK(BM_MemoryPerEntry)->ArgName("entries")->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(benchmark::kSecond);

// A 600-pixel-wide view where every entry takes two lines: appends stay flat
// to 10 M entries (no layout wall), and scrolling to any place takes at most
// 5 ms, the redraw included.
void BM_WrappedEntries(benchmark::State &state)
{
    constexpr qsizetype entries = 10000000;
    constexpr qsizetype sample = 10000;
    for (auto _ : state) {
        auto view = shownView(600, 400);
        fill(*view, 0, 1);
        followTheEnd(*view);
        state.counters["lines_per_entry"] = double(view->textView()->lineCount(0));
        const double first = median(timedAppends(*view, 1, sample));
        fill(*view, 1 + sample, entries - sample);
        followTheEnd(*view);
        const double last = median(timedAppends(*view, entries - sample, sample));
        state.counters["first10k_median_us"] = first;
        state.counters["last10k_median_us"] = last;
        state.counters["ratio"] = last / first;

        std::vector<double> scrolls;
        QScrollBar *scroller = view->verticalScroller();
        QElapsedTimer timer;
        for (int i = 0; i < 200; ++i) {
            const int value = int(QRandomGenerator::global()->bounded(scroller->maximum() + 1));
            timer.start();
            scroller->setValue(value);
            view->textView()->displayNow();
            scrolls.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        state.counters["scroll_median_ms"] = median(scrolls);
        state.counters["scroll_max_ms"] = percentile(scrolls, 1.0);
    }
}
BENCHMARK(BM_WrappedEntries)->Iterations(1)->Unit(benchmark::kSecond);

// 1 M entries saved as TXT and as RTF, streamed: the memory held beyond the
// log (peak resident memory during the save) at most 16 MiB; TXT at least
// 100 MB/s, the final sync included.
void BM_Save(benchmark::State &state)
{
    const bool rtf = state.range(0);
    constexpr qsizetype entries = 1000000;
    auto view = shownView();
    fill(*view, 0, entries);
    followTheEnd(*view);
    // On the disk, not in memory (/tmp may be a tmpfs).
    QTemporaryDir dir(QDir::currentPath() + u"/bench-save-XXXXXX"_s);
    const QString path = dir.filePath(rtf ? u"log.rtf"_s : u"log.txt"_s);
    const LogTextStore *store = view->textView()->textStorage();
    for (auto _ : state) {
        malloc_trim(0);
        resetPeak();
        const qint64 before = statusBytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        QString error;
        const bool saved = rtf ? LogFile::writeRichText(path, *store, &error)
                               : LogFile::writePlainText(path, *store, &error);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const qint64 peak = statusBytes("VmHWM:");
        if (!saved)
            state.SkipWithError(qPrintable(error));
        state.counters["held_MiB"] = double(peak - before) / (1024.0 * 1024.0);
        state.counters["MB_per_s"] = double(QFileInfo(path).size()) / 1e6 / seconds;
        state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    }
}
BENCHMARK(BM_Save)->ArgName("rtf")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// The find bar's search: a case-insensitive miss of an ASCII needle over 1 M
// entries (from the start, so it runs once through the log) at most 200 ms.
void BM_FindMiss(benchmark::State &state)
{
    const bool backwards = state.range(0);
    auto view = shownView();
    fill(*view, 0, 1000000);
    followTheEnd(*view);
    view->textView()->setSelectedRange({backwards ? view->textView()->textStorage()->length() : 0, 0});
    for (auto _ : state) {
        const auto result = view->findString(u"no such caller"_s, false, backwards);
        if (result != KVE_LoggingScrollView::FindResult::NotFound)
            state.SkipWithError("found");
    }
}
BENCHMARK(BM_FindMiss)->ArgName("backwards")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One line of about 1 MB through the log: built, cut to the limit,
// highlighted, added and drawn. Each kind within 10x of plain ASCII.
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
    auto view = shownView();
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

// The same without the view: building and highlighting only.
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

void BM_EntryText(benchmark::State &state)
{
    const QString text = state.range(0) ? u"say \\r\"hi\\r\" \\tnow\\n"_s : sixtyCharacters(12345);
    for (auto _ : state)
        benchmark::DoNotOptimize(KVE_LoggingScrollView::entryText(text, true));
}
BENCHMARK(BM_EntryText)->ArgName("escapes")->Arg(0)->Arg(1);

// The standard-error mirror of one entry, part of every append.
void BM_StandardErrorMirror(benchmark::State &state)
{
    const QString entry = KVE_LoggingScrollView::entryText(sixtyCharacters(7), true).chopped(1);
    for (auto _ : state)
        SystemLog::write(entry);
}
BENCHMARK(BM_StandardErrorMirror);

void BM_HighlightDefaults(benchmark::State &state)
{
    KVE_LoggingScrollView view;
    const QString entry = state.range(0) ? u"2026-01-02 03:04:05.678 Appel de Ren\u00e9e L\u00e9vesque\n"_s
                                         : u"2026-01-02 03:04:05.678 "_s + sixtyCharacters(7) + u'\n';
    for (auto _ : state)
        benchmark::DoNotOptimize(view.highlightColorForEntry(entry));
}
BENCHMARK(BM_HighlightDefaults)->Arg(0)->Arg(1)->ArgName("nonAscii");

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every entry also goes to standard error; keep the figures readable.
    if (!std::freopen("/dev/null", "w", stderr))
        return 1;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
