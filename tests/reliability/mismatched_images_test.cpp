// OpenCL images of another size than the render window, which a host may hand over (a cached
// image, a padded buffer), for every clip of every GPU effect: smaller, larger, one pixel, one
// row. The render must go on as usual, the kernels must write only the window's pixels of
// the output that exist, and nothing may touch the memory around an image or any pixel of a
// source. The host keeps each such image in fenced memory and checks it once the queue is done.
// (PoCL itself drops image writes outside an image, so on this runtime the fences past an
// image's end guard the host's own copies; the pixels of a larger output outside the window
// are what tells a kernel that writes beyond W x H.)
#include <gtest/gtest.h>

#include <string>

#include "openfx/image_effect.h"
#include "tests/reliability/plugins_under_test.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

struct ExtentCase {
    std::string name;
    host::ImageExtent extent;
};

std::vector<ExtentCase> extentsAround(const host::Bounds& window)
{
    const int w = window.width();
    const int h = window.height();
    return {
        {"OnePixel", {1, 1}},
        {"HalfTheWindow", {w / 2, h / 2}},
        {"OneRow", {w, 1}},
        {"OneColumn", {1, h}},
        {"NarrowerAndTaller", {w - 3, h + 4}},
        {"LargerOnBothSides", {w + 7, h + 5}},
    };
}

class MismatchedImages : public ::testing::TestWithParam<EffectDescription> {};

TEST_P(MismatchedImages, RenderWithinEveryImageAndTouchNothingAround)
{
    const EffectDescription& description = GetParam();
    const PluginUnderTest tested{description.deliverable, description.secondContext, true};
    const Image good = freshGoodFrame(tested);
    EffectUnderTest effect = prepare(tested);
    for (const std::string& clip : description.clips) {
        for (const ExtentCase& size : extentsAround(goodRequest().window)) {
            SCOPED_TRACE(clip + " " + size.name);
            effect.hooks->faults.openCLImageExtent = [clip, size](const std::string& c) {
                return c == clip ? std::optional<host::ImageExtent>(size.extent) : std::nullopt;
            };
            EXPECT_EQ(effect.instance->render(goodRequest()).status, kOfxStatOK);
            EXPECT_TRUE(imagesAccountedFor(effect.hooks->counters));
            effect.hooks->faults = {};
            EXPECT_TRUE(imagesEqual(goodFrame(*effect.instance), good));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, MismatchedImages, ::testing::ValuesIn(effectDescriptions()),
                         nameOfEffect);

}  // namespace
}  // namespace vekt::testing
