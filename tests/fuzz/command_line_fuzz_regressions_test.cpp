// Every input the command-line fuzzer ever found breaking a rule or crashing, and the seeds it
// starts from, driven again through the same code, so that a fault it found stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/command_line_driver.h"

// Under AddressSanitizer the leak check unwinds fully, so that the image library's own leak on
// a corrupt PNG chunk (one of the kept inputs) is matched by its function's name and suppressed.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace vekt::fuzzing {
namespace {

std::vector<std::uint8_t> contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CommandLineFuzzRegressions, EveryKeptInputKeepsEveryRule)
{
    int replayed = 0;
    for (const char* folder : {VEKT_FUZZ_REGRESSIONS, VEKT_FUZZ_SEEDS}) {
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            SCOPED_TRACE(entry.path().filename().string());
            EXPECT_EQ(driveCommandLine(contentsOf(entry.path())), std::vector<std::string>{});
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace vekt::fuzzing
