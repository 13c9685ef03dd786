// The preview request fuzzer's seeds and every input it found breaking a rule, driven again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/viewer_request_driver.h"

namespace vekt::fuzzing {
namespace {

TEST(ViewerRequestFuzzRegressions, EveryKeptInputKeepsEveryRule)
{
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VEKT_FUZZ_VIEWER_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> input{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        EXPECT_EQ(driveViewerRequest(input), std::vector<std::string>{});
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace vekt::fuzzing
