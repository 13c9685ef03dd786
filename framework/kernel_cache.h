// The per-instance OpenCL program and kernels, built once per OpenCL context by the host.
#pragma once

#include <CL/cl.h>

#include "framework/effect_instance.h"
#include "openfx/core.h"

namespace vekt {

// Keeps what was built for `context` in `form`; for another context releases everything built
// first. Has the host build the form's program when it has none. Returns kOfxStatOK when
// reusing, after a successful build, and when the host offers no program suite; otherwise the
// host's build status.
OfxStatus ensureKernel(EffectInstance& record, cl_context context,
                       PixelForm form = PixelForm::Images);

}  // namespace vekt
