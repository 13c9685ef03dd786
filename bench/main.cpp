// vekt-bench: Google Benchmark's run of every registered benchmark, then the summary table.
//   vekt-bench                         byte and float at 1920x1080 and 3840x2160
//   vekt-bench --full                  every depth, twice the frames
//   vekt-bench --benchmark_filter=RE   Google Benchmark's own selection (MemoryPath/.* for
//                                      images in memory on the plug-ins' own device)
#include <benchmark/benchmark.h>

#include <iostream>

#include "bench/bench_options.h"
#include "bench/effect_benchmarks.h"
#include "bench/end_to_end.h"
#include "bench/peer_jobs.h"
#include "bench/first_frame_benchmarks.h"
#include "bench/form_benchmarks.h"
#include "bench/image_path_benchmarks.h"
#include "bench/memory_path_benchmarks.h"
#include "bench/results.h"
#include "bench/summary.h"
#include "bench/time_slice_benchmark.h"

int main(int argc, char** argv)
{
    vekt::bench::takeBenchOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    vekt::bench::registerHostCostBenchmarks();
    vekt::bench::registerFirstFrameBenchmarks();
    vekt::bench::registerImagePathBenchmarks();
    vekt::bench::registerEffectBenchmarks();
    vekt::bench::registerMemoryPathBenchmarks();
    vekt::bench::registerFormBenchmarks();
    vekt::bench::registerTimeSliceBenchmark();
    vekt::bench::registerEndToEndBenchmarks();
    vekt::bench::registerPeerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    vekt::bench::printSummary(std::cout, vekt::bench::results());
    return 0;
}
