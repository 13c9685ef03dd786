/*
 * Keeps the parsed switches in one file-level object from which the formats and frame counts are
 * derived, so takeBenchOptions has to run before either is asked for.
 */
#include "bench/bench_options.h"

#include <string_view>

namespace vekt::bench {

namespace {

BenchOptions options;

}  // namespace

void takeBenchOptions(int& argc, char** argv)
{
    // Compacts argv in place, which works because kept never passes i: {prog, --full, -x} becomes
    // {prog, -x} with argc 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--full") {
            options.full = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
}

const BenchOptions& benchOptions()
{
    return options;
}

std::vector<FrameFormat> measuredFormats()
{
    using D = host::PixelDepth;
    std::vector<D> depths = {D::Byte, D::Float};
    if (options.full) depths = {D::Byte, D::Short, D::Half, D::Float};
    std::vector<FrameFormat> formats;
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        for (const D depth : depths) formats.push_back({width, height, depth});
    }
    return formats;
}

int framesPerPoint(const FrameFormat& format)
{
    // 3840-wide frames get 15, or 30 with --full.
    const int frames = format.width >= 3840 ? 15 : 30;
    return options.full ? 2 * frames : frames;
}

}  // namespace vekt::bench
