/*
 * Measures each built effect at each measured format on a host that offers no OpenCL, so that
 * images pass through host memory, and splits the frame time into upload, kernels and download.
 * The same effect is first rendered on a host with OpenCL images, next to plain whole-frame
 * copies, for comparison. Both parts fill one MemoryPathFigures, which ends up in the shared
 * results(). The OpenCL part has to finish and release its rig before the in-memory rig is made.
 */
#include "bench/memory_path_benchmarks.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <vector>

#include "bench/bench_options.h"
#include "bench/plugin_copy_timer.h"
#include "bench/results.h"

namespace vekt::bench {

namespace {

// One blocking copy of a whole frame each way, as plain as OpenCL has them.
cl_int plainCopy(cl_command_queue queue, cl_mem image, const FrameFormat& format, void* pixels,
                 bool toDevice)
{
    // A region depth of 1 is what OpenCL requires for a 2D image. The zero pitches below mean
    // tightly packed rows, so `pixels` has to hold the whole frame without padding.
    const std::array<std::size_t, 3> origin{0, 0, 0};
    const std::array<std::size_t, 3> region{static_cast<std::size_t>(format.width),
                                            static_cast<std::size_t>(format.height), 1};
    return toDevice ? clEnqueueWriteImage(queue, image, CL_TRUE, origin.data(), region.data(), 0, 0,
                                          pixels, 0, nullptr, nullptr)
                    : clEnqueueReadImage(queue, image, CL_TRUE, origin.data(), region.data(), 0, 0,
                                         pixels, 0, nullptr, nullptr);
}

// The OpenCL path's frames and the plain copies, on a host that renders with OpenCL images.
void measureOpenCLPath(const EffectCase& effect, const FrameFormat& format,
                       MemoryPathFigures& figures)
{
    EffectRig rig(effect, format);
    // An untimed render comes first, so that first-frame costs stay out of the timings and the
    // images exist when they are asked for below.
    rig.render();
    const cl_command_queue queue = rig.compute().queue();
    const cl_mem source = rig.sourceImage();
    const cl_mem output = rig.outputImage();
    std::vector<std::byte> frame(format.frameBytes());
    if (const host::Image* given = rig.sourceFrame()) {
        std::copy(given->data(), given->data() + given->sizeInBytes(), frame.begin());
    }
    for (int i = 0; i < framesPerPoint(format); ++i) {
        timeOnce(figures.openCLKernelTimes, [&] { rig.render(); });
        // A generator has no input to upload, so its plainUploadTimes stay empty.
        if (figures.inputs > 0) {
            timeOnce(figures.plainUploadTimes,
                     [&] { plainCopy(queue, source, format, frame.data(), true); });
        }
        timeOnce(figures.plainDownloadTimes,
                 [&] { plainCopy(queue, output, format, frame.data(), false); });
    }
}

void measureMemoryPath(benchmark::State& state, const EffectCase* effect, FrameFormat format)
{
    try {
        // The input count goes in last and has to be set before measureOpenCLPath, which reads it
        // to decide on uploads.
        MemoryPathFigures figures{effect, format, {}, {}, {},
                                  {},     {},     {}, {}, effect->inputs.size()};
        // One host at a time: a plug-in library answers to the host that loaded it last.
        measureOpenCLPath(*effect, format, figures);

        host::HostOptions inMemory;
        inMemory.offersOpenCL = false;
        EffectRig rig(*effect, format, inMemory);
        rig.render();
        PluginCopyTimer copies;
        for (auto _ : state) {
            const double seconds = timeOnce(figures.frameTimes, [&] { rig.render(); });
            // Taken straight after each render, so that the parts belong to the same frame as the
            // time just added.
            figures.uploadTimes.add(copies.takeUploadSeconds());
            figures.kernelTimes.add(copies.takeKernelSeconds());
            figures.downloadTimes.add(copies.takeDownloadSeconds());
            state.SetIterationTime(seconds);
        }
        const double median = figures.frameTimes.median();
        // 1920 x 1080 is 2.0736 megapixels, so a median of 10 ms gives about 207.
        state.counters["MPix/s"] = format.megapixels() / median;
        state.counters["upload_ms"] = figures.uploadTimes.median() * 1e3;
        state.counters["kernels_ms"] = figures.kernelTimes.median() * 1e3;
        state.counters["download_ms"] = figures.downloadTimes.median() * 1e3;
        state.counters["x_reference"] = median / figures.referenceSeconds();
        results().memoryPaths.push_back(std::move(figures));
    } catch (const std::exception& error) {
        results().notes.push_back(effect->name + " on images in memory at " + format.label() +
                                  ": " + error.what());
        state.SkipWithError(error.what());
    }
}

}  // namespace

void registerMemoryPathBenchmarks()
{
    for (const FrameFormat& format : measuredFormats()) {
        for (const EffectCase& effect : effectCases()) {
            if (!isBuilt(effect.deliverable)) continue;
            const std::string name = "MemoryPath/" + effect.name + "/" +
                                     std::to_string(format.width) + "x" +
                                     std::to_string(format.height) + "/" + depthLabel(format.depth);
            // The fixed count keeps Google Benchmark from rerunning the function to find one,
            // which would add a set of figures per trial.
            benchmark::RegisterBenchmark(name.c_str(), measureMemoryPath, &effect, format)
                ->Iterations(framesPerPoint(format))
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace vekt::bench
