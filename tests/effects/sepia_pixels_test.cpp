// Sepia's kernel on the real OpenCL runtime against a CPU reference of its tint and blend.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>

#include "openfx/image_effect.h"
#include "tests/effects/reference_cases.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

struct SepiaSettings {
    std::array<double, 3> tint;
    double strength;
    double falloff;
};

EffectUnderTest effectWith(const SepiaSettings& settings)
{
    EffectUnderTest effect = createEffect("vekt.Sepia", kOfxImageEffectContextFilter);
    setParam(effect, "rgbadSepiaTint", {settings.tint.begin(), settings.tint.end()});
    setParam(effect, "dBlendStrength", {settings.strength});
    setParam(effect, "dFalloff", {settings.falloff});
    return effect;
}

// The tint scaled by the pixel's Rec. 709 luma, mixed into the source by the strength, which
// the falloff lowers in proportion to the luma; alpha kept.
Pixel tinted(const Pixel& p, const SepiaSettings& s)
{
    const double luma = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    const double weight = s.strength * (1.0 - s.falloff * std::clamp(luma, 0.0, 1.0));
    Pixel out = p;
    for (std::size_t c = 0; c < 3; ++c) {
        out[c] = static_cast<float>((1.0 - weight) * p[c] + weight * s.tint[c] * luma);
    }
    return out;
}

using SepiaCase = DepthCase<SepiaSettings>;

class SepiaPixels : public ::testing::TestWithParam<SepiaCase> {};

TEST_P(SepiaPixels, MatchesTheReferenceOnAWindowOffTheOrigin)
{
    const SepiaCase& tested = GetParam();
    EffectUnderTest effect = effectWith(tested.setting);
    const auto reference = [&tested](const Pixel& p) { return tinted(p, tested.setting); };
    EXPECT_TRUE(rendersAsReference(effect, tested.depth, {4, 8, 4 + 59, 8 + 35},
                                   sourceFor(tested.depth, {0, 0, 75, 50}, 43), reference,
                                   toleranceFor(tested.depth)));
}

INSTANTIATE_TEST_SUITE_P(SettingsAndDepths, SepiaPixels,
                         ::testing::ValuesIn(atEveryDepth<SepiaSettings>({
                             {"defaults", {{0.65, 0.65, 0.0}, 0.5, 0.25}},
                             {"tintAloneEveryTone", {{0.65, 0.65, 0.0}, 1.0, 0.0}},
                             {"whiteKept", {{0.9, 0.6, 0.3}, 0.8, 1.0}},
                             {"colourBeyondTheRange", {{1.2, 0.4, -0.2}, 0.35, 0.6}},
                         })),
                         depthCaseName<SepiaSettings>);

// Strength 0 hands every stored value back unchanged, bit for bit, including values no blend
// could carry through arithmetic: negative zero, infinities and NaN at float depth.
TEST(SepiaPixels, StrengthZeroIsTheIdentityAtEveryDepth)
{
    EffectUnderTest effect = effectWith({{0.65, 0.65, 0.0}, 0.0, 0.25});
    Image source = randomImage({0, 0, 33, 21}, 5, -0.2f, 1.2f);
    const float infinity = std::numeric_limits<float>::infinity();
    setPixel(source, 0, 0, {-0.0f, infinity, -infinity, 0.5f});
    setPixel(source, 1, 0, {std::numeric_limits<float>::quiet_NaN(), 0.25f, -0.0f, 1.0f});
    for (PixelDepth depth : kAllDepths) {
        const Image stored = host::convert(source, depth);
        EXPECT_TRUE(imagesEqual(renderAt(effect, depth, source.bounds(), stored), stored)) << depthLabel(depth);
    }
}

}  // namespace
}  // namespace vekt::testing
