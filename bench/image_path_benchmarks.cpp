/*
 * Times the host's image transfers one kind at a time: a frame uploaded to an OpenCL image, a
 * float frame uploaded into an image of another depth, and an image read back. Each iteration
 * first times a memcpy and then the transfer, and only the transfer is reported as the iteration's
 * time. The two medians give the x_memcpy ratio, and the figures go into the shared results().
 */
#include "bench/image_path_benchmarks.h"

#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/effect_rig.h"
#include "bench/frame_statistics.h"
#include "bench/results.h"
#include "bench/test_frames.h"
#include "host/gpu_image.h"
#include "host/host.h"

namespace vekt::bench {

namespace {

enum class Transfer { Upload, UploadConverting, Download };

const char* nameOf(Transfer transfer)
{
    switch (transfer) {
    case Transfer::Upload: return "upload";
    case Transfer::UploadConverting: return "upload-from-float";
    case Transfer::Download: return "download";
    }
    return "";
}

// `format` is the OpenCL image's; a converting upload starts from a float frame.
void measureTransfer(benchmark::State& state, Transfer transfer, FrameFormat format)
{
    host::Host host;
    if (host.compute() == nullptr) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    const host::ComputeContext& compute = *host.compute();
    const host::PixelDepth frameDepth =
        transfer == Transfer::UploadConverting ? host::PixelDepth::Float : format.depth;
    const auto frame = noiseFrame(frameDepth, format.bounds(), 1);
    host::Image target(format.depth, format.bounds());
    // Sized for the image's depth, so a converting upload is compared with a memcpy of the bytes
    // that arrive in the image, not of the larger float frame.
    std::vector<std::byte> copy(format.frameBytes());
    const host::ClMemory image =
        host::createGpuImage(compute, format.depth, format.width, format.height);
    // Outside the timing: it gives the image contents for the download case to read, and takes
    // first-use costs out of the timed uploads.
    host::uploadGpuImage(compute, image.get(), *frame, format.bounds(), format.depth);

    ImagePathFigures figures{nameOf(transfer), format, {}, {}};
    for (auto _ : state) {
        timeOnce(figures.memcpyTimes,
                 [&] { std::memcpy(copy.data(), frame->data(), copy.size()); });
        state.SetIterationTime(timeOnce(figures.transferTimes, [&] {
            if (transfer == Transfer::Download) {
                host::downloadGpuImage(compute, image.get(), target);
            } else {
                host::uploadGpuImage(compute, image.get(), *frame, format.bounds(), format.depth);
            }
        }));
    }
    // A transfer median of 12 ms against 4 ms for memcpy gives 3.
    state.counters["x_memcpy"] = figures.transferTimes.median() / figures.memcpyTimes.median();
    results().imagePaths.push_back(std::move(figures));
}

}  // namespace

void registerImagePathBenchmarks()
{
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        for (const host::PixelDepth depth : {host::PixelDepth::Byte, host::PixelDepth::Float}) {
            for (const Transfer transfer :
                 {Transfer::Upload, Transfer::UploadConverting, Transfer::Download}) {
                // A float image filled from a float frame is the plain upload, so float has two
                // cases where byte has three.
                if (transfer == Transfer::UploadConverting && depth == host::PixelDepth::Float) {
                    continue;
                }
                const FrameFormat format{width, height, depth};
                const std::string name = std::string("ImagePath/") + nameOf(transfer) + "/" +
                                         std::to_string(width) + "x" + std::to_string(height) +
                                         "/" + depthLabel(depth);
                benchmark::RegisterBenchmark(name.c_str(), measureTransfer, transfer, format)
                    ->Iterations(10)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
}

}  // namespace vekt::bench
