#pragma once
// The main of the Google Benchmark programs: their report's context names the
// cores the run may use (its affinity mask) beside what the library says of
// the machine.

#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"

#define TESS_BENCHMARK_MAIN()                                                    \
    int main(int argc, char** argv)                                              \
    {                                                                            \
        benchmark::AddCustomContext("cores", bench_support::CoresText());        \
        benchmark::Initialize(&argc, argv);                                      \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                  \
            return 1;                                                            \
        benchmark::RunSpecifiedBenchmarks();                                     \
        benchmark::Shutdown();                                                   \
        return 0;                                                                \
    }
