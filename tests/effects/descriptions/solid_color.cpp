/*
 * Describes the solid colour generator for the shared tests. It has an output clip and no source,
 * and its cases state the colour and size the kernel must receive, including one colour that is
 * animated over time.
 */
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

EffectDescription solidColor()
{
    // Indices start at 1 here, one lower than in the filters with a source clip, so the helper
    // can't be shared with them unchanged.
    const auto arguments = [](std::vector<float> colour, int width, int height) {
        return std::vector{floatsArgument(1, std::move(colour)), intArgument(2, width),
                           intArgument(3, height)};
    };
    // The animated case has keys at times 0 and 4 and renders at time 1, a quarter of the way: red
    // 0 to 1 gives 0.25, green 1 to 0 gives 0.75, blue 0.5 to 0.25 gives 0.4375 and alpha 1 to 0.5
    // gives 0.875.
    return {
        .deliverable = "vekt.SolidColor",
        .identifier = "com.vekt.corvane:SolidColor",
        .descriptor = gpuDescriptor("Solid Color", "Vekt", kOfxImageEffectContextGenerator),
        .secondContext = kOfxImageEffectContextGenerator,
        .clips = {"Output"},
        .params = {withHint(rgbaParam("Color", "Color", {1.0, 1.0, 1.0, 1.0}), "the colour that fills the frame, alpha not multiplied in")},
        .kernels = {"SolidColor"},
        .argumentCases =
            {
                {"Defaults", {0, 0, 64, 32}, 1.0, {}, arguments({1.0f, 1.0f, 1.0f, 1.0f}, 64, 32), {64, 32}},
                {"HalfAlphaUnchanged", {0, 0, 64, 32}, 1.0, {{"Color", {0.2, 0.4, 0.6, 0.5}}},
                 arguments({0.2f, 0.4f, 0.6f, 0.5f}, 64, 32), {64, 32}},
                {"OutsideTheUnitRangeUnclamped", {0, 0, 16, 8}, 1.0, {{"Color", {1.5, -0.25, 0.1, 2.0}}},
                 arguments({1.5f, -0.25f, 0.1f, 2.0f}, 16, 8), {16, 8}},
                {"AnimatedReadAtTheRenderTime", {0, 0, 16, 8}, 1.0, {},
                 arguments({0.25f, 0.75f, 0.4375f, 0.875f}, 16, 8), {16, 8},
                 {{"Color", 0.0, {0.0, 1.0, 0.5, 1.0}}, {"Color", 4.0, {1.0, 0.0, 0.25, 0.5}}}, 1.0},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {},
                 arguments({1.0f, 1.0f, 1.0f, 1.0f}, 100, 50), {100, 50}},
            },
    };
}

const RegisterEffect registration(solidColor);

}  // namespace
}  // namespace vekt::testing
