/*
 * Describes the Brightness and Contrast effect: three double parameters that reach the kernel as
 * floats at 2 to 4, with the window size at 5 and 6. Each case sets some parameters, or none, and
 * states the arguments and global size that must follow. The values are expected as set, with no
 * arithmetic on them, so the kernel is given the raw contrast and not the factor 1 + contrast.
 */
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

EffectDescription brightnessAndContrast()
{
    // Takes the values in kernel order. Three floats in a row can be swapped without a compile
    // error, so calls have to keep to brightness, contrast, center.
    const auto arguments = [](float brightness, float contrast, float center, int width, int height) {
        return std::vector{floatArgument(2, brightness), floatArgument(3, contrast),
                           floatArgument(4, center), intArgument(5, width), intArgument(6, height)};
    };
    // Defaults and WindowOffOrigin set nothing, which ties their 0, 0 and 0.5 to the defaults
    // declared in params. In TenthsNarrowedToFloat the three values differ and none is exact in
    // binary, so the case shows both a swapped pair and a missing conversion to float.
    return {
        .deliverable = "vekt.BrightnessAndContrast",
        .identifier = "com.vekt.corvane:BrightnessAndContrast",
        .descriptor = gpuDescriptor("Brightness and Contrast", "Vekt\\Color", kOfxImageEffectContextFilter),
        .secondContext = kOfxImageEffectContextFilter,
        .clips = {"Source", "Output"},
        .params =
            {
                withHint(doubleParam("brightness", "Brightness", -1.0, 1.0, 0.0), "is added to every colour channel"),
                withHint(doubleParam("contrast", "Contrast", -1.0, 1.0, 0.0), "scales the distance from the centre by 1 + contrast: -1 flat, 0 same, 1 doubled"),
                withHint(doubleParam("center", "Contrast center", 0.0, 1.0, 0.5), "the value contrast scales away from"),
            },
        .kernels = {"BrightnessAndContrast"},
        .argumentCases =
            {
                {"Defaults", {0, 0, 64, 32}, 1.0, {}, arguments(0.0f, 0.0f, 0.5f, 64, 32), {64, 32}},
                {"LowerEnds",
                 {0, 0, 24, 16},
                 1.0,
                 {{"brightness", {-1.0}}, {"contrast", {-1.0}}, {"center", {0.0}}},
                 arguments(-1.0f, -1.0f, 0.0f, 24, 16),
                 {24, 16}},
                {"UpperEnds",
                 {0, 0, 24, 16},
                 1.0,
                 {{"brightness", {1.0}}, {"contrast", {1.0}}, {"center", {1.0}}},
                 arguments(1.0f, 1.0f, 1.0f, 24, 16),
                 {24, 16}},
                {"TenthsNarrowedToFloat",
                 {0, 0, 24, 16},
                 1.0,
                 {{"brightness", {0.1}}, {"contrast", {-0.3}}, {"center", {0.7}}},
                 arguments(0.1f, -0.3f, 0.7f, 24, 16),
                 {24, 16}},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {},
                 arguments(0.0f, 0.0f, 0.5f, 100, 50), {100, 50}},
            },
    };
}

// Passes the function on during static initialisation, before main runs.
const RegisterEffect registration(brightnessAndContrast);

}  // namespace
}  // namespace vekt::testing
