// Invert's kernel on the real OpenCL runtime against a CPU reference of the same maths.
#include <gtest/gtest.h>

#include "openfx/image_effect.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

// Renders "vekt.Invert" and compares the result with pixels worked out on the CPU. The
// parameterised test takes blends 0, 0.5 and 1 at the depths of kAllDepths, on a 61 by 37 window
// inside a larger random source, and feeds the reference the source as stored at the tested depth.
// The byte test fills its source by hand and asks for equality at the two end blends.
Image invertReference(const Image& source, float blend)
{
    return mapPixels(source, [blend](const Pixel& p, int, int) {
        Pixel out = p;
        // A straight mix from p to 1 - p: 0.2 at blend 1 gives 0.2 + 0.6 = 0.8, and at blend 0.5
        // any value lands on 0.5. The loop stops before index 3, so alpha passes through.
        for (int c = 0; c < 3; ++c) out[c] = p[c] + blend * ((1.0f - p[c]) - p[c]);
        return out;
    });
}

struct InvertCase {
    float blend;
    PixelDepth depth;
};

class InvertPixels : public ::testing::TestWithParam<InvertCase> {};

TEST_P(InvertPixels, MatchesTheReferenceOnAWindowOffTheOrigin)
{
    const auto [blend, depth] = GetParam();
    EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter);
    setParam(effect, "BlendAmount", {blend});
    const Bounds window{13, 7, 13 + 61, 7 + 37};
    const Image source = randomImage({0, 0, 90, 60}, 11);
    const Image output = renderAt(effect, depth, window, source);
    const Image expected = invertReference(storedAt(host::crop(source, window), depth), blend);
    EXPECT_TRUE(imagesMatch(output, expected));
}

std::vector<InvertCase> cases()
{
    std::vector<InvertCase> all;
    for (float blend : {0.0f, 0.5f, 1.0f}) {
        for (PixelDepth depth : kAllDepths) all.push_back({blend, depth});
    }
    return all;
}

std::string caseName(const ::testing::TestParamInfo<InvertCase>& tested)
{
    // GoogleTest takes no dot in a test name, hence whole hundredths: 0.5 becomes "_blend50".
    return depthLabel(tested.param.depth) + "_blend" +
           std::to_string(static_cast<int>(tested.param.blend * 100));
}

INSTANTIATE_TEST_SUITE_P(BlendsAndDepths, InvertPixels, ::testing::ValuesIn(cases()), caseName);

// At 8 bits, blends 0 and 1 are exact: every value k / 255 maps to k or 255 - k.
TEST(InvertPixels, ByteEndsAreExact)
{
    EffectUnderTest effect = createEffect("vekt.Invert", kOfxImageEffectContextFilter);
    Image source(PixelDepth::Byte, {0, 0, 256, 2});
    for (int x = 0; x < 256; ++x) {
        const float value = static_cast<float>(x) / 255.0f;
        for (int y = 0; y < 2; ++y) setPixel(source, x, y, {value, 1.0f - value, value, 0.5f});
    }
    for (float blend : {0.0f, 1.0f}) {
        setParam(effect, "BlendAmount", {blend});
        Image expected(PixelDepth::Byte, source.bounds());
        for (int x = 0; x < 256; ++x) {
            for (int y = 0; y < 2; ++y) {
                // Read back from the byte image, so the expectation starts from stored levels;
                // alpha's 0.5 is 127.5 / 255, which no byte holds.
                const Pixel p = pixelAt(source, x, y);
                setPixel(expected, x, y,
                         blend == 0.0f ? p : Pixel{1.0f - p[0], 1.0f - p[1], 1.0f - p[2], p[3]});
            }
        }
        EXPECT_TRUE(imagesEqual(renderAt(effect, PixelDepth::Byte, source.bounds(), source), expected))
            << "blend " << blend;
    }
}

}  // namespace
}  // namespace vekt::testing
