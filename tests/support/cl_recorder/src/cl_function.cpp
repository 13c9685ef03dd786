#include "tests/support/cl_recorder/cl_function.h"

namespace vekt::testing {

std::string_view nameOf(ClFunction function)
{
    switch (function) {
    case ClFunction::CreateKernel: return "clCreateKernel";
    case ClFunction::CreateKernelsInProgram: return "clCreateKernelsInProgram";
    case ClFunction::RetainKernel: return "clRetainKernel";
    case ClFunction::ReleaseKernel: return "clReleaseKernel";
    case ClFunction::SetKernelArg: return "clSetKernelArg";
    case ClFunction::EnqueueNDRangeKernel: return "clEnqueueNDRangeKernel";
    case ClFunction::CreateProgramWithSource: return "clCreateProgramWithSource";
    case ClFunction::CreateProgramWithBinary: return "clCreateProgramWithBinary";
    case ClFunction::CreateProgramWithBuiltInKernels: return "clCreateProgramWithBuiltInKernels";
    case ClFunction::BuildProgram: return "clBuildProgram";
    case ClFunction::LinkProgram: return "clLinkProgram";
    case ClFunction::RetainProgram: return "clRetainProgram";
    case ClFunction::ReleaseProgram: return "clReleaseProgram";
    case ClFunction::CreateBuffer: return "clCreateBuffer";
    case ClFunction::CreateSubBuffer: return "clCreateSubBuffer";
    case ClFunction::CreateImage: return "clCreateImage";
    case ClFunction::CreateImage2D: return "clCreateImage2D";
    case ClFunction::CreateImage3D: return "clCreateImage3D";
    case ClFunction::RetainMemObject: return "clRetainMemObject";
    case ClFunction::ReleaseMemObject: return "clReleaseMemObject";
    case ClFunction::GetImageInfo: return "clGetImageInfo";
    case ClFunction::GetCommandQueueInfo: return "clGetCommandQueueInfo";
    case ClFunction::Flush: return "clFlush";
    case ClFunction::Finish: return "clFinish";
    case ClFunction::EnqueueWriteImage: return "clEnqueueWriteImage";
    case ClFunction::EnqueueReadImage: return "clEnqueueReadImage";
    case ClFunction::EnqueueWriteBuffer: return "clEnqueueWriteBuffer";
    case ClFunction::EnqueueReadBuffer: return "clEnqueueReadBuffer";
    case ClFunction::EnqueueMapBuffer: return "clEnqueueMapBuffer";
    }
    return "unknown OpenCL function";
}

bool isPluginModule(std::string_view modulePath)
{
    constexpr std::string_view pluginSuffix = ".ofx";
    // Only the part after the last slash counts, so "/x/a.ofx/libb.so" is not a plug-in although a
    // directory in its path ends in the suffix. A path without a slash is taken whole.
    const auto nameStart = modulePath.find_last_of('/');
    const auto fileName =
        nameStart == std::string_view::npos ? modulePath : modulePath.substr(nameStart + 1);
    // The size test turns away a file called just ".ofx", and the match is case-sensitive.
    return fileName.size() > pluginSuffix.size() && fileName.ends_with(pluginSuffix);
}

}  // namespace vekt::testing
