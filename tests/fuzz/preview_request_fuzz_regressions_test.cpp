// The preview request fuzzer's seeds and every input it ever found breaking a rule, driven
// again through the same code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/preview_request_driver.h"

namespace vekt::fuzzing {
namespace {

std::vector<std::uint8_t> contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PreviewRequestFuzzRegressions, EveryKeptInputKeepsEveryRule)
{
    int replayed = 0;
    for (const char* folder : {VEKT_FUZZ_REGRESSIONS, VEKT_FUZZ_SEEDS}) {
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            SCOPED_TRACE(entry.path().filename().string());
            EXPECT_EQ(drivePreviewRequest(contentsOf(entry.path())), std::vector<std::string>{});
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace vekt::fuzzing
