/*
 * Describes the HSL Adjust effect: hue, saturation and luminance reach the kernel as floats at 2
 * to 4, then the window's width and height. hslAdjust() pairs parameter values with these
 * arguments for the defaults, both ends of the ranges, values that need rounding to float and a
 * window away from the origin.
 */
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

EffectDescription hslAdjust()
{
    // All cases build their expectations here, so a change in the kernel's argument order is made
    // in one place.
    const auto arguments = [](float hue, float saturation, float luminance, int width, int height) {
        return std::vector{floatArgument(2, hue), floatArgument(3, saturation),
                           floatArgument(4, luminance), intArgument(5, width), intArgument(6, height)};
    };
    // A hue of 1 is a full turn, yet UpperEnds expects 1.0f and not a wrapped 0. LowerEnds leaves
    // AddToHue out because its default of 0 is already the bottom of its range. In
    // TenthsNarrowedToFloat the doubles 0.1, 1.3 and 0.7 have to be rounded to the nearest floats.
    return {
        .deliverable = "vekt.HslAdjust",
        .identifier = "com.vekt.corvane:HslAdjust",
        .descriptor = gpuDescriptor("HSL Adjust", "Vekt\\Color", kOfxImageEffectContextFilter),
        .secondContext = kOfxImageEffectContextFilter,
        .clips = {"Source", "Output"},
        .params =
            {
                withHint(doubleParam("AddToHue", "Add to hue", 0.0, 1.0, 0.0), "turns the hue: 1 is a full turn, 0.5 half a turn"),
                withHint(doubleParam("Saturation", "Saturation", 0.0, 2.0, 1.0), "scales the saturation: 0 grey, 1 unchanged"),
                withHint(doubleParam("Luminance", "Luminance", 0.0, 2.0, 1.0), "scales the lightness: 0 black, 1 unchanged"),
            },
        .kernels = {"HslAdjust"},
        .argumentCases =
            {
                {"Defaults", {0, 0, 64, 32}, 1.0, {}, arguments(0.0f, 1.0f, 1.0f, 64, 32), {64, 32}},
                {"UpperEnds",
                 {0, 0, 24, 16},
                 1.0,
                 {{"AddToHue", {1.0}}, {"Saturation", {2.0}}, {"Luminance", {2.0}}},
                 arguments(1.0f, 2.0f, 2.0f, 24, 16),
                 {24, 16}},
                {"LowerEnds",
                 {0, 0, 24, 16},
                 1.0,
                 {{"Saturation", {0.0}}, {"Luminance", {0.0}}},
                 arguments(0.0f, 0.0f, 0.0f, 24, 16),
                 {24, 16}},
                {"TenthsNarrowedToFloat",
                 {0, 0, 24, 16},
                 1.0,
                 {{"AddToHue", {0.1}}, {"Saturation", {1.3}}, {"Luminance", {0.7}}},
                 arguments(0.1f, 1.3f, 0.7f, 24, 16),
                 {24, 16}},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {},
                 arguments(0.0f, 1.0f, 1.0f, 100, 50), {100, 50}},
            },
    };
}

// Runs before main, so the description function is handed over before any test body starts.
const RegisterEffect registration(hslAdjust);

}  // namespace
}  // namespace vekt::testing
