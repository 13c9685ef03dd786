// Black and White's kernel on the real OpenCL runtime against a CPU reference of the grey mix.
#include <gtest/gtest.h>

#include "images.h"
#include "openfx/image_effect.h"
#include "rendering.h"

namespace vekt::testing {
namespace {

// Each colour channel moved towards the Rec. 709 luma by the blend amount; alpha kept.
Image blackAndWhiteReference(const Image& source, double blend)
{
    return mapPixels(source, [blend](const Pixel& p, int, int) {
        const double grey = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        Pixel out = p;
        for (int c = 0; c < 3; ++c) out[c] = static_cast<float>((1.0 - blend) * p[c] + blend * grey);
        return out;
    });
}

struct BlackAndWhiteCase {
    double blend;
    PixelDepth depth;
};

class BlackAndWhitePixels : public ::testing::TestWithParam<BlackAndWhiteCase> {};

TEST_P(BlackAndWhitePixels, MatchesTheReferenceOnAWindowOffTheOrigin)
{
    const auto [blend, depth] = GetParam();
    EffectUnderTest effect = createEffect("vekt.BlackAndWhite", kOfxImageEffectContextFilter);
    setParam(effect, "BlendAmount", {blend});
    const Bounds window{6, 11, 6 + 53, 11 + 39};
    // Values a little beyond [0, 1] show that float depths keep them.
    const Image source = randomImage({0, 0, 70, 60}, 31, -0.1f, 1.1f);
    const Image output = renderAt(effect, depth, window, source);
    const Image expected = blackAndWhiteReference(storedAt(host::crop(source, window), depth), blend);
    EXPECT_TRUE(imagesMatch(output, expected));
}

std::vector<BlackAndWhiteCase> cases()
{
    std::vector<BlackAndWhiteCase> all;
    for (double blend : {0.0, 0.3, 1.0}) {
        for (PixelDepth depth : kAllDepths) all.push_back({blend, depth});
    }
    return all;
}

std::string caseName(const ::testing::TestParamInfo<BlackAndWhiteCase>& tested)
{
    return depthLabel(tested.param.depth) + "_blend" +
           std::to_string(static_cast<int>(tested.param.blend * 100));
}

INSTANTIATE_TEST_SUITE_P(BlendsAndDepths, BlackAndWhitePixels, ::testing::ValuesIn(cases()), caseName);

}  // namespace
}  // namespace vekt::testing
