// Quick Blur and Sharpen on the real OpenCL runtime against a CPU reference: a Gaussian of the
// documented sigma and radius along x and then y, clamped to the render window, then the blend
// with the source or the unsharp mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "openfx/image_effect.h"
#include "tests/effects/reference_cases.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

struct Gaussian {
    double sigma;
    int radius;
};

constexpr Gaussian kQuickBlurGaussian{2.0, 6};
constexpr Gaussian kSharpenGaussian{1.0, 3};

// exp(-t^2 / (2 sigma^2)) for t = -radius..radius, normalised to sum to 1.
std::vector<double> weightsOf(const Gaussian& gaussian)
{
    std::vector<double> weights;
    for (int t = -gaussian.radius; t <= gaussian.radius; ++t) {
        weights.push_back(std::exp(-t * t / (2.0 * gaussian.sigma * gaussian.sigma)));
    }
    double sum = 0.0;
    for (double w : weights) sum += w;
    for (double& w : weights) w /= sum;
    return weights;
}

// One pass of the Gaussian along x (dx = 1) or y (dy = 1) over the image's own bounds, taps
// beyond them taking the edge pixel.
Image blurredAlong(const Image& image, const Gaussian& gaussian, int dx, int dy)
{
    const std::vector<double> weights = weightsOf(gaussian);
    const Bounds& b = image.bounds();
    return mapPixels(image, [&](const Pixel&, int x, int y) {
        std::array<double, 4> sum{};
        for (int t = -gaussian.radius; t <= gaussian.radius; ++t) {
            const Pixel tap = pixelAt(image, std::clamp(x + t * dx, b.x1, b.x2 - 1),
                                      std::clamp(y + t * dy, b.y1, b.y2 - 1));
            const double weight = weights[static_cast<std::size_t>(t + gaussian.radius)];
            for (std::size_t c = 0; c < 4; ++c) sum[c] += weight * tap[c];
        }
        return Pixel{static_cast<float>(sum[0]), static_cast<float>(sum[1]),
                     static_cast<float>(sum[2]), static_cast<float>(sum[3])};
    });
}

Image blurred(const Image& image, const Gaussian& gaussian)
{
    return blurredAlong(blurredAlong(image, gaussian, 1, 0), gaussian, 0, 1);
}

Image quickBlurReference(const Image& source, float blend)
{
    const Image blur = blurred(source, kQuickBlurGaussian);
    return mapPixels(source, [&](const Pixel& p, int x, int y) {
        const Pixel q = pixelAt(blur, x, y);
        Pixel out{};
        for (std::size_t c = 0; c < 4; ++c) out[c] = p[c] + blend * (q[c] - p[c]);
        return out;
    });
}

Image sharpenReference(const Image& source, float amount)
{
    const Image blur = blurred(source, kSharpenGaussian);
    return mapPixels(source, [&](const Pixel& p, int x, int y) {
        const Pixel q = pixelAt(blur, x, y);
        Pixel out = p;
        for (std::size_t c = 0; c < 3; ++c) out[c] = p[c] + amount * (p[c] - q[c]);
        return out;
    });
}

struct Filter {
    std::string deliverable;
    std::string param;
    float value;
    Image (*reference)(const Image&, float);
};

const Filter kQuickBlur{"vekt.QuickBlur", "BlendAmount", 1.0f, quickBlurReference};
const Filter kHalfBlended{"vekt.QuickBlur", "BlendAmount", 0.3f, quickBlurReference};
const Filter kSharpen{"vekt.Sharpen", "Amount", 1.0f, sharpenReference};
const Filter kGentleSharpen{"vekt.Sharpen", "Amount", 0.5f, sharpenReference};

// A window of a larger source, so that taps beyond its edges would find other pixels there.
struct WindowCase {
    std::string name;
    Bounds window;
    Bounds source;
};

// The shapes lead the runtime to different work-groups, which the kernels take in blocks of
// about one chunk: PoCL renders 120 x 40 as rows of 120, filtered 20 rows at a time; 61 x 37 as
// one group worked in chunks, the last of them one pixel wide; 300 x 47 as rows whose last
// block is 7 rows high; 47 x 300 as columns, whose last block is 7 wide; 24 x 24 as groups of
// 8 x 8 taken two by two, the blocks cut at the window's edges.
const WindowCase kWindows[] = {
    {"RowsInBlocks", {9, 5, 129, 45}, {0, 0, 140, 60}},
    {"OneGroupInChunks", {3, 11, 64, 48}, {0, 0, 70, 55}},
    {"RowsWithAShortLastBlock", {2, 4, 302, 51}, {0, 0, 310, 60}},
    {"Columns", {6, 3, 53, 303}, {0, 0, 60, 310}},
    {"SquareGroupsInBlocks", {5, 6, 29, 30}, {0, 0, 36, 36}},
    {"OneRow", {4, 7, 54, 8}, {0, 0, 60, 15}},
    {"OnePixel", {8, 8, 9, 9}, {0, 0, 16, 16}},
};

struct FilterCase {
    Filter filter;
    WindowCase window;
    PixelDepth depth;
};

class GaussianFilterPixels : public ::testing::TestWithParam<FilterCase> {};

TEST_P(GaussianFilterPixels, MatchTheReferenceClampedToTheWindow)
{
    const auto& [filter, window, depth] = GetParam();
    EffectUnderTest effect = createEffect(filter.deliverable, kOfxImageEffectContextFilter);
    setParam(effect, filter.param, {filter.value});
    const Image source = sourceFor(depth, window.source, 71);
    const Image output = renderAt(effect, depth, window.window, source);
    const Image stored = storedAt(host::crop(source, window.window), depth);
    EXPECT_TRUE(imagesMatch(output, filter.reference(stored, filter.value)));
}

std::vector<FilterCase> filterCases()
{
    std::vector<FilterCase> cases;
    for (const Filter& filter : {kQuickBlur, kSharpen}) {
        for (const WindowCase& window : kWindows) {
            for (PixelDepth depth : kAllDepths) cases.push_back({filter, window, depth});
        }
    }
    for (const Filter& filter : {kHalfBlended, kGentleSharpen}) {
        for (PixelDepth depth : kAllDepths) cases.push_back({filter, kWindows[0], depth});
    }
    return cases;
}

std::string filterCaseName(const ::testing::TestParamInfo<FilterCase>& tested)
{
    const FilterCase& c = tested.param;
    const std::string effect = c.filter.deliverable.substr(c.filter.deliverable.find('.') + 1);
    return effect + std::to_string(static_cast<int>(c.filter.value * 100)) + "_" + c.window.name +
           "_" + depthLabel(c.depth);
}

INSTANTIATE_TEST_SUITE_P(FiltersWindowsAndDepths, GaussianFilterPixels,
                         ::testing::ValuesIn(filterCases()), filterCaseName);

// A source whose neighbours would spoil any arithmetic on the centre where the depth can hold
// them: not a number, infinities, negative zeros beside negative values.
Image hostileSource(PixelDepth depth)
{
    const Bounds bounds{0, 0, 40, 24};
    if (depth == PixelDepth::Byte || depth == PixelDepth::Short) return randomImage(bounds, 79);
    Image source = randomImage(bounds, 73, -1.0f, 1.0f);
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    setPixel(source, 10, 10, {kNaN, kInfinity, -kInfinity, 0.5f});
    for (int x = 20; x < 30; ++x) setPixel(source, x, 5, {-0.0f, -0.0f, -0.0f, -0.0f});
    return source;
}

struct IdentityCase {
    std::string deliverable;
    std::string param;
    PixelDepth depth;
};

class GaussianFilterIdentity : public ::testing::TestWithParam<IdentityCase> {};

// Blend 0 and amount 0 store back exactly what was read, whatever surrounds each pixel.
TEST_P(GaussianFilterIdentity, NoneOfTheFilterIsTheSourceBitForBit)
{
    const auto& [deliverable, param, depth] = GetParam();
    EffectUnderTest effect = createEffect(deliverable, kOfxImageEffectContextFilter);
    setParam(effect, param, {0.0});
    const Image source = hostileSource(depth);
    const Bounds window{3, 2, 37, 21};
    EXPECT_TRUE(imagesEqual(renderAt(effect, depth, window, source),
                            host::convert(host::crop(source, window), depth)));
}

std::vector<IdentityCase> identityCases()
{
    std::vector<IdentityCase> cases;
    for (PixelDepth depth : kAllDepths) {
        cases.push_back({"vekt.QuickBlur", "BlendAmount", depth});
        cases.push_back({"vekt.Sharpen", "Amount", depth});
    }
    return cases;
}

std::string identityCaseName(const ::testing::TestParamInfo<IdentityCase>& tested)
{
    return tested.param.param + "_" + depthLabel(tested.param.depth);
}

INSTANTIATE_TEST_SUITE_P(EffectsAndDepths, GaussianFilterIdentity,
                         ::testing::ValuesIn(identityCases()), identityCaseName);

}  // namespace
}  // namespace vekt::testing
