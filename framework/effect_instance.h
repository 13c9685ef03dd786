// The per-instance record of a GPU effect, owned by the instance through its
// "OfxPropInstanceData" property.
#pragma once

#include <CL/cl.h>

#include <array>
#include <atomic>

#include "framework/effect_tables.h"
#include "openfx/core.h"

namespace vekt {

// Clip handles in clip definition order, parameter handles in parameter definition order, then
// the OpenCL objects and the context they were built for. Slots beyond the effect's own clips,
// parameters and kernels stay null. A non-null context means the program and kernels were built
// for it; a null context means nothing usable is built.
struct EffectInstance {
    std::array<OfxImageClipHandle, kMaxClips> clips{};
    std::array<OfxParamHandle, kMaxParams> params{};
    cl_program program = nullptr;
    std::array<cl_kernel, kMaxKernels> kernels{};
    cl_context context = nullptr;
    // Whether a failure is posted as the instance's persistent message, to be cleared by the
    // next render that succeeds.
    std::atomic<bool> messagePosted{false};
};

OfxStatus createInstance(OfxImageEffectHandle effect);
OfxStatus destroyInstance(OfxImageEffectHandle effect);
EffectInstance* lookupInstance(OfxImageEffectHandle effect);

// Releases the kernels in order, then the program, and forgets the context (the host's).
void releaseOpenCLObjects(EffectInstance& record);

}  // namespace vekt
