// libFuzzer's entry for the preview viewer's reading of a page's requests: a broken rule aborts,
// so that the fuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/viewer_request_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> broken = vekt::fuzzing::driveViewerRequest({data, size});
    for (const std::string& rule : broken) std::fprintf(stderr, "broken rule: %s\n", rule.c_str());
    if (!broken.empty()) std::abort();
    return 0;
}
