// What an instance's clips say about the images they carry: a connected input reports the
// depth and components its images come in (unmapped) beside the ones it is given at, so that an
// effect choosing its output depth from its input sees the input's; an unconnected one reports
// none, which the standard says means unconnected.
#include <gtest/gtest.h>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "tests/support/plugins.h"

namespace vekt::host {
namespace {

std::string unmappedDepth(Instance& instance, const char* clip)
{
    return instance.clip(clip).properties().getString(kOfxImageClipPropUnmappedPixelDepth);
}

std::string unmappedComponents(Instance& instance, const char* clip)
{
    return instance.clip(clip).properties().getString(kOfxImageClipPropUnmappedComponents);
}

TEST(ClipProperties, ConnectedInputsReportTheirOwnDepthAndComponents)
{
    auto effect = testing::createEffect("vekt.Invert", kOfxImageEffectContextFilter,
                                        {.openCLDevice = false});
    Instance& instance = *effect.instance;
    EXPECT_EQ(unmappedDepth(instance, kOfxImageEffectSimpleSourceClipName), kOfxBitDepthNone);
    EXPECT_EQ(unmappedComponents(instance, kOfxImageEffectSimpleSourceClipName),
              kOfxImageComponentNone);

    instance.connect(kOfxImageEffectSimpleSourceClipName,
                     std::make_shared<StillSource>(Image(PixelDepth::Short, {0, 0, 4, 4})));
    instance.setDepth(PixelDepth::Short);
    EXPECT_EQ(unmappedDepth(instance, kOfxImageEffectSimpleSourceClipName), kOfxBitDepthShort);
    EXPECT_EQ(unmappedComponents(instance, kOfxImageEffectSimpleSourceClipName),
              kOfxImageComponentRGBA);
    EXPECT_EQ(instance.outputDepth(), PixelDepth::Short);
    EXPECT_EQ(unmappedDepth(instance, kOfxImageEffectOutputClipName), kOfxBitDepthShort);
    EXPECT_EQ(unmappedComponents(instance, kOfxImageEffectOutputClipName), kOfxImageComponentRGBA);

    instance.connect(kOfxImageEffectSimpleSourceClipName, nullptr);
    EXPECT_EQ(unmappedDepth(instance, kOfxImageEffectSimpleSourceClipName), kOfxBitDepthNone);
    EXPECT_EQ(unmappedComponents(instance, kOfxImageEffectSimpleSourceClipName),
              kOfxImageComponentNone);
}

}  // namespace
}  // namespace vekt::host
