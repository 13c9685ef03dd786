/*
 * Describes the Invert effect, which has a single blend parameter that goes to the kernel as a
 * float ahead of the window's width and height. The cases check the blend at 1, 0, one half and
 * one tenth, and a window whose position must not show in the size.
 */
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

EffectDescription invert()
{
    // Builds the arguments for all the cases, not just for the one with default values.
    const auto defaults = [](float blend, int width, int height) {
        return std::vector{floatArgument(2, blend), intArgument(3, width), intArgument(4, height)};
    };
    // One half is exact in binary, while one tenth is not and must be rounded to 0.1f.
    return {
        .deliverable = "vekt.Invert",
        .identifier = "com.vekt.corvane:Invert",
        .descriptor = gpuDescriptor("Invert", "Vekt\\Creative", kOfxImageEffectContextFilter),
        .secondContext = kOfxImageEffectContextFilter,
        .clips = {"Source", "Output"},
        .params = {withHint(doubleParam("BlendAmount", "Blend amount", 0.0, 1.0, 1.0), "how much of the inverse to show: 1 the negative, 0 the source, 0.5 flat grey")},
        .kernels = {"Invert"},
        .argumentCases =
            {
                {"Defaults", {0, 0, 1920, 1080}, 1.0, {}, defaults(1.0f, 1920, 1080), {1920, 1080}},
                {"BlendNone", {0, 0, 64, 32}, 1.0, {{"BlendAmount", {0.0}}}, defaults(0.0f, 64, 32), {64, 32}},
                {"BlendHalf", {0, 0, 64, 32}, 1.0, {{"BlendAmount", {0.5}}}, defaults(0.5f, 64, 32), {64, 32}},
                {"BlendTenth", {0, 0, 64, 32}, 1.0, {{"BlendAmount", {0.1}}}, defaults(0.1f, 64, 32), {64, 32}},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {}, defaults(1.0f, 100, 50), {100, 50}},
            },
    };
}

// Hands over the function, not a finished description.
const RegisterEffect registration(invert);

}  // namespace
}  // namespace vekt::testing
