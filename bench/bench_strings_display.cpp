// SPDX-License-Identifier: MIT
// Fitting long text to a drawn width with a real font (DejaVu Sans), beside
// one measurement of the whole text: the truncation should cost a small
// multiple of that, however long the text.
#include "BenchMain.h"
#include "KVE_NSStringAdditions.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QString>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;

namespace {

constexpr qreal fitWidth = 200;

S::TextAttributes attributes()
{
    S::TextAttributes a;
    a.font = QFont(u"DejaVu Sans"_s);
    a.font.setPixelSize(13);
    return a;
}

// Words of 1 to 9 letters between single spaces.
QString prose(qsizetype size)
{
    QRandomGenerator random(3);
    QString s;
    s.reserve(size);
    while (s.size() < size) {
        const int letters = 1 + int(random.bounded(9));
        for (int i = 0; i < letters && s.size() < size; ++i)
            s += QChar(char16_t(u'a' + random.bounded(26)));
        if (s.size() < size)
            s += u' ';
    }
    return s;
}

void BM_DrawnWidth(benchmark::State &state)
{
    const QString text = prose(state.range(0));
    const S::TextAttributes a = attributes();
    for (auto _ : state)
        benchmark::DoNotOptimize(S::drawnWidth(text, a));
    state.SetComplexityN(state.range(0));
}

void BM_TruncateString(benchmark::State &state)
{
    const QString text = prose(state.range(0));
    const S::TextAttributes a = attributes();
    const bool head = state.range(1) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(S::truncateString(text, fitWidth, a, head));
    state.SetLabel(head ? "head" : "tail");
}

} // namespace

BENCHMARK(BM_DrawnWidth)->Arg(8000)->Arg(80000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TruncateString)
    ->Args({ 8000, 0 })
    ->Args({ 8000, 1 })
    ->Args({ 80000, 0 })
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Text measurement needs a GUI application; the offscreen platform will do.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
