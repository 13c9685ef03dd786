/*
 * Measures cold starts: for each built effect it makes a new EffectRig, times that setup, times
 * the first render, and then times five further renders for a steady frame time to compare with.
 * The medians go into the shared results(), and an exception becomes a note there and a skipped
 * benchmark.
 */
#include "bench/first_frame_benchmarks.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/results.h"
#include "bench/test_frames.h"

namespace vekt::bench {

namespace {

constexpr FrameFormat kFirstFrameFormat{1920, 1080, host::PixelDepth::Float};
constexpr int kSteadyFrames = 5;
constexpr int kColdStarts = 3;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void measureFirstFrame(benchmark::State& state, const EffectCase* effect)
{
    try {
        // Asked for before any clock starts, so that making noise frames stays out of the setup
        // time to the extent that noiseFrame keeps them.
        for (unsigned seed = 1; seed <= effect->inputs.size(); ++seed) {
            noiseFrame(kFirstFrameFormat.depth, kFirstFrameFormat.bounds(), seed);
        }
        FrameTimes setup, first, upload, steady;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            EffectRig rig(*effect, kFirstFrameFormat);
            setup.add(secondsSince(start));
            start = std::chrono::steady_clock::now();
            rig.render();
            const double firstSeconds = secondsSince(start);
            first.add(firstSeconds);
            // Read before the steady renders can add to it; the rig is new in each iteration, so
            // nothing from an earlier cold start is in it.
            upload.add(static_cast<double>(rig.counters().uploadNanoseconds.load()) / 1e9);
            for (int frame = 0; frame < kSteadyFrames; ++frame) {
                timeOnce(steady, [&] { rig.render(); });
            }
            state.SetIterationTime(firstSeconds);
        }
        FirstFrameFigures figures{effect, kFirstFrameFormat, setup.median(), first.median(),
                                  upload.median(), steady.median()};
        state.counters["setup_ms"] = figures.setupSeconds * 1e3;
        state.counters["upload_ms"] = figures.uploadSeconds * 1e3;
        state.counters["steady_ms"] = figures.steadyFrameSeconds * 1e3;
        results().firstFrames.push_back(figures);
    } catch (const std::exception& error) {
        results().notes.push_back(effect->name + " first frame: " + error.what());
        state.SkipWithError(error.what());
    }
}

}  // namespace

void registerFirstFrameBenchmarks()
{
    for (const EffectCase& effect : effectCases()) {
        if (!isBuilt(effect.deliverable)) continue;
        // The benchmark keeps the address of the effect, so effectCases() has to refer to storage
        // that outlives the run.
        benchmark::RegisterBenchmark(("FirstFrame/" + effect.name + "/1920x1080/float").c_str(),
                                     measureFirstFrame, &effect)
            ->Iterations(kColdStarts)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace vekt::bench
