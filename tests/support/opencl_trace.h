// Puts the OpenCL calls plug-ins make into the host's trace, where they happen among the
// suite calls: "clSetKernelArg 2 4", "clEnqueueNDRangeKernel 2 1920x1080", ... with " failed"
// after a call that did not succeed.
#pragma once

#include "host/host.h"
#include "tests/support/cl_recorder/cl_recorder.h"

namespace vekt::testing {

class OpenCLInTrace {
public:
    explicit OpenCLInTrace(host::Host& host);

private:
    Recording recording_;
    CallObserver observer_;
};

std::string describeCall(const Call& call);

}  // namespace vekt::testing
