/*
 * Describes the quick blur effect for the shared tests, pairing its descriptor, clips and
 * parameter with a table of render windows and the kernel arguments expected for each. The builder
 * runs through the registration object at the end.
 */
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

EffectDescription quickBlur()
{
    // Builds the expected arguments from index 2 upwards, so a case states just the blend and the
    // size.
    const auto arguments = [](float blend, int width, int height) {
        return std::vector{floatArgument(2, blend), intArgument(3, width), intArgument(4, height)};
    };
    // Width and height are the window's extent, not its far corner: {10, 20, 110, 70} gives 100 by
    // 50. A blend of 1.5 is expected to arrive as 1.5.
    return {
        .deliverable = "vekt.QuickBlur",
        .identifier = "com.vekt.corvane:QuickBlur",
        .descriptor = gpuDescriptor("Quick Blur", "Vekt\\Blur", kOfxImageEffectContextFilter,
                                    false, false),
        .secondContext = kOfxImageEffectContextFilter,
        .clips = {"Source", "Output"},
        .params = {withHint(doubleParam("BlendAmount", "Blend amount", 0.0, 1.0, 1.0), "how much of the blur to show: 1 all blur, 0 the source")},
        .kernels = {"QuickBlur"},
        .argumentCases =
            {
                {"Defaults", {0, 0, 64, 32}, 1.0, {}, arguments(1.0f, 64, 32), {64, 32}},
                {"BlendNone", {0, 0, 24, 16}, 1.0, {{"BlendAmount", {0.0}}},
                 arguments(0.0f, 24, 16), {24, 16}},
                {"BlendTenth", {0, 0, 24, 16}, 1.0, {{"BlendAmount", {0.1}}},
                 arguments(0.1f, 24, 16), {24, 16}},
                {"BlendBeyondItsRangeUnclamped", {0, 0, 24, 16}, 1.0, {{"BlendAmount", {1.5}}},
                 arguments(1.5f, 24, 16), {24, 16}},
                {"OnePixel", {5, 9, 6, 10}, 1.0, {}, arguments(1.0f, 1, 1), {1, 1}},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {}, arguments(1.0f, 100, 50), {100, 50}},
            },
    };
}

const RegisterEffect registration(quickBlur);

}  // namespace
}  // namespace vekt::testing
