/*
 * Ends the process with a message on stderr when an intercepted entry point has no later
 * definition to forward to.
 */
#include "tests/support/cl_recorder/src/real_function.h"

#include <cstdio>
#include <cstdlib>

namespace vekt::testing::detail {

void reportMissingDefinition(const std::string& name)
{
    std::fprintf(stderr,
        "vekt_cl_recorder: no library after the recorder defines %s; link the recorder "
        "before OpenCL\n",
        name.c_str());
    std::abort();
}

}  // namespace vekt::testing::detail
