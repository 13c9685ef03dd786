/*
 * Renders recorded OpenCL calls as single lines of text and appends those flagged as coming from a
 * plug-in to the host's trace as they are observed.
 */
#include "tests/support/opencl_trace.h"

#include <string>

namespace vekt::testing {

std::string describeCall(const Call& call)
{
    std::string text(nameOf(call.function));
    switch (call.function) {
    case ClFunction::SetKernelArg: {
        const auto args = call.argsAs<SetKernelArgArgs>();
        text += " " + std::to_string(args.index) + " " + std::to_string(args.size);
        break;
    }
    case ClFunction::EnqueueNDRangeKernel: {
        const auto args = call.argsAs<EnqueueArgs>();
        text += " " + std::to_string(args.workDim) + " ";
        // The separator goes between sizes only: {1920, 1080} becomes "1920x1080" and a single
        // size has no "x".
        for (std::size_t i = 0; i < args.global.size(); ++i) {
            text += (i == 0 ? "" : "x") + std::to_string(args.global[i]);
        }
        break;
    }
    case ClFunction::CreateKernel: text += " " + call.argsAs<CreateKernelArgs>().kernelName; break;
    case ClFunction::CreateImage2D: {
        const auto args = call.argsAs<Image2DArgs>();
        text += " " + std::to_string(args.width) + "x" + std::to_string(args.height);
        break;
    }
    default: break;
    }
    // Added after the switch, so it applies to functions with and without details.
    if (call.status != CL_SUCCESS) text += " failed";
    return text;
}

// The observer keeps a reference to the host, so the host must outlive this object. The recording
// is declared before the observer and is therefore destroyed after it.
OpenCLInTrace::OpenCLInTrace(host::Host& host)
    : observer_([&host](const Call& call) {
          if (call.fromPlugin()) host.appendTrace(describeCall(call));
      })
{
}

}  // namespace vekt::testing
