// libFuzzer's entry: one input, one tree of folders searched for plug-ins. A broken rule
// aborts, so that the fuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/plugin_search_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> broken = vekt::fuzzing::driveSearch({data, size});
    for (const std::string& rule : broken) std::fprintf(stderr, "broken rule: %s\n", rule.c_str());
    if (!broken.empty()) std::abort();
    return 0;
}
