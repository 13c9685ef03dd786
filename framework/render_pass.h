// The render: the clip images fetched, the parameter values read, the record of both handed
// to the effect's pass (the single-kernel binder unless the effect has its own), and the
// outcome turned into the render's status and, on failure, a message naming its cause.
// Images in host memory are rendered on the plug-in's own OpenCL device.
#pragma once

#include <CL/cl.h>

#include <array>
#include <cstddef>

#include "framework/effect_instance.h"
#include "framework/effect_tables.h"
#include "framework/render_record.h"
#include "openfx/core.h"

namespace vekt {

// Clip images fetched during one render, given back to the host in fetch order.
class FetchedImages {
public:
    FetchedImages() = default;
    FetchedImages(const FetchedImages&) = delete;
    FetchedImages& operator=(const FetchedImages&) = delete;
    ~FetchedImages();

    // The clip's image at `time`, or null when the host has none; `status` is the host's answer.
    OfxPropertySetHandle fetch(OfxImageClipHandle clip, OfxTime time, OfxStatus& status);

private:
    std::array<OfxPropertySetHandle, kMaxClips> images_{};
    std::size_t count_ = 0;
};

ParamValue readParam(const ParamDefinition& param, OfxParamHandle handle, OfxTime time);

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs);

}  // namespace vekt
