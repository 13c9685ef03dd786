// Every input the fuzzer ever found breaking a rule or crashing, and the seeds it starts from,
// driven again through the same code, so that a fault it found stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/render_driver.h"

namespace vekt::fuzzing {
namespace {

std::vector<std::uint8_t> contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzRegressions, EveryKeptInputKeepsEveryRule)
{
    int replayed = 0;
    for (const char* folder : {VEKT_FUZZ_REGRESSIONS, VEKT_FUZZ_SEEDS}) {
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            SCOPED_TRACE(entry.path().filename().string());
            EXPECT_EQ(driveRender(contentsOf(entry.path())), std::vector<std::string>{});
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}

// A kept input names the plug-in it drives, so that adding a plug-in to the build leaves what
// each drives as it was.
TEST(FuzzRegressions, EveryKeptInputNamesAPluginOfTheBuild)
{
    for (const char* folder : {VEKT_FUZZ_REGRESSIONS, VEKT_FUZZ_SEEDS}) {
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            EXPECT_TRUE(namedPlugin(contentsOf(entry.path())).has_value())
                << entry.path() << " names no plug-in of the build on its first line";
        }
    }
}

}  // namespace
}  // namespace vekt::fuzzing
