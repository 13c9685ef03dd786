/*
 * Describes the Mask Generator effect, whose kernel takes a channel index, an invert switch, four
 * levels and the window size. MaskArguments holds the expected values of one render with the
 * defaults filled in, so a case names just what it changes. arguments() puts them into kernel
 * order, and maskGenerator() pairs them with the parameter values to set. The levels and indices
 * are expected to pass through unchecked.
 */
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

// The initial values must equal the declared parameter defaults, since unset parameters are
// compared with them. Designated initialisers have to follow the order of these fields.
struct MaskArguments {
    int channel = 0;
    int invert = 0;
    float lowIn = 0.0f;
    float highIn = 1.0f;
    float lowOut = 0.0f;
    float highOut = 1.0f;
};

// The kernel order is the field order, starting at 2, with the window size in the last two places.
std::vector<ArgumentExpectation> arguments(const MaskArguments& mask, int width, int height)
{
    return {intArgument(2, mask.channel),  intArgument(3, mask.invert),
            floatArgument(4, mask.lowIn),  floatArgument(5, mask.highIn),
            floatArgument(6, mask.lowOut), floatArgument(7, mask.highOut),
            intArgument(8, width),         intArgument(9, height)};
}

EffectDescription maskGenerator()
{
    // Options count from 0, so Green is 2 and Alpha is 4, and 7 names no option but must arrive as
    // 7. Low and high levels may be crossed, such as 0.8 and 0.2, or equal, and are expected in
    // the places they were set, neither sorted nor nudged apart. OnePixel spans 5 to 6 and 9 to
    // 10, which makes both sides 1.
    return {
        .deliverable = "vekt.MaskGenerator",
        .identifier = "com.vekt.corvane:MaskGenerator",
        .descriptor = gpuDescriptor("Mask Generator", "Vekt\\Utility", kOfxImageEffectContextFilter),
        .secondContext = kOfxImageEffectContextFilter,
        .clips = {"Source", "Output"},
        .params =
            {
                withHint(choiceParam("colorMask", "Type", {"Luminance", "Red", "Green", "Blue", "Alpha"}, 0), "the channel the mask is made from"),
                withHint(booleanParam("invert", "Invert", false), "turns the mask over, white for black"),
                withHint(doubleParam("lowIn", "Low in", 0.0, 1.0, 0.0), "the source value that maps to Low out"),
                withHint(doubleParam("highIn", "High in", 0.0, 1.0, 1.0), "the source value that maps to High out"),
                withHint(doubleParam("lowOut", "Low out", 0.0, 1.0, 0.0), "the mask value for sources at or below Low in"),
                withHint(doubleParam("highOut", "High out", 0.0, 1.0, 1.0), "the mask value for sources at or above High in"),
            },
        .kernels = {"MaskGenerator"},
        .argumentCases =
            {
                {"Defaults", {0, 0, 64, 32}, 1.0, {}, arguments({}, 64, 32), {64, 32}},
                {"AlphaPassesFour", {0, 0, 24, 16}, 1.0, {{"colorMask", {4}}},
                 arguments({.channel = 4}, 24, 16), {24, 16}},
                {"GreenPassesTwo", {0, 0, 24, 16}, 1.0, {{"colorMask", {2}}},
                 arguments({.channel = 2}, 24, 16), {24, 16}},
                {"InvertPassesOne", {0, 0, 24, 16}, 1.0, {{"invert", {1}}},
                 arguments({.invert = 1}, 24, 16), {24, 16}},
                {"LevelsPassedUnreordered",
                 {0, 0, 24, 16},
                 1.0,
                 {{"lowIn", {0.8}}, {"highIn", {0.2}}, {"lowOut", {0.9}}, {"highOut", {0.1}}},
                 arguments({.lowIn = 0.8f, .highIn = 0.2f, .lowOut = 0.9f, .highOut = 0.1f}, 24, 16),
                 {24, 16}},
                {"EqualInputLevels", {0, 0, 24, 16}, 1.0, {{"lowIn", {0.5}}, {"highIn", {0.5}}},
                 arguments({.lowIn = 0.5f, .highIn = 0.5f}, 24, 16), {24, 16}},
                {"IndexOutsideTheOptionsPassedUnchanged", {0, 0, 24, 16}, 1.0, {{"colorMask", {7}}},
                 arguments({.channel = 7}, 24, 16), {24, 16}},
                {"OnePixel", {5, 9, 6, 10}, 1.0, {}, arguments({}, 1, 1), {1, 1}},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {}, arguments({}, 100, 50), {100, 50}},
            },
    };
}

// Declared after the function it takes, and const, which with the unnamed namespace keeps it
// private to this source.
const RegisterEffect registration(maskGenerator);

}  // namespace
}  // namespace vekt::testing
