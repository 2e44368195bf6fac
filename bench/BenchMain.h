// SPDX-License-Identifier: MIT
#pragma once

#include <benchmark/benchmark.h>

// The rest of every benchmark's main, once its application object (and
// whatever else the run needs) is made: runs the benchmarks the command line
// names, all by default; an unknown argument fails the run.
inline int runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
