/*
 * Keeps an instance's program and kernels usable for the context it renders in. The source text is
 * joined and compiled through the host's program suite when the cached context differs, and the
 * kernels are then created in the order of the effect's kernel names.
 */
#include "framework/kernel_cache.h"

#include <string>

#include "framework/host_suites.h"
#include "framework/kernel_source.h"
#include "openfx/opencl.h"

namespace vekt {

OfxStatus ensureKernel(EffectInstance& record, cl_context context)
{
    if (record.program != nullptr && record.context == context) return kOfxStatOK;
    releaseOpenCLObjects(record);

    const std::string source = buildKernelSource(kernelSource);
    const auto* programs = static_cast<const OfxOpenCLProgramSuiteV1*>(
        gHost->fetchSuite(gHost->host, kOfxOpenCLProgramSuite, 1));
    if (programs == nullptr) return kOfxStatOK;

    const OfxStatus status = programs->compileProgram(source.c_str(), 0, &record.program);
    if (status == kOfxStatOK) {
        cl_int error = CL_SUCCESS;
        for (std::size_t i = 0; i < kEffect.kernelNames.size(); ++i) {
            record.kernels[i] = clCreateKernel(record.program, kEffect.kernelNames[i], &error);
        }
        // Set only after a successful build, because the reuse test at the top compares against
        // it.
        record.context = context;
    }
    return status;
}

}  // namespace vekt
