// The per-instance OpenCL program and kernels, built once per OpenCL context by the host.
#pragma once

#include <CL/cl.h>

#include "framework/effect_instance.h"
#include "openfx/core.h"

namespace vekt {

// Keeps what was built for `context`; otherwise releases it and has the host build the
// program again. Returns kOfxStatOK when reusing, after a successful build, and when the host
// offers no program suite; otherwise the host's build status.
OfxStatus ensureKernel(EffectInstance& record, cl_context context);

}  // namespace vekt
