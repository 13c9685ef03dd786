// Rendering a transition between two different sources, and judging its output against a CPU
// reference that says how much of "SourceTo" each pixel shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "tests/support/images.h"
#include "tests/support/plugins.h"

namespace vekt::testing {

struct WipeSources {
    Image from;
    Image to;
};

// Two different random images over `bounds`.
inline WipeSources randomSources(Bounds bounds)
{
    return {randomImage(bounds, 21), randomImage(bounds, 22)};
}

inline Image flatImage(Bounds bounds, const Pixel& colour)
{
    return mapPixels(Image(PixelDepth::Float, bounds), [&](const Pixel&, int, int) { return colour; });
}

inline constexpr Pixel kFromColour{0.2f, 0.3f, 0.4f, 1.0f};
inline constexpr Pixel kToColour{0.9f, 0.8f, 0.7f, 0.5f};

// Sources of one colour each, which make plain where the wipe has passed.
inline WipeSources flatSources(Bounds bounds)
{
    return {flatImage(bounds, kFromColour), flatImage(bounds, kToColour)};
}

// Transitions at and beyond both ends, and the source each must show alone.
inline constexpr double kEndTransitions[] = {-0.25, 0.0, 1.0, 1.25};

inline const Image& sourceShownAtEnd(const WipeSources& sources, double transition)
{
    return transition >= 1.0 ? sources.to : sources.from;
}

inline Image renderWipe(EffectUnderTest& effect, PixelDepth depth, Bounds window,
                        const WipeSources& sources)
{
    effect.instance->connect(kOfxImageEffectTransitionSourceFromClipName,
                             std::make_shared<host::StillSource>(sources.from));
    effect.instance->connect(kOfxImageEffectTransitionSourceToClipName,
                             std::make_shared<host::StillSource>(sources.to));
    effect.instance->setDepth(depth);
    host::RenderRequest request;
    request.window = window;
    host::RenderOutcome outcome = effect.instance->render(request);
    EXPECT_EQ(outcome.status, kOfxStatOK) << "render at " << depthLabel(depth);
    return std::move(outcome.output);
}

// The exact copy of `source` that a render showing nothing else must produce.
inline Image storedCopy(const Image& source, Bounds window, PixelDepth depth)
{
    return host::convert(host::crop(source, window), depth);
}

// The weight of "SourceTo" at `place` in a soft band: 0 at its leading side, 1 at its trailing
// side, easing in and out between.
inline double smoothstep(double place)
{
    const double p = std::clamp(place, 0.0, 1.0);
    return p * p * (3.0 - 2.0 * p);
}

// What the reference says of one pixel: the weight of "SourceTo", and whether the pixel lies
// so close to an edge of the band that float rounding may put it on either side.
struct WipeWeight {
    double weight;
    bool onEdge = false;
};

// Pixel (x, y) counted from the window's lower-left corner.
using WipeReference = std::function<WipeWeight(int x, int y)>;

// Compares `actual` with from + weight * (to - from), pixel by pixel over the window, within
// `tolerance`. Pixels on an edge are judged only to lie between the two sources, and at most
// `maxOnEdge` of them may be left to that weaker check.
inline ::testing::AssertionResult matchesWipe(const Image& actual, const WipeSources& sources,
                                              const WipeReference& reference, int maxOnEdge,
                                              Tolerance tolerance)
{
    const Bounds& window = actual.bounds();
    const Image from = storedAt(host::crop(sources.from, window), actual.depth());
    const Image to = storedAt(host::crop(sources.to, window), actual.depth());
    const float slack = toleranceFor(actual.depth()).absolute;
    int onEdge = 0;
    Image expected(PixelDepth::Float, window);
    for (int y = window.y1; y < window.y2; ++y) {
        for (int x = window.x1; x < window.x2; ++x) {
            const WipeWeight blend = reference(x - window.x1, y - window.y1);
            const Pixel a = pixelAt(from, x, y);
            const Pixel b = pixelAt(to, x, y);
            Pixel wanted{};
            for (std::size_t c = 0; c < 4; ++c) {
                wanted[c] = static_cast<float>(a[c] + blend.weight * (b[c] - a[c]));
            }
            if (blend.onEdge) {
                ++onEdge;
                const Pixel got = pixelAt(actual, x, y);
                for (std::size_t c = 0; c < 4; ++c) {
                    if (!(got[c] >= std::min(a[c], b[c]) - slack && got[c] <= std::max(a[c], b[c]) + slack)) {
                        return ::testing::AssertionFailure()
                               << "pixel (" << x << ", " << y << ") on the edge is " << got[c]
                               << " in channel " << c << ", outside its sources " << a[c] << " and " << b[c];
                    }
                }
                wanted = got;
            }
            setPixel(expected, x, y, wanted);
        }
    }
    if (onEdge > maxOnEdge) {
        return ::testing::AssertionFailure()
               << onEdge << " pixels lie on an edge, more than the " << maxOnEdge << " allowed";
    }
    return imagesMatch(actual, expected, tolerance);
}

inline std::string depthName(const ::testing::TestParamInfo<PixelDepth>& tested)
{
    return depthLabel(tested.param);
}

// Every channel of every pixel between the two sources' values there.
inline ::testing::AssertionResult staysBetweenSources(const Image& actual, const WipeSources& sources)
{
    return matchesWipe(actual, sources, [](int, int) { return WipeWeight{0.0, true}; },
                       actual.width() * actual.height(), toleranceFor(actual.depth()));
}

}  // namespace vekt::testing
