/*
 * Describes the Color Balance effect, whose kernel takes three float offsets, the tonal range as
 * an index, the luminosity switch as an int and the window size. The cases trace each parameter to
 * its argument, and the values are expected to pass through without a clamp or a remapped index.
 * Parameters a case leaves out must show the defaults declared in params.
 */
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

EffectDescription colorBalance()
{
    // Range and preserve are both ints and sit side by side, so swapping them still compiles. With
    // the defaults both are 1, and the cases that change just one of them are what tells the two
    // apart.
    const auto arguments = [](float red, float green, float blue, int range, int preserve,
                              int width, int height) {
        return std::vector{floatArgument(2, red), floatArgument(3, green), floatArgument(4, blue),
                           intArgument(5, range), intArgument(6, preserve), intArgument(7, width),
                           intArgument(8, height)};
    };
    // The order of the choice options fixes the index the kernel sees: Highlights 0, Midtones 1,
    // Shadow 2. Reordering them would change what a stored index means. Index 5 has no option and
    // must still arrive as 5, and a blue offset of 0.75 must arrive as 0.75f although the declared
    // maximum is 0.5.
    return {
        .deliverable = "vekt.ColorBalance",
        .identifier = "com.vekt.corvane:ColorBalance",
        .descriptor = gpuDescriptor("Color Balance", "Vekt\\Color", kOfxImageEffectContextFilter),
        .secondContext = kOfxImageEffectContextFilter,
        .clips = {"Source", "Output"},
        .params =
            {
                withHint(doubleParam("redOffset", "Red", -0.5, 0.5, 0.0), "is added to red in the tonal range chosen"),
                withHint(doubleParam("greenOffset", "Green", -0.5, 0.5, 0.0), "is added to green in the tonal range chosen"),
                withHint(doubleParam("blueOffset", "Blue", -0.5, 0.5, 0.0), "is added to blue in the tonal range chosen"),
                withHint(choiceParam("choice", "Choice", {"Highlights", "Midtones", "Shadow"}, 1), "the tonal range the offsets act on, weighted by each pixel's luma"),
                withHint(booleanParam("preserveLuminosity", "Preserve luminosity", true), "keeps each pixel's Rec. 709 luma as it was"),
            },
        .kernels = {"color_balance"},
        .argumentCases =
            {
                {"Defaults", {0, 0, 64, 32}, 1.0, {}, arguments(0.0f, 0.0f, 0.0f, 1, 1, 64, 32), {64, 32}},
                {"ShadowPassesTwo", {0, 0, 24, 16}, 1.0, {{"choice", {2}}},
                 arguments(0.0f, 0.0f, 0.0f, 2, 1, 24, 16), {24, 16}},
                {"HighlightsPassZero", {0, 0, 24, 16}, 1.0, {{"choice", {0}}},
                 arguments(0.0f, 0.0f, 0.0f, 0, 1, 24, 16), {24, 16}},
                {"IndexOutsideTheOptionsPassedUnchanged", {0, 0, 24, 16}, 1.0, {{"choice", {5}}},
                 arguments(0.0f, 0.0f, 0.0f, 5, 1, 24, 16), {24, 16}},
                {"LuminosityNotPreservedPassesZero", {0, 0, 24, 16}, 1.0,
                 {{"preserveLuminosity", {0}}}, arguments(0.0f, 0.0f, 0.0f, 1, 0, 24, 16), {24, 16}},
                {"OffsetsNarrowedUnclamped",
                 {0, 0, 24, 16},
                 1.0,
                 {{"redOffset", {-0.5}}, {"greenOffset", {0.1}}, {"blueOffset", {0.75}}},
                 arguments(-0.5f, 0.1f, 0.75f, 1, 1, 24, 16),
                 {24, 16}},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {},
                 arguments(0.0f, 0.0f, 0.0f, 1, 1, 100, 50), {100, 50}},
            },
    };
}

// Internal linkage keeps this object apart from those of the same name in the other descriptions.
const RegisterEffect registration(colorBalance);

}  // namespace
}  // namespace vekt::testing
