// The OpenCL render: clip images, parameter values, the window size and any derived values
// bound as kernel arguments, and the kernel enqueued once over the render window.
#pragma once

#include <CL/cl.h>

#include <array>
#include <cstddef>
#include <span>

#include "framework/effect_instance.h"
#include "framework/effect_tables.h"
#include "openfx/core.h"

namespace vekt {

// Clip images fetched during one render, given back to the host in fetch order.
class FetchedImages {
public:
    FetchedImages() = default;
    FetchedImages(const FetchedImages&) = delete;
    FetchedImages& operator=(const FetchedImages&) = delete;
    ~FetchedImages();

    // The clip's image at `time`, or null when the host has none.
    OfxPropertySetHandle fetch(OfxImageClipHandle clip, OfxTime time);

private:
    std::array<OfxPropertySetHandle, kMaxClips> images_{};
    std::size_t count_ = 0;
};

// Binds arguments at consecutive indices; remembers whether every binding succeeded.
class KernelArguments {
public:
    explicit KernelArguments(cl_kernel kernel) : kernel_(kernel) {}

    bool bind(const void* value, std::size_t size);
    // A null image is refused without reaching the runtime, which accepts it and then crashes
    // when the kernel runs.
    bool bindImage(cl_mem image) { return image != nullptr && bind(image); }
    template <typename T>
    bool bind(const T& value)
    {
        return bind(&value, sizeof value);
    }

private:
    cl_kernel kernel_;
    cl_uint next_ = 0;
};

// What the common steps of a render have established, handed to effects with their own passes.
struct RenderSetup {
    OfxImageEffectHandle effect;
    EffectInstance& record;
    OfxTime time;
    int width;
    int height;
    cl_context context;
    cl_command_queue queue;
    FetchedImages& images;
};

cl_mem openCLImageOf(OfxPropertySetHandle image);
double pixelAspectOf(OfxPropertySetHandle image);
ParamValue readParam(const ParamDefinition& param, OfxParamHandle handle, OfxTime time);

// Enqueues `kernel` over a range of the given non-negative sides and turns the outcome into the
// render's status. An empty range has nothing to draw, so it succeeds whatever the runtime
// makes of a zero-size enqueue.
OfxStatus enqueue(cl_command_queue queue, cl_kernel kernel, std::span<const int> sides);

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs);

}  // namespace vekt
