/*
 * Describes the Black and White effect and what its kernel must receive: the blend amount as a
 * float, then the window's width and height. The cases run from parameter values to expected
 * arguments through one small lambda, and the registration object passes the description on. They
 * cover the default, a blend of zero, narrowing to float, a value beyond the declared range and a
 * window away from the origin.
 */
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

EffectDescription blackAndWhite()
{
    // The vector's element type is deduced, which works because both helpers return the same type.
    const auto arguments = [](float blend, int width, int height) {
        return std::vector{floatArgument(2, blend), intArgument(3, width), intArgument(4, height)};
    };
    // The blend of 1.5 lies above the declared maximum of 1 and is still expected as 1.5f.
    return {
        .deliverable = "vekt.BlackAndWhite",
        .identifier = "com.vekt.corvane:BlackAndWhite",
        .descriptor = gpuDescriptor("Black and White", "Vekt\\Creative", kOfxImageEffectContextFilter),
        .secondContext = kOfxImageEffectContextFilter,
        .clips = {"Source", "Output"},
        .params = {withHint(doubleParam("BlendAmount", "Blend amount", 0.0, 1.0, 1.0), "how much of the grey to show: 1 all grey, 0 the source")},
        .kernels = {"BlackAndWhite"},
        .argumentCases =
            {
                {"Defaults", {0, 0, 1920, 1080}, 1.0, {}, arguments(1.0f, 1920, 1080), {1920, 1080}},
                {"BlendNone", {0, 0, 64, 32}, 1.0, {{"BlendAmount", {0.0}}}, arguments(0.0f, 64, 32), {64, 32}},
                {"NarrowedTenth", {0, 0, 64, 32}, 1.0, {{"BlendAmount", {0.1}}}, arguments(0.1f, 64, 32), {64, 32}},
                {"NotClamped", {0, 0, 64, 32}, 1.0, {{"BlendAmount", {1.5}}}, arguments(1.5f, 64, 32), {64, 32}},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {}, arguments(1.0f, 100, 50), {100, 50}},
            },
    };
}

const RegisterEffect registration(blackAndWhite);

}  // namespace
}  // namespace vekt::testing
