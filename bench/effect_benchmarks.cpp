/*
 * Registers two families of Google Benchmark runs. Effect runs interleave the plug-in's render
 * with a memory copy, an image-copy kernel and, where there is one, the C++ version; HostCost runs
 * render one small fixed format and count host calls and heap calls. Both render a first frame
 * before their loop, which keeps first-use work out of the figures. Figures and failure notes
 * gather in the shared results(), and a benchmark that throws is skipped without ending the
 * others.
 */
#include "bench/effect_benchmarks.h"

#include <benchmark/benchmark.h>

#include <optional>

#include "bench/allocation_counter.h"
#include "bench/bench_options.h"
#include "bench/cpu_effects.h"
#include "bench/image_copy_kernel.h"
#include "bench/memory_copy.h"
#include "bench/results.h"

namespace vekt::bench {

namespace {

// Each image-path operation is timed right after a memory copy of the frame's size, so that
// the effect and the ceiling start from the same cold caches.
void measureEffect(benchmark::State& state, const EffectCase* effect, FrameFormat format)
{
    try {
        // Declared first and so destroyed last: the copy kernel uses its compute context and the
        // C++ version holds a reference to its source frame.
        EffectRig rig(*effect, format);
        rig.render();
        const int buildsAtFirstFrame = rig.host().programs().builds();
        ImageCopyKernel ceiling(rig.compute());
        MemoryCopy memory(format.frameBytes());
        std::optional<CpuEffect> cpu;
        // An effect without input clips has no source frame, so it gets no C++ timing even if a
        // reference is set.
        if (effect->reference != CpuReference::None && rig.sourceFrame() != nullptr) {
            cpu.emplace(effect->reference, effect->referenceAmount, *rig.sourceFrame());
            cpu->run();
        }
        // Fetched once ahead of the loop, so that any work this causes stays out of the timed
        // spans.
        const cl_mem source = rig.sourceImage();
        const cl_mem output = rig.outputImage();
        ceiling.run(source, output, format.width, format.height);

        // The effective bytes cover each input plus the output: one input at 1920x1080 float gives
        // 2 * 33,177,600 = 66,355,200 bytes.
        EffectFigures figures{effect, format, (effect->inputs.size() + 1) * format.frameBytes(),
                              memory.bytesMoved(), {}, {}, {}, {}, 0};
        for (auto _ : state) {
            timeOnce(figures.memoryTimes, [&] { memory.run(); });
            const double seconds = timeOnce(figures.effectTimes, [&] { rig.render(); });
            // This second copy puts the ceiling in the same position as the render, so memoryTimes
            // gains two samples per iteration and the other series one.
            timeOnce(figures.memoryTimes, [&] { memory.run(); });
            timeOnce(figures.ceilingTimes,
                     [&] { ceiling.run(source, output, format.width, format.height); });
            if (cpu) timeOnce(figures.cpuTimes, [&] { cpu->run(); });
            // With manual timing this is the only time Google Benchmark reports; the copies and
            // the C++ run do not enter it.
            state.SetIterationTime(seconds);
        }
        figures.programsBuiltAfterFirstFrame = rig.host().programs().builds() - buildsAtFirstFrame;

        // A median keeps a single stalled frame from shifting the figures. The x_ ratios divide
        // the effect's time by the reference's, so 3 ms against a 2 ms copy reads 1.5 and lower is
        // better.
        const double median = figures.effectTimes.median();
        state.counters["MPix/s"] = format.megapixels() / median;
        state.counters["GB/s"] = static_cast<double>(figures.effectiveBytes) / median / 1e9;
        state.counters["x_ceiling"] = median / figures.ceilingTimes.median();
        state.counters["x_memory"] = median / figures.memoryTimes.median();
        if (cpu) state.counters["x_cpp"] = median / figures.cpuTimes.median();
        // Moves the figures away, so the counters above have to be computed before it.
        results().effects.push_back(std::move(figures));
    } catch (const std::exception& error) {
        results().notes.push_back(effect->name + " at " + format.label() + ": " + error.what());
        state.SkipWithError(error.what());
    }
}

// Host calls and plug-in heap allocations per render do not depend on the frame size.
constexpr FrameFormat kHostCostFormat{256, 256, host::PixelDepth::Float};
constexpr int kHostCostRenders = 20;

void measureHostCost(benchmark::State& state, const EffectCase* effect)
{
    try {
        host::HostOptions options;
        options.traceCalls = true;
        EffectRig rig(*effect, kHostCostFormat, options);
        rig.render();
        const int buildsAtFirstFrame = rig.host().programs().builds();
        long long hostCalls = 0;
        long long allocations = 0;
        long long frees = 0;
        for (auto _ : state) {
            // Cleared before each render, so the size read afterwards is that render's calls alone
            // and can be added to the sum.
            rig.host().clearTrace();
            {
                // Lives only in this inner block, so counting has stopped before the trace is
                // read.
                const PluginHeapCount heap;
                rig.render();
                allocations += heap.allocations();
                frees += heap.frees();
            }
            hostCalls += static_cast<long long>(rig.host().trace().size());
        }
        const double renders = static_cast<double>(state.iterations());
        HostCostFigures figures{effect, static_cast<double>(hostCalls) / renders,
                                static_cast<double>(allocations) / renders,
                                static_cast<double>(frees) / renders,
                                rig.host().programs().builds() - buildsAtFirstFrame};
        state.counters["host_calls"] = figures.hostCallsPerRender;
        state.counters["allocs"] = figures.allocationsPerRender;
        state.counters["frees"] = figures.freesPerRender;
        state.counters["builds"] = figures.programsBuiltAfterFirstFrame;
        results().hostCosts.push_back(figures);
    } catch (const std::exception& error) {
        results().notes.push_back(effect->name + " host-side cost: " + error.what());
        state.SkipWithError(error.what());
    }
}

// The pointers go into the static vector of effectCases(), so they are still valid when the
// registered benchmarks run later.
std::vector<const EffectCase*> builtEffects()
{
    std::vector<const EffectCase*> built;
    for (const EffectCase& effect : effectCases()) {
        if (isBuilt(effect.deliverable)) built.push_back(&effect);
    }
    return built;
}

}  // namespace

void registerEffectBenchmarks()
{
    for (const FrameFormat& format : measuredFormats()) {
        for (const EffectCase* effect : builtEffects()) {
            const std::string name = "Effect/" + effect->name + "/" + std::to_string(format.width) +
                                     "x" + std::to_string(format.height) + "/" +
                                     depthLabel(format.depth);
            // The iteration count is fixed here instead of being chosen by the library, so each
            // format gets its planned number of frames.
            benchmark::RegisterBenchmark(name.c_str(), measureEffect, effect, format)
                ->Iterations(framesPerPoint(format))
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

void registerHostCostBenchmarks()
{
    for (const EffectCase& effect : effectCases()) {
        if (!isBuilt(effect.deliverable)) {
            // Noted here and not in registerEffectBenchmarks, which passes over unbuilt effects
            // silently for each format; a missing effect is thus reported once.
            results().notes.push_back(effect.name + ": " + effect.deliverable +
                                      " is not built in this tree yet; skipped");
            continue;
        }
        benchmark::RegisterBenchmark(("HostCost/" + effect.name).c_str(), measureHostCost, &effect)
            ->Iterations(kHostCostRenders)
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace vekt::bench
