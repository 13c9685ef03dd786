/*
 * Describes the Clock Wipe transition, which takes two sources and hands its parameters to the
 * kernel unprocessed. clockArguments() fixes the argument order, and clockWipe() uses it to state
 * what each set of parameter values, window and pixel aspect ratio must give. No angle conversion
 * or range check is expected before the kernel, and several cases exist to hold that rule.
 */
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

// Arguments 3 to 8: the raw parameter values, the window size and the pixel aspect ratio.
std::vector<ArgumentExpectation> clockArguments(float transition, int direction, float featherAngle,
                                                int width, int height, float pixelAspect)
{
    // Numbering starts at 3 for this effect with its three clips, where the descriptions with two
    // clips start at 2. The aspect ratio comes last, after the window size.
    return {floatArgument(3, transition), intArgument(4, direction), floatArgument(5, featherAngle),
            intArgument(6, width),        intArgument(7, height),    floatArgument(8, pixelAspect)};
}

EffectDescription clockWipe()
{
    // Direction is an index, 0 for clockwise and 1 for counterclockwise, and 5 and -1 are expected
    // to arrive as they are. The feather stays in degrees, so 360 must come out as 360.0f and not
    // in radians. An aspect ratio of 0.9 must reach argument 8 as 0.9f while width and height stay
    // 720 and 480, unscaled by it.
    return {
        .deliverable = "vekt.ClockWipe",
        .identifier = "com.vekt.corvane:ClockWipe",
        .descriptor = gpuDescriptor("Clock Wipe", "Vekt", kOfxImageEffectContextTransition),
        .secondContext = kOfxImageEffectContextTransition,
        .clips = {"SourceFrom", "SourceTo", "Output"},
        .params = {transitionParam(),
                   withHint(choiceParam("nClockwise", "Direction", {"Clockwise", "Counterclockwise"}, 0), "which way the hand turns from twelve o'clock"),
                   withHint(asAngle(doubleParam("fangle", "Feather angle", 0.0, 360.0, 30.0)), "the width of the soft band behind the hand")},
        .kernels = {"ClockWipe"},
        .readsOutputPixelAspect = true,
        .argumentCases =
            {
                {"Defaults", {0, 0, 64, 48}, 1.0, {}, clockArguments(0.0f, 0, 30.0f, 64, 48, 1.0f), {64, 48}},
                {"CounterclockwiseTenths", {0, 0, 64, 48}, 1.0,
                 {{"Transition", {0.3}}, {"nClockwise", {1}}, {"fangle", {12.5}}},
                 clockArguments(0.3f, 1, 12.5f, 64, 48, 1.0f), {64, 48}},
                {"DirectionOutOfRangePassedThrough", {0, 0, 64, 48}, 1.0,
                 {{"Transition", {0.5}}, {"nClockwise", {5}}},
                 clockArguments(0.5f, 5, 30.0f, 64, 48, 1.0f), {64, 48}},
                {"NegativeDirectionPassedThrough", {0, 0, 64, 48}, 1.0, {{"nClockwise", {-1}}},
                 clockArguments(0.0f, -1, 30.0f, 64, 48, 1.0f), {64, 48}},
                {"FeatherStaysInDegrees", {0, 0, 64, 48}, 1.0,
                 {{"Transition", {1.0}}, {"fangle", {360.0}}},
                 clockArguments(1.0f, 0, 360.0f, 64, 48, 1.0f), {64, 48}},
                {"PixelAspectPassedThrough", {0, 0, 720, 480}, 0.9, {{"Transition", {0.25}}},
                 clockArguments(0.25f, 0, 30.0f, 720, 480, 0.9f), {720, 480}},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {{"Transition", {0.75}}},
                 clockArguments(0.75f, 0, 30.0f, 100, 50, 1.0f), {100, 50}},
            },
    };
}

// Holds a pointer to the function above, so this line has to name it exactly as declared.
const RegisterEffect registration(clockWipe);

}  // namespace
}  // namespace vekt::testing
