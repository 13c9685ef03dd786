// The plug-in search's kept fuzz inputs, and trees of every shape the driver can build from
// short inputs, searched again in every build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "tests/fuzz/plugin_search_driver.h"

namespace vekt::fuzzing {
namespace {

TEST(PluginSearchFuzz, EveryKeptInputKeepsEveryRule)
{
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VEKT_SEARCH_FUZZ_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(driveSearch(data), std::vector<std::string>{});
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

// Fixed pseudo-random trees: deep ones, ones full of links up and out, hidden and look-alike
// names.
TEST(PluginSearchFuzz, RandomTreesKeepEveryRule)
{
    std::mt19937 random(20270104);
    std::size_t bundles = 0;
    for (int tree = 0; tree < 40; ++tree) {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(40 + tree * 8));
        for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
        SCOPED_TRACE(tree);
        std::size_t found = 0;
        EXPECT_EQ(driveSearch(data, &found), std::vector<std::string>{});
        bundles += found;
    }
    // The trees hold bundles for the rules to be tried on.
    EXPECT_GT(bundles, 20u);
}

}  // namespace
}  // namespace vekt::fuzzing
