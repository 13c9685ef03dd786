/*
 * Times Time Slice's grid render on the CPU and stores the result for the summary. Registration
 * checks that the plug-in is built; the benchmark then makes a host without OpenCL, connects a
 * source and renders the same request repeatedly. Missing plug-ins and failures end up as notes,
 * so the other benchmarks still run.
 */
#include "bench/time_slice_benchmark.h"

#include <benchmark/benchmark.h>

#include "bench/bench_options.h"
#include "bench/results.h"
#include "bench/test_frames.h"
#include "host/plugin_library.h"
#include "openfx/image_effect.h"

namespace vekt::bench {

namespace {

constexpr const char* kTimeSlice = "vekt.am.qrx.timeslice";
constexpr FrameFormat kGridFormat{1920, 1080, host::PixelDepth::Byte};
constexpr OfxTime kRenderTime = 100.0;

void measureTimeSlice(benchmark::State& state)
{
    try {
        host::HostOptions options;
        options.openCLDevice = false;
        host::Host host(options);
        host::Plugin plugin(host, host::PluginLibrary::open(bundleOf(kTimeSlice)), 0);
        const auto instance = plugin.createInstance(kOfxImageEffectContextFilter);
        instance->setDepth(kGridFormat.depth);
        // The same frame at every time: each cell still fetches an image of its own time.
        instance->connect(kOfxImageEffectSimpleSourceClipName,
                          std::make_shared<host::StillSource>(
                              *noiseFrame(kGridFormat.depth, kGridFormat.bounds(), 1)));
        host::RenderRequest request;
        request.time = kRenderTime;
        request.window = kGridFormat.bounds();
        request.readOutput = false;
        TimeSliceFigures figures{kGridFormat, {}};
        const auto render = [&] {
            const OfxStatus status = instance->render(request).status;
            // A failed render must throw, or its short time would enter the median as a fast
            // frame.
            if (status != kOfxStatOK) {
                throw std::runtime_error("the grid render failed (" + host::statusName(status) +
                                         ")");
            }
        };
        // One untimed render first, so that one-time set-up stays out of the figures.
        render();
        for (auto _ : state) state.SetIterationTime(timeOnce(figures.frameTimes, render));
        state.counters["MPix/s"] = kGridFormat.megapixels() / figures.frameTimes.median();
        // Stored only after the whole loop, so a failure part-way leaves no incomplete figures,
        // only the note below.
        results().timeSlice = std::move(figures);
    } catch (const std::exception& error) {
        results().notes.push_back(std::string("Time Slice: ") + error.what());
        state.SkipWithError(error.what());
    }
}

}  // namespace

void registerTimeSliceBenchmark()
{
    if (!isBuilt(kTimeSlice)) {
        results().notes.push_back(std::string("Time Slice: ") + kTimeSlice +
                                  " is not built in this tree yet; skipped");
        return;
    }
    benchmark::RegisterBenchmark("TimeSlice/1920x1080/byte", measureTimeSlice)
        ->Iterations(framesPerPoint(kGridFormat))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace vekt::bench
