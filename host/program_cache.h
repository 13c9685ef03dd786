// The OpenCL programs the host builds for plug-ins, one per context and source text, so that
// instances re-created on the same context reuse the first build.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "host/opencl.h"
#include "openfx/core.h"

namespace vekt::host {

class ProgramCache {
public:
    // Hands out a reference to the program built from `source` on the compute context,
    // building it first if needed. On failure the build log says why.
    OfxStatus build(const ComputeContext& compute, const std::string& source, cl_program* program);

    // A failure that is not the compiler's (no render in progress, an injected fault).
    void recordFailure(std::string reason);

    int requests() const;
    int builds() const;
    // Builds that failed, and failures recorded.
    int failures() const;
    std::string lastBuildLog() const;
    std::string lastSource() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<std::pair<cl_context, std::string>, ClProgram> programs_;
    int requests_ = 0;
    int builds_ = 0;
    int failures_ = 0;
    std::string lastBuildLog_;
    std::string lastSource_;
};

}  // namespace vekt::host
