// SPDX-License-Identifier: MIT
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

// The console's report, noting whether a benchmark stopped with an error
// (SkipWithError: a sandbox that did not start, fewer calls seen than sent).
class FailureNotingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &reports) override
    {
        for (const Run &run : reports)
            failed = failed || run.error_occurred;
        ConsoleReporter::ReportRuns(reports);
    }
    bool failed = false;
};

// The rest of every benchmark's main, once its application object (and
// whatever else the run needs) is made: runs the benchmarks the command line
// names, all by default; an unknown argument, or a benchmark that stopped
// with an error, fails the run.
inline int runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FailureNotingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
