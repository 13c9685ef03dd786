/*
 * Builds an instance's program and kernels for one pixel form when they are first needed and keeps
 * them in the record for later calls with the same context. A change of context releases
 * everything held before the form's slot is looked at.
 */
#include "framework/kernel_cache.h"

#include <string>

#include "framework/host_suites.h"
#include "framework/kernel_source.h"
#include "openfx/opencl.h"

namespace vekt {

OfxStatus ensureKernel(EffectInstance& record, cl_context context, PixelForm form)
{
    if (record.context != context) releaseOpenCLObjects(record);
    FormKernels& built = record.forms[static_cast<std::size_t>(form)];
    // A non-null program marks the form as built, so a form whose build failed is tried again on
    // the next call.
    if (built.program != nullptr) return kOfxStatOK;
    for (cl_kernel& kernel : built.kernels) {
        if (kernel != nullptr) clReleaseKernel(kernel);
        kernel = nullptr;
    }

    const std::string source = buildKernelSource(kernelSource, form);
    const auto* programs = static_cast<const OfxOpenCLProgramSuiteV1*>(
        gHost->fetchSuite(gHost->host, kOfxOpenCLProgramSuite, 1));
    if (programs == nullptr) return kOfxStatOK;

    const OfxStatus status = programs->compileProgram(source.c_str(), 0, &built.program);
    if (status == kOfxStatOK) {
        cl_int error = CL_SUCCESS;
        for (std::size_t i = 0; i < kEffect.kernelNames.size(); ++i) {
            built.kernels[i] = clCreateKernel(built.program, kEffect.kernelNames[i], &error);
        }
        record.context = context;
    } else {
        built.program = nullptr;
    }
    return status;
}

}  // namespace vekt
