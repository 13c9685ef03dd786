// Pixel tests of point-wise effects: named settings tried at every depth, and a render compared
// with a CPU reference applied to the values the kernel reads.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {

template <typename Setting>
struct DepthCase {
    std::string name;
    Setting setting;
    PixelDepth depth;
};

template <typename Setting>
std::vector<DepthCase<Setting>> atEveryDepth(const std::vector<std::pair<std::string, Setting>>& named)
{
    std::vector<DepthCase<Setting>> cases;
    for (const auto& [name, setting] : named) {
        for (PixelDepth depth : kAllDepths) cases.push_back({name, setting, depth});
    }
    return cases;
}

template <typename Setting>
std::string depthCaseName(const ::testing::TestParamInfo<DepthCase<Setting>>& tested)
{
    return tested.param.name + "_" + depthLabel(tested.param.depth);
}

inline std::string depthName(const ::testing::TestParamInfo<PixelDepth>& tested)
{
    return depthLabel(tested.param);
}

// Kernels whose work item handles eight neighbouring pixels of a row: windows narrower than
// eight, of a multiple of eight and just past one, at odd origins, leave the last work item of
// each row with one to eight pixels inside the window.
using WindowWidthCase = DepthCase<Bounds>;

inline std::vector<WindowWidthCase> windowsOfAnyWidth()
{
    return atEveryDepth<Bounds>({
        {"onePixel", {3, 7, 4, 8}},
        {"sevenWide", {5, 1, 12, 6}},
        {"eightWide", {1, 3, 9, 5}},
        {"nineWide", {7, 0, 16, 4}},
        {"twentyThreeWide", {11, 9, 34, 13}},
    });
}

// Random channel values, reaching beyond [0, 1] at the depths that can hold them.
inline Image sourceFor(PixelDepth depth, Bounds bounds, unsigned seed)
{
    const bool normalised = depth == PixelDepth::Byte || depth == PixelDepth::Short;
    return normalised ? randomImage(bounds, seed) : randomImage(bounds, seed, -0.25f, 1.25f);
}

// Renders `window` of `source` at `depth` and compares it with `reference` applied to every pixel
// the kernel reads there.
inline ::testing::AssertionResult rendersAsReference(EffectUnderTest& effect, PixelDepth depth,
                                                     Bounds window, const Image& source,
                                                     const std::function<Pixel(const Pixel&)>& reference,
                                                     Tolerance tolerance)
{
    const Image output = renderAt(effect, depth, window, source);
    const Image stored = storedAt(host::crop(source, window), depth);
    return imagesMatch(output, mapPixels(stored, [&reference](const Pixel& p, int, int) { return reference(p); }),
                       tolerance);
}

}  // namespace vekt::testing
