// Sepia's kernel on the real OpenCL runtime against a CPU reference of its tint and blend.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>

#include "images.h"
#include "openfx/image_effect.h"
#include "rendering.h"

namespace vekt::testing {
namespace {

struct SepiaSettings {
    std::array<double, 3> tint;
    double strength;
    double falloff;
};

// The tint scaled by the pixel's Rec. 709 luma, mixed into the source by the strength, which
// the falloff lowers in proportion to the luma; alpha kept.
Image sepiaReference(const Image& source, const SepiaSettings& s)
{
    return mapPixels(source, [&s](const Pixel& p, int, int) {
        const double luma = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        const double weight = s.strength * (1.0 - s.falloff * std::clamp(luma, 0.0, 1.0));
        Pixel out = p;
        for (int c = 0; c < 3; ++c) out[c] = static_cast<float>((1.0 - weight) * p[c] + weight * s.tint[c] * luma);
        return out;
    });
}

void apply(EffectUnderTest& effect, const SepiaSettings& settings)
{
    setParam(effect, "rgbadSepiaTint", {settings.tint.begin(), settings.tint.end()});
    setParam(effect, "dBlendStrength", {settings.strength});
    setParam(effect, "dFalloff", {settings.falloff});
}

constexpr SepiaSettings kSettings[] = {
    {{0.65, 0.65, 0.0}, 0.5, 0.25},  // the defaults
    {{0.65, 0.65, 0.0}, 1.0, 0.0},   // the tint alone, every tone alike
    {{0.9, 0.6, 0.3}, 0.8, 1.0},     // white kept, the tint strongest in the shadows
    {{1.2, 0.4, -0.2}, 0.35, 0.6},   // a colour beyond [0, 1]
};

struct SepiaCase {
    std::size_t settings;
    PixelDepth depth;
};

class SepiaPixels : public ::testing::TestWithParam<SepiaCase> {};

TEST_P(SepiaPixels, MatchesTheReferenceOnAWindowOffTheOrigin)
{
    const auto [index, depth] = GetParam();
    EffectUnderTest effect = createEffect("vekt.Sepia", kOfxImageEffectContextFilter);
    apply(effect, kSettings[index]);
    const Bounds window{4, 8, 4 + 59, 8 + 35};
    const Image source = randomImage({0, 0, 75, 50}, 43, -0.1f, 1.1f);
    const Image output = renderAt(effect, depth, window, source);
    const Image expected = sepiaReference(storedAt(host::crop(source, window), depth), kSettings[index]);
    EXPECT_TRUE(imagesMatch(output, expected));
}

std::vector<SepiaCase> cases()
{
    std::vector<SepiaCase> all;
    for (std::size_t settings = 0; settings < std::size(kSettings); ++settings) {
        for (PixelDepth depth : kAllDepths) all.push_back({settings, depth});
    }
    return all;
}

std::string caseName(const ::testing::TestParamInfo<SepiaCase>& tested)
{
    return depthLabel(tested.param.depth) + "_settings" + std::to_string(tested.param.settings);
}

INSTANTIATE_TEST_SUITE_P(SettingsAndDepths, SepiaPixels, ::testing::ValuesIn(cases()), caseName);

// Strength 0 hands every stored value back unchanged, bit for bit, including values no blend
// could carry through arithmetic: negative zero, infinities and NaN at float depth.
TEST(SepiaPixels, StrengthZeroIsTheIdentityAtEveryDepth)
{
    EffectUnderTest effect = createEffect("vekt.Sepia", kOfxImageEffectContextFilter);
    apply(effect, {{0.65, 0.65, 0.0}, 0.0, 0.25});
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
