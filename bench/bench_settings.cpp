// SPDX-License-Identifier: MIT
// Reads of loaded settings, the hot path of the call tracker (every Skype line
// reads shouldLog). The file_reads counter shows that no file is read while
// the timed loops run.
#include "BenchMain.h"
#include "DefaultsStore.h"
#include "KVE_UserDefaults.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void prepare()
{
    static const bool done = [] {
        KVE_UserDefaults::registerDefaults(KVE_UserDefaults::applicationDefaults());
        KVE_UserDefaults::writeDefault(u"00"_s, u"stripPrefix"_s);
        for (int i = 0; i < 200; ++i)
            KVE_UserDefaults::writeIntegerDefault(i, u"filler.%1"_s.arg(i));
        KVE_UserDefaults::resetDefaults(); // next use loads the file again
        KVE_UserDefaults::readDefault(u"stripPrefix"_s);
        return true;
    }();
    (void)done;
}

template <typename Read> void timeReads(benchmark::State &state, Read read)
{
    prepare();
    const quint64 before = DefaultsStore::standard().fileReadCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(read());
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        state.counters["file_reads"] = double(DefaultsStore::standard().fileReadCount() - before);
}

void BM_ReadDefault_AppDomain(benchmark::State &state)
{
    const QString key = u"stripPrefix"_s;
    timeReads(state, [&key] { return KVE_UserDefaults::readDefault(key); });
}
BENCHMARK(BM_ReadDefault_AppDomain);

void BM_ReadBoolDefault_Registered(benchmark::State &state)
{
    const QString key = u"shouldLog"_s;
    timeReads(state, [&key] { return KVE_UserDefaults::readBoolDefault(key); });
}
BENCHMARK(BM_ReadBoolDefault_Registered);

void BM_ReadDefault_Missing(benchmark::State &state)
{
    const QString key = u"neverWritten"_s;
    timeReads(state, [&key] { return KVE_UserDefaults::readDefault(key); });
}
BENCHMARK(BM_ReadDefault_Missing);

void BM_ReadBoolDefault_Threads(benchmark::State &state)
{
    const QString key = u"shouldLog"_s;
    timeReads(state, [&key] { return KVE_UserDefaults::readBoolDefault(key); });
}
BENCHMARK(BM_ReadBoolDefault_Threads)->Threads(4)->UseRealTime();

// Every write saves the domain file (temporary file, then rename).
void BM_WriteBoolDefault(benchmark::State &state)
{
    prepare();
    bool value = false;
    for (auto _ : state) {
        value = !value;
        KVE_UserDefaults::writeBoolDefault(value, u"shouldLog"_s);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteBoolDefault);

} // namespace

int main(int argc, char **argv)
{
    // Never the user's own settings: a private home for the whole run.
    const TestSupport::TemporaryHome home;
    if (!home.isValid())
        return 1;
    return runBenchmarks(argc, argv);
}
