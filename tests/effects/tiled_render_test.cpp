// A host that renders in tiles hands an effect that supports tiles render windows covering the
// frame in pieces; every effect must give the same frame that way as rendered whole. Effects
// whose pixels depend on the window or on their neighbours say they do not support tiles, and
// are rendered whole.
#include <gtest/gtest.h>

#include <string>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"
#include "tests/support/images.h"
#include "tests/support/plugins.h"

namespace vekt::testing {
namespace {

constexpr Bounds kWindow{3, 2, 3 + 29, 2 + 17};
constexpr host::ImageExtent kTile{7, 5};
// 29 x 17 in tiles of 7 x 5: five columns, four rows.
constexpr int kTiles = 5 * 4;

bool supportsTiles(const EffectDescription& effect)
{
    for (const PropertyExpectation& property : effect.descriptor) {
        if (property.name == kOfxImageEffectPropSupportsTiles) return false;
    }
    return true;
}

struct Rendered {
    host::RenderOutcome outcome;
    int imagesFetched;
};

Rendered renderFrame(const EffectDescription& effect, PixelDepth depth, host::HostOptions options)
{
    EffectUnderTest tested = createEffect(effect.deliverable, effect.secondContext, options);
    unsigned seed = 21;
    for (const std::string& clip : effect.clips) {
        if (clip == kOfxImageEffectOutputClipName) continue;
        tested.instance->connect(
            clip, std::make_shared<host::StillSource>(randomImage({0, 0, 40, 24}, seed++)));
    }
    if (!effect.argumentCases.empty()) {
        for (const auto& [name, value] : effect.argumentCases.front().settings) {
            tested.instance->param(name).setValue(value, 0.0);
        }
    }
    tested.instance->setDepth(depth);
    host::RenderRequest request;
    request.window = kWindow;
    host::RenderOutcome outcome = tested.instance->render(request);
    return {std::move(outcome), tested.hooks->counters.imagesFetched};
}

class TiledRender : public ::testing::TestWithParam<EffectDescription> {};

TEST_P(TiledRender, GivesTheFrameRenderedWhole)
{
    const EffectDescription& effect = GetParam();
    const int clips = static_cast<int>(effect.clips.size());
    for (const PixelDepth depth : {PixelDepth::Byte, PixelDepth::Float}) {
        SCOPED_TRACE(depthLabel(depth));
        const Rendered whole = renderFrame(effect, depth, {});
        const Rendered tiled = renderFrame(effect, depth, {.tileSize = kTile});
        ASSERT_EQ(whole.outcome.status, kOfxStatOK);
        ASSERT_EQ(tiled.outcome.status, kOfxStatOK);
        EXPECT_EQ(whole.imagesFetched, clips);
        EXPECT_EQ(tiled.imagesFetched, supportsTiles(effect) ? kTiles * clips : clips)
            << "rendered in the wrong number of pieces";
        EXPECT_TRUE(imagesEqual(tiled.outcome.output, whole.outcome.output));
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, TiledRender, ::testing::ValuesIn(effectDescriptions()),
                         nameOfEffect);

}  // namespace
}  // namespace vekt::testing
