// The run manifest's seeds and what the fuzzer found, and the attacks on it, driven through
// the same checks, so that a fault found stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/manifest_driver.h"

namespace vekt::fuzzing {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ManifestFuzzRegressions, EveryKeptInputKeepsEveryRule)
{
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VEKT_MANIFEST_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(driveManifest(bytes), std::vector<std::string>{});
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

TEST(ManifestFuzzRegressions, AttacksKeepEveryRule)
{
    const std::string head = "program: vekt-render 1.0.0\neffect: com.vekt.corvane:Mirror\ndepth: half\nset: Angle=30\n";
    for (const std::string& attack : {
             std::string(),
             std::string("\0\0\0\xff", 4),
             head,                                            // no frames
             head + "frames: 1-999999999\n",                  // more frames than a render has
             head + "frames: 5-1\n",                          // backwards
             head + "frames: -3--1, 2\n",                     // negative, then more
             head + "frames: 1-2,,3\n",                       // an empty run
             head + "frames: 99999999999\n",                  // beyond an int
             head + "frames: 1\nframes: 2\n",                 // twice
             head + "set: Angle=30\x1b[2J\nframes: 1\n",      // control bytes, echoed escaped
             "frames: 1\n" + std::string(100000, 'x') + "\n",  // a long line
             head + "frames: 1",                              // no last line break
         }) {
        SCOPED_TRACE(attack.substr(0, 80));
        EXPECT_EQ(driveManifest(bytesOf(attack)), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace vekt::fuzzing
