// Both wipes in the general context, where the host drives "Transition" as it does in the
// transition context: the same clips, the same parameter, the same pictures.
#include <gtest/gtest.h>

#include <string>

#include "tests/effects/wipe_rendering.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

class WipeContexts : public ::testing::TestWithParam<std::string> {};

TEST_P(WipeContexts, TheGeneralContextRendersAsTheTransitionContextDoes)
{
    const Bounds window{0, 0, 48, 32};
    const WipeSources sources = randomSources(window);
    Image outputs[2];
    const std::string contexts[] = {kOfxImageEffectContextTransition, kOfxImageEffectContextGeneral};
    for (int i = 0; i < 2; ++i) {
        EffectUnderTest effect = createEffect(GetParam(), contexts[i]);
        setParam(effect, "Transition", {0.4});
        outputs[i] = renderWipe(effect, PixelDepth::Float, window, sources);
    }
    EXPECT_TRUE(imagesEqual(outputs[1], outputs[0]));
    EXPECT_FALSE(imagesEqual(outputs[0], storedCopy(sources.from, window, PixelDepth::Float)));
    EXPECT_FALSE(imagesEqual(outputs[0], storedCopy(sources.to, window, PixelDepth::Float)));
}

std::string effectName(const ::testing::TestParamInfo<std::string>& tested)
{
    return tested.param.substr(tested.param.find('.') + 1);
}

INSTANTIATE_TEST_SUITE_P(Wipes, WipeContexts, ::testing::Values("vekt.LinearWipe", "vekt.ClockWipe"),
                         effectName);

}  // namespace
}  // namespace vekt::testing
