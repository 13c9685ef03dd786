/*
 * Asks the dynamic linker through dladdr which loaded module covers an address, and copies its
 * path.
 */
#include "tests/support/cl_recorder/src/caller_module.h"

#include <dlfcn.h>

namespace vekt::testing::detail {

std::string modulePathOf(const void* codeAddress)
{
    Dl_info info{};
    if (dladdr(codeAddress, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

}  // namespace vekt::testing::detail
