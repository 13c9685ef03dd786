// The OpenCL entry points the recorder stands in for, and who calls them.
#pragma once

#include <string_view>

#include "tests/support/cl_recorder/cl_recorder_export.h"

namespace vekt::testing {

enum class ClFunction {
    CreateKernel,
    CreateKernelsInProgram,
    RetainKernel,
    ReleaseKernel,
    SetKernelArg,
    EnqueueNDRangeKernel,
    CreateProgramWithSource,
    CreateProgramWithBinary,
    CreateProgramWithBuiltInKernels,
    BuildProgram,
    LinkProgram,
    RetainProgram,
    ReleaseProgram,
    CreateBuffer,
    CreateSubBuffer,
    CreateImage,
    CreateImage2D,
    CreateImage3D,
    RetainMemObject,
    ReleaseMemObject,
    GetImageInfo,
    GetCommandQueueInfo,
    Flush,
    Finish,
    EnqueueWriteImage,
    EnqueueReadImage,
    EnqueueWriteBuffer,
    EnqueueReadBuffer,
    EnqueueMapBuffer,
};

// The entry point's OpenCL name, e.g. "clSetKernelArg".
VEKT_CL_RECORDER_API std::string_view nameOf(ClFunction function);

// Which callers a query or an injected fault is about.
enum class Caller {
    Any,
    Plugin,
};

// A plug-in is a module whose file name ends in ".ofx".
VEKT_CL_RECORDER_API bool isPluginModule(std::string_view modulePath);

}  // namespace vekt::testing
