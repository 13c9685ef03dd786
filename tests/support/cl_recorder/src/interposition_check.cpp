#include "tests/support/cl_recorder/src/interposition_check.h"

#include <dlfcn.h>

#include <stdexcept>

#include "tests/support/cl_recorder/cl_recorder_export.h"

// The target's users link with --undefined=vekt_cl_recorder_link_anchor, so that even under
// --as-needed the executable needs this library.
extern "C" VEKT_CL_RECORDER_API const int vekt_cl_recorder_link_anchor = 0;

namespace vekt::testing::detail {

namespace {

// Lies in this library, whatever the dynamic linker made of its exported symbols.
const int addressInThisLibrary = 0;

const void* moduleBaseOf(const void* address)
{
    Dl_info info{};
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

bool recorderAnswersLookups()
{
    const void* resolved = dlsym(RTLD_DEFAULT, "clCreateKernel");
    return resolved != nullptr
        && moduleBaseOf(resolved) == moduleBaseOf(&addressInThisLibrary);
}

}  // namespace

void requireInterposition()
{
    static const bool interposed = recorderAnswersLookups();
    if (!interposed) {
        throw std::runtime_error(
            "vekt_cl_recorder: the process's OpenCL calls bypass the recorder; link "
            "vekt_cl_recorder before OpenCL and before every library that links OpenCL");
    }
}

}  // namespace vekt::testing::detail
