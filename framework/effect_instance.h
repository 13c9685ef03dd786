// The per-instance record of a GPU effect, owned by the instance through its
// "OfxPropInstanceData" property.
#pragma once

#include <CL/cl.h>

#include <array>
#include <atomic>

#include "framework/effect_tables.h"
#include "framework/kernel_source.h"
#include "openfx/core.h"

namespace vekt {

// The program and kernels of one pixel form.
struct FormKernels {
    cl_program program = nullptr;
    std::array<cl_kernel, kMaxKernels> kernels{};
};

// Clip handles in clip definition order, parameter handles in parameter definition order, then
// the OpenCL objects of each pixel form and the context they were built for. Slots beyond the
// effect's own clips, parameters and kernels stay null. Every program built belongs to the
// context; a form whose program is null has nothing usable built.
struct EffectInstance {
    std::array<OfxImageClipHandle, kMaxClips> clips{};
    std::array<OfxParamHandle, kMaxParams> params{};
    std::array<FormKernels, kPixelFormCount> forms{};
    cl_context context = nullptr;
    // Whether a failure is posted as the instance's persistent message, to be cleared by the
    // next render that succeeds.
    std::atomic<bool> messagePosted{false};
};

OfxStatus createInstance(OfxImageEffectHandle effect);
OfxStatus destroyInstance(OfxImageEffectHandle effect);
EffectInstance* lookupInstance(OfxImageEffectHandle effect);

// Releases each form's kernels in order, then its program, and forgets the context (the host's).
void releaseOpenCLObjects(EffectInstance& record);

}  // namespace vekt
