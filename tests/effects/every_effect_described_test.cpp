// Every GPU effect the build makes has a description file: without one, the contract, argument,
// signature, fault and concurrency suites, which run over the descriptions, would leave it out
// without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

TEST(EveryEffect, HasADescriptionFile)
{
    // "vekt.Invert=/path/to/invert.cl" lines, one for each GPU effect the build configured.
    std::ifstream list(VEKT_EFFECT_KERNELS);
    ASSERT_TRUE(list) << VEKT_EFFECT_KERNELS;
    int built = 0;
    for (std::string line; std::getline(list, line);) {
        const std::string deliverable = line.substr(0, line.find('='));
        if (deliverable.empty()) continue;
        ++built;
        const auto& described = effectDescriptions();
        EXPECT_TRUE(std::any_of(described.begin(), described.end(),
                                [&](const EffectDescription& effect) {
                                    return effect.deliverable == deliverable;
                                }))
            << deliverable << " is built but has no tests/effects/descriptions file";
    }
    EXPECT_GT(built, 0) << "the build lists no GPU effects";
}

}  // namespace
}  // namespace vekt::testing
