// Black and White's kernel on the real OpenCL runtime against a CPU reference of the grey mix.
#include <gtest/gtest.h>

#include "openfx/image_effect.h"
#include "tests/effects/reference_cases.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

// Each colour channel moved towards the Rec. 709 luma by the blend amount; alpha kept.
Pixel greyMix(const Pixel& p, double blend)
{
    const double grey = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    Pixel out = p;
    for (std::size_t c = 0; c < 3; ++c) out[c] = static_cast<float>((1.0 - blend) * p[c] + blend * grey);
    return out;
}

using BlendCase = DepthCase<double>;

class BlackAndWhitePixels : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlackAndWhitePixels, MatchesTheReferenceOnAWindowOffTheOrigin)
{
    const BlendCase& tested = GetParam();
    EffectUnderTest effect = createEffect("vekt.BlackAndWhite", kOfxImageEffectContextFilter);
    setParam(effect, "BlendAmount", {tested.setting});
    const auto reference = [&tested](const Pixel& p) { return greyMix(p, tested.setting); };
    EXPECT_TRUE(rendersAsReference(effect, tested.depth, {6, 11, 6 + 53, 11 + 39},
                                   sourceFor(tested.depth, {0, 0, 70, 60}, 31), reference,
                                   toleranceFor(tested.depth)));
}

INSTANTIATE_TEST_SUITE_P(BlendsAndDepths, BlackAndWhitePixels,
                         ::testing::ValuesIn(atEveryDepth<double>({
                             {"source", 0.0},
                             {"partly", 0.3},
                             {"grey", 1.0},
                         })),
                         depthCaseName<double>);

}  // namespace
}  // namespace vekt::testing
