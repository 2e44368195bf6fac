// SPDX-License-Identifier: MIT
// CSV lines and every-match regular-expression search, each beside the plain
// Qt call that does the nearest thing: QString::split (no quoting) and
// QRegularExpression::globalMatch (no line-by-line restart).
#include "KVE_NSStringAdditions.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;

namespace {

// Times the CSV parser and the regular-expression search of KVE_NSStringAdditions against Qt's own
// calls on the same generated input. csvLines() and regexText() build their data from fixed seeds
// on first use and keep it for the life of the process, and the benchmarks fetch it before their
// timed loops, so both sides of a pair read identical text and its building is not timed. Every
// loop hands a count of what it found to DoNotOptimize, which keeps the compiler from dropping the
// work.
constexpr int lineCount = 100000;
constexpr qsizetype textSize = 1024 * 1024;

// 100 000 lines of 10 quoted fields; one field in ten holds the delimiter,
// one in twenty a doubled quote.
const QStringList &csvLines()
{
    static const QStringList lines = [] {
        QRandomGenerator random(3);
        QStringList result;
        result.reserve(lineCount);
        for (int i = 0; i < lineCount; ++i) {
            QStringList fields;
            for (int f = 0; f < 10; ++f) {
                QString field = u"field "_s + QString::number(random.bounded(100000));
                if (random.bounded(10) == 0)
                    field += u", more"_s;
                if (random.bounded(20) == 0)
                    field += u" \"\"quoted\"\""_s;
                // Inside the outer quotes a comma is plain text and a doubled quote stands for one
                // quote. With both additions a field reads "field 7, more ""quoted""", which is
                // one CSV field but two pieces for a split at commas.
                fields.append(u'"' + field + u'"');
            }
            result.append(fields.join(u','));
        }
        return result;
    }();
    return lines;
}

// About 1 MB of words and numbers in lines of up to 80 characters, with some
// non-ASCII letters, so that byte offsets and indices differ.
const QString &regexText()
{
    static const QString text = [] {
        QRandomGenerator random(4);
        static const QStringList words
            = { u"alpha"_s, u"b\u00EAta"_s, u"gamma"_s, u"\u00FCber"_s, u"delta"_s, u"call"_s, u"ring"_s, u"status"_s };
        QString s;
        // The loop stops at the first size that reaches textSize, and the last token with its
        // separator adds at most 7 units, so the spare 100 rule out a reallocation.
        s.reserve(textSize + 100);
        qsizetype lineLength = 0;
        while (s.size() < textSize) {
            const QString token = random.bounded(4) == 0 ? QString::number(random.bounded(1000000))
                                                         : words.at(random.bounded(words.size()));
            s += token;
            lineLength += token.size() + 1;
            // The newline takes the place of the space, so the next line begins directly with a
            // token; a number there is what the anchored pattern can match.
            if (lineLength > 80) {
                s += u'\n';
                lineLength = 0;
            } else {
                s += u' ';
            }
        }
        return s;
    }();
    return text;
}

void BM_arrayByParsingCSVLine(benchmark::State &state)
{
    const QStringList &lines = csvLines();
    for (auto _ : state) {
        qsizetype fields = 0;
        for (const QString &line : lines)
            fields += S::arrayByParsingCSVLine(line).size();
        benchmark::DoNotOptimize(fields);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_arrayByParsingCSVLine)->Unit(benchmark::kMillisecond);

// A line with one comma inside a field counts as 11 here, not 10, so the field totals of the two
// CSV benchmarks are not meant to agree.
void BM_QtSplitCSVLine(benchmark::State &state)
{
    const QStringList &lines = csvLines();
    for (auto _ : state) {
        qsizetype fields = 0;
        for (const QString &line : lines)
            fields += line.split(u',').size();
        benchmark::DoNotOptimize(fields);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_QtSplitCSVLine)->Unit(benchmark::kMillisecond);

void runSubstringsMatching(benchmark::State &state, const QString &pattern)
{
    const QString &text = regexText();
    for (auto _ : state) {
        const QStringList matches = S::substringsMatchingRegularExpression(text, pattern);
        benchmark::DoNotOptimize(matches.size());
    }
    // size() counts UTF-16 units of two bytes each, so one pass over the text is about 2 MiB.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

// The compiled pattern is reused across iterations here, while runSubstringsMatching passes the
// pattern as text each time.
void runGlobalMatch(benchmark::State &state, const QRegularExpression &pattern)
{
    const QString &text = regexText();
    for (auto _ : state) {
        QStringList matches;
        // globalMatch() searches as the iterator advances, so the matches must be drained for the
        // whole text to be searched.
        for (auto it = pattern.globalMatch(text); it.hasNext();)
            matches.append(it.next().captured());
        benchmark::DoNotOptimize(matches.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_substringsMatchingRegularExpression(benchmark::State &state)
{
    runSubstringsMatching(state, u"[0-9]+"_s);
}
BENCHMARK(BM_substringsMatchingRegularExpression)->Unit(benchmark::kMillisecond);

void BM_QtGlobalMatch(benchmark::State &state)
{
    runGlobalMatch(state, QRegularExpression(u"[0-9]+"_s));
}
BENCHMARK(BM_QtGlobalMatch)->Unit(benchmark::kMillisecond);

// An anchored pattern restarts at every line: each line is one search.
void BM_substringsMatchingAnchored(benchmark::State &state)
{
    runSubstringsMatching(state, u"^[0-9]+"_s);
}
BENCHMARK(BM_substringsMatchingAnchored)->Unit(benchmark::kMillisecond);

void BM_QtGlobalMatchAnchored(benchmark::State &state)
{
    // Without MultilineOption "^" would match only at the start of the text, giving one match at
    // most.
    runGlobalMatch(state, QRegularExpression(u"^[0-9]+"_s, QRegularExpression::MultilineOption));
}
BENCHMARK(BM_QtGlobalMatchAnchored)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
