// SPDX-License-Identifier: MIT
// The HTML import on hostile and on ordinary input: deeply nested and flat
// HTML of 100 KB and 1 MB. Linear time shows as a 1 MB run within about 10x
// the 100 KB run of the same kind.
#include "KVE_NSStringAdditions.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;

namespace {

enum Kind { Nested, Flat };

QString html(Kind kind, qsizetype size)
{
    // Nested: one unclosed <div> after another, text at the bottom.
    // Flat: paragraphs with inline markup and references, as pages have.
    const QString piece = kind == Nested ? u"<div>"_s : u"<p>Lorem <b>ipsum</b> &amp; dolor&nbsp;sit.</p>\n"_s;
    return piece.repeated(size / piece.size()) + u"x"_s;
}

void BM_FlattenHTML(benchmark::State &state)
{
    const auto kind = Kind(state.range(0));
    const QString text = html(kind, state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(S::flattenHTML(text));
    state.SetLabel(kind == Nested ? "nested" : "flat");
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}

} // namespace

BENCHMARK(BM_FlattenHTML)
    ->ArgsProduct({{Nested, Flat}, {100 * 1000, 1000 * 1000}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

BENCHMARK_MAIN();
