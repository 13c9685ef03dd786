/*
 * Registers one benchmark for each measured format and built effect, and compares the effect's
 * median frame time across the ways a host can hand over images. The images and memory hosts are
 * timed to completion first, each with a rig of its own. The buffers host then stays up for the
 * benchmark's own loop, where the plain C++ version, if there is one, takes turns with it. Medians
 * are held in seconds and leave as millisecond counters and ratios.
 */
#include "bench/form_benchmarks.h"

#include <benchmark/benchmark.h>

#include <optional>

#include "bench/bench_options.h"
#include "bench/cpu_effects.h"
#include "bench/effect_rig.h"
#include "bench/frame_statistics.h"
#include "bench/results.h"

namespace vekt::bench {

namespace {

host::HostOptions formHost(host::OpenCLForm form)
{
    host::HostOptions options;
    options.openCLForm = form;
    return options;
}

host::HostOptions memoryHost()
{
    host::HostOptions options;
    options.offersOpenCL = false;
    return options;
}

// The median frame of one host's rig, after a first frame that builds and uploads; one host
// at a time, as a plug-in library answers to the host that loaded it last.
double medianFrame(const EffectCase& effect, const FrameFormat& format, host::HostOptions options,
                   int frames)
{
    EffectRig rig(effect, format, std::move(options));
    rig.render();
    FrameTimes times;
    for (int i = 0; i < frames; ++i) timeOnce(times, [&] { rig.render(); });
    return times.median();
}

void measureForms(benchmark::State& state, const EffectCase* effect, FrameFormat format)
{
    try {
        const int frames = framesPerPoint(format);
        const double images =
            medianFrame(*effect, format, formHost(host::OpenCLForm::Images), frames);
        const double memory = medianFrame(*effect, format, memoryHost(), frames);
        // Made only after both medianFrame calls have returned and their rigs are gone, so that
        // this host is the last to load the plug-in and stays so through the loop.
        EffectRig rig(*effect, format, formHost(host::OpenCLForm::Buffers));
        rig.render();
        std::optional<CpuEffect> cpu;
        FrameTimes cpuTimes;
        // An effect without a source frame has nothing to give the C++ version, so its cpp
        // counters are left out. The run here is a warm-up and is not timed.
        if (effect->reference != CpuReference::None && rig.sourceFrame() != nullptr) {
            cpu.emplace(effect->reference, effect->referenceAmount, *rig.sourceFrame());
            cpu->run();
        }
        FrameTimes buffers;
        for (auto _ : state) {
            // Only the buffers frame counts as the iteration's time; the C++ frame goes to
            // cpuTimes alone.
            state.SetIterationTime(timeOnce(buffers, [&] { rig.render(); }));
            if (cpu) timeOnce(cpuTimes, [&] { cpu->run(); });
        }
        const double median = buffers.median();
        state.counters["images_ms"] = images * 1e3;
        state.counters["buffers_ms"] = median * 1e3;
        state.counters["memory_ms"] = memory * 1e3;
        // Above 1 means buffers are slower: 4 ms with images and 5 ms with buffers give 1.25.
        state.counters["x_images"] = median / images;
        state.counters["memory_x_buffers"] = memory / median;
        if (cpu) {
            state.counters["cpp_ms"] = cpuTimes.median() * 1e3;
            state.counters["x_cpp"] = median / cpuTimes.median();
        }
    } catch (const std::exception& error) {
        results().notes.push_back(effect->name + " forms at " + format.label() + ": " +
                                  error.what());
        state.SkipWithError(error.what());
    }
}

}  // namespace

void registerFormBenchmarks()
{
    for (const FrameFormat& format : measuredFormats()) {
        for (const EffectCase& effect : effectCases()) {
            if (!isBuilt(effect.deliverable)) continue;
            const std::string name = "Forms/" + effect.name + "/" + std::to_string(format.width) +
                                     "x" + std::to_string(format.height) + "/" +
                                     depthLabel(format.depth);
            // The address of the effect is kept until the benchmarks run, so effectCases() has to
            // return storage that outlives registration.
            benchmark::RegisterBenchmark(name.c_str(), measureForms, &effect, format)
                ->Iterations(framesPerPoint(format))
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace vekt::bench
