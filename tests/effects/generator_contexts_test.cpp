// The generators in the general context: still only the "Output" clip, drawn without any input
// exactly as in the generator context.
#include <gtest/gtest.h>

#include <string>

#include "openfx/image_effect.h"
#include "tests/support/images.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

// Draws the same window with a generator created in the general context and again in the generator
// context, and requires equal images. The empty Image passed to each render stands for having no
// input.
class GeneratorInTheGeneralContext : public ::testing::TestWithParam<const char*> {};

TEST_P(GeneratorInTheGeneralContext, DrawsWithoutInputAsInTheGeneratorContext)
{
    EffectUnderTest general = createEffect(GetParam(), kOfxImageEffectContextGeneral);
    EffectUnderTest generator = createEffect(GetParam(), kOfxImageEffectContextGenerator);
    ASSERT_EQ(general.instance->object().clips().size(), 1u);
    EXPECT_TRUE(general.instance->object().clips().front()->isOutput());

    const Bounds window{3, 4, 3 + 40, 4 + 24};
    const Image drawn = renderAt(general, PixelDepth::Short, window, Image());
    // Opaque alpha at the window's first pixel shows that something was drawn; two blank images
    // would pass the comparison below.
    EXPECT_EQ(pixelAt(drawn, 3, 4)[3], 1.0f) << "nothing drawn";
    EXPECT_TRUE(imagesEqual(drawn, renderAt(generator, PixelDepth::Short, window, Image())));
}

std::string effectName(const ::testing::TestParamInfo<const char*>& tested)
{
    // Drops the five characters of "vekt.", as a dot is not allowed in a googletest name.
    return std::string(tested.param).substr(5);
}

INSTANTIATE_TEST_SUITE_P(Generators, GeneratorInTheGeneralContext,
                         ::testing::Values("vekt.SolidColor", "vekt.TestPattern"), effectName);

}  // namespace
}  // namespace vekt::testing
