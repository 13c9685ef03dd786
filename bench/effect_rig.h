// One effect instance set up to render frames of one size and depth through our host, on the
// host's OpenCL device, with its source frames already on the device after the first render.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/effect_cases.h"
#include "host/frame_source.h"
#include "host/host.h"
#include "host/image.h"
#include "host/instance.h"
#include "host/plugin.h"
#include "host/recording_hooks.h"

namespace vekt::bench {

struct FrameFormat {
    int width;
    int height;
    host::PixelDepth depth;

    host::Bounds bounds() const { return {0, 0, width, height}; }
    double megapixels() const { return width * static_cast<double>(height) / 1e6; }
    std::size_t frameBytes() const;
    // "3840x2160 float"
    std::string label() const;
};

// "byte", "short", "half" or "float".
std::string depthLabel(host::PixelDepth depth);

// The effect cannot be measured here: not built in this tree, or refused by the host.
class EffectUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::filesystem::path bundleOf(const std::string& deliverable);
bool isBuilt(const std::string& deliverable);

class EffectRig {
public:
    EffectRig(const EffectCase& effect, const FrameFormat& format, host::HostOptions options = {});

    // One frame from the render action to the queue finishing; throws when the render fails.
    void render();

    host::Host& host() { return *host_; }
    // What the host's services counted, such as the time spent filling OpenCL images.
    const host::HostCounters& counters() const { return hooks_->counters; }
    const host::ComputeContext& compute() const { return *host_->compute(); }
    const FrameFormat& format() const { return format_; }
    // The first input's image on the device (the benchmark's own for a generator), and the
    // output image, as the last render used them.
    cl_mem sourceImage();
    cl_mem outputImage();
    // The first input's frame in host memory; null for a generator.
    const host::Image* sourceFrame() const;

private:
    const EffectCase& effect_;
    FrameFormat format_;
    std::shared_ptr<host::RecordingHooks> hooks_;
    std::unique_ptr<host::Host> host_;
    std::unique_ptr<host::Plugin> plugin_;
    std::unique_ptr<host::Instance> instance_;
    std::vector<std::shared_ptr<host::StillSource>> sources_;
    host::ClMemory generatorSource_;
};

}  // namespace vekt::bench
