/*
 * Times a 100-frame Invert run from image files to image files in two ways: as a child process
 * running the render program, and in this process through the host library, where the stages of
 * each frame are timed apart. Both read the same numbered input files, which are written on the
 * first call of sequence(), before the timed loop. Each benchmark stores its figures in results()
 * once it has succeeded; a failure leaves a note there and marks the benchmark as skipped.
 */
#include "bench/end_to_end.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/results.h"
#include "bench/test_frames.h"
#include "host/plugin_library.h"
#include "host/recording_hooks.h"
#include "image_files/image_files.h"
#include "openfx/image_effect.h"
#include "tests/support/quiet_child.h"

namespace vekt::bench {

namespace {

constexpr int kFrames = 100;
constexpr FrameFormat kSequenceFormat{1920, 1080, host::PixelDepth::Byte};

// The numbered input files, written once per run and removed at exit.
class SequenceFolder {
public:
    SequenceFolder()
    {
        // A writable array, because mkdtemp replaces the Xs in place with the name it made.
        char pattern[] = "/tmp/vekt-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        folder_ = pattern;
        for (int frame = 1; frame <= kFrames; ++frame) {
            // Four seeds in turn (1, 2, 3, 0), so neighbouring frames are made from different
            // seeds.
            const auto noise = noiseFrame(kSequenceFormat.depth, kSequenceFormat.bounds(),
                                          static_cast<unsigned>(frame % 4));
            image_files::writeImage(input(frame), *noise, true);
        }
    }
    SequenceFolder(const SequenceFolder&) = delete;
    SequenceFolder& operator=(const SequenceFolder&) = delete;
    ~SequenceFolder()
    {
        std::error_code ignored;
        // The error-code form reports a failed removal without throwing a filesystem error; an
        // exception leaving this destructor would end the program.
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path input(int frame) const { return folder_ / numbered("in", frame); }
    std::filesystem::path output(int frame) const { return folder_ / numbered("out", frame); }
    // The four # stand for the four digits of numbered(), in.0001.tif to in.0100.tif, so the two
    // spellings have to change together.
    std::string inputPattern() const { return (folder_ / "in.####.tif").string(); }
    std::string outputPattern() const { return (folder_ / "out.####.tif").string(); }

private:
    static std::string numbered(const char* stem, int frame)
    {
        char name[32];
        std::snprintf(name, sizeof name, "%s.%04d.tif", stem, frame);
        return name;
    }

    std::filesystem::path folder_;
};

const SequenceFolder& sequence()
{
    // Built by whichever benchmark asks first and destroyed at normal program exit. If the
    // constructor throws, the next call tries again.
    static const SequenceFolder folder;
    return folder;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the program with its output thrown away; returns its exit status.
int runQuietly(std::vector<std::string> arguments)
{
    const pid_t child = testing::startQuietly(std::move(arguments));
    // A child that did not start gives -1, which the caller's test for a non-zero status treats as
    // a failure.
    return child < 0 ? -1 : testing::exitStatusOf(child);
}

void measureProgram(benchmark::State& state)
{
    try {
        const SequenceFolder& files = sequence();
        EndToEndProcessFigures figures{kFrames, 0.0, 0};
        for (auto _ : state) {
            // The clock starts before the child does and stops once its exit status is in, so the
            // program's start-up counts towards the frame rate.
            const auto start = std::chrono::steady_clock::now();
            figures.exitStatus =
                runQuietly({VEKT_BENCH_RENDER_PROGRAM, "render", "Invert", "-i",
                            files.inputPattern(), "-o", files.outputPattern(), "--frames",
                            "1-" + std::to_string(kFrames), "--set", "BlendAmount=0.75"});
            figures.wallSeconds = secondsSince(start);
            state.SetIterationTime(figures.wallSeconds);
        }
        // Tested before anything is published, so a failed run leaves no frame rate and no
        // figures.
        if (figures.exitStatus != 0) {
            results().notes.push_back(
                "vekt-render exited with status " + std::to_string(figures.exitStatus) +
                " on the sequence (a vekt-render without sequence rendering?)");
            state.SkipWithError("vekt-render failed on the sequence");
            return;
        }
        state.counters["fps"] = kFrames / figures.wallSeconds;
        results().endToEndProcess = figures;
    } catch (const std::exception& error) {
        results().notes.push_back(std::string("end to end through vekt-render: ") + error.what());
        state.SkipWithError(error.what());
    }
}

// Per frame what vekt-render does, with its own file reading and writing.
void measureDriver(benchmark::State& state)
{
    try {
        const SequenceFolder& files = sequence();
        const auto hooks = std::make_shared<host::RecordingHooks>();
        host::Host host({.hooks = hooks});
        if (host.compute() == nullptr) {
            throw std::runtime_error("no OpenCL device: " + host.computeError());
        }
        host::Plugin plugin(host, host::PluginLibrary::open(bundleOf("vekt.Invert")), 0);
        const auto instance = plugin.createInstance(kOfxImageEffectContextFilter);
        instance->param("BlendAmount").setValue({0.75}, 0.0);
        instance->setDepth(kSequenceFormat.depth);
        EndToEndDriverFigures figures{kFrames, 0.0, {}, {}, {}, {}, {}};
        for (auto _ : state) {
            // Host, plug-in and instance are set up before this point, so unlike the child process
            // this time leaves their set-up out.
            const auto start = std::chrono::steady_clock::now();
            for (int frame = 1; frame <= kFrames; ++frame) {
                auto begin = std::chrono::steady_clock::now();
                image_files::LoadedImage source = image_files::readImage(files.input(frame));
                figures.read.add(secondsSince(begin));

                host::RenderRequest request;
                request.time = frame;
                // The window has to be taken before the image is moved into the source below.
                // source.straightAlpha is a separate member, so it can still be read for the
                // write.
                request.window = source.image.bounds();
                instance->connect(kOfxImageEffectSimpleSourceClipName,
                                  std::make_shared<host::StillSource>(std::move(source.image)));
                // The counters are running totals, so a frame's share is the difference across its
                // render.
                const long long uploadBefore = hooks->counters.uploadNanoseconds;
                const long long downloadBefore = hooks->counters.downloadNanoseconds;
                begin = std::chrono::steady_clock::now();
                const host::RenderOutcome outcome = instance->render(request);
                const double renderSeconds = secondsSince(begin);
                if (outcome.status != kOfxStatOK) {
                    throw std::runtime_error("Invert failed to render");
                }
                const double upload =
                    static_cast<double>(hooks->counters.uploadNanoseconds - uploadBefore) / 1e9;
                const double download =
                    static_cast<double>(hooks->counters.downloadNanoseconds - downloadBefore) / 1e9;
                figures.upload.add(upload);
                figures.download.add(download);
                // What is left of the render call after both transfers, host overhead included: a
                // render of 10 ms with 2 ms up and 3 ms down counts as 5 ms.
                figures.kernel.add(renderSeconds - upload - download);

                begin = std::chrono::steady_clock::now();
                image_files::writeImage(files.output(frame), outcome.output, source.straightAlpha);
                figures.write.add(secondsSince(begin));
            }
            figures.wallSeconds = secondsSince(start);
            state.SetIterationTime(figures.wallSeconds);
        }
        state.counters["fps"] = kFrames / figures.wallSeconds;
        state.counters["upload_ms"] = figures.upload.median() * 1e3;
        state.counters["kernel_ms"] = figures.kernel.median() * 1e3;
        state.counters["download_ms"] = figures.download.median() * 1e3;
        // Moved last, as the counters above still read the medians from `figures`.
        results().endToEndDriver = std::move(figures);
    } catch (const std::exception& error) {
        results().notes.push_back(std::string("end to end through the host library: ") +
                                  error.what());
        state.SkipWithError(error.what());
    }
}

}  // namespace

void registerEndToEndBenchmarks()
{
    if (!isBuilt("vekt.Invert")) return;
    // One iteration already covers 100 frames. With manual time the library reports the value
    // passed to SetIterationTime(), so each timed loop has to set it.
    benchmark::RegisterBenchmark("EndToEnd/vekt-render/Invert/1920x1080x100/byte", measureProgram)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("EndToEnd/driver/Invert/1920x1080x100/byte", measureDriver)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace vekt::bench
