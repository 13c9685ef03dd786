/*
 * Describes the Linear Wipe transition, whose kernel receives the three parameters together with
 * edge geometry computed beforehand. wipeArguments() repeats that computation in float and gives
 * the expected arguments, and wipeCase() wraps it with matching parameter values, window and
 * global size. The expressions must keep their order and precision, since a different grouping can
 * round to a different last bit. linearWipe() then picks angles, sizes and aspect ratios that
 * reach the different branches.
 */
#include <cmath>

#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

// The parameter values in double, as they are set on the effect. The initial values must match the
// declared defaults, because the Defaults case sets nothing and expects these.
struct WipeSettings {
    double transition = 0.0;
    double angle = 0.0;
    double feather = 0.05;
};

// Arguments 3 to 17 of a render of a W x H window: the three parameters, the window size and
// the edge geometry, worked out step by step in single precision as the host must.
std::vector<ArgumentExpectation> wipeArguments(int W, int H, double pixelAspect, WipeSettings settings)
{
    // Narrowing comes first, so all the arithmetic below starts from rounded floats and not from
    // the doubles.
    const float T = static_cast<float>(settings.transition);
    const float A = static_cast<float>(settings.angle);
    const float F = static_cast<float>(settings.feather);
    const float P = static_cast<float>(pixelAspect);

    // The shorter side, with the width scaled by the pixel aspect ratio. At 0.9, a 720 x 480
    // window compares 648 with 480 and takes 480, while 480 x 720 compares 432 with 720 and takes
    // 432.
    const float m = !(static_cast<float>(W) * P > static_cast<float>(H)) ? static_cast<float>(W) * P
                                                                         : static_cast<float>(H);
    const float px = 2.0f / m;
    // The feather never falls below px. With a height of 1080 px is 2 / 1080, about 0.00185, so a
    // feather of 0 is raised to that and 0.05 stays.
    const float fe = F >= px ? F : px;
    // The travel is longer than 1 by the feather, so that the soft band can pass completely. With
    // fe = 0.05 the leading edge runs from 0 to 1.05 and the trailing one, fe behind it, from
    // -0.05 to 1.
    const float e = (fe + 1.0f) * T;
    // The limits matter at the quarter turns: 90 gives 0, while 180 and 270 give 1.
    const int fx = (90.0f < A && A <= 270.0f) ? 1 : 0;
    // 180 still gives 1. An angle of 360 gives 0 where 0 gives 1, so the angle must not be wrapped
    // first.
    const int fy = A <= 180.0f ? 1 : 0;
    const float c = std::cos(A * 0.017453292f);
    const float s = -std::sin(A * 0.017453292f);
    // A flag of 1 turns t into 1 - t on that axis, and 0 leaves it. At angle 0 on 1920 x 1080 with
    // t = 0.525, qx is 0.525 and c is 1, so the result is about -(0.525 * 1919) = -1007.5.
    const auto d = [&](float t) {
        const float qx = static_cast<float>(1 - 2 * fx) * t + static_cast<float>(fx);
        const float qy = static_cast<float>(1 - 2 * fy) * t + static_cast<float>(fy);
        return -(((qx * c) * static_cast<float>(W - 1)) * P) - ((qy * s) * static_cast<float>(H - 1));
    };
    const float trailing = e - fe;

    return {floatArgument(3, T),   floatArgument(4, A),     floatArgument(5, F),
            intArgument(6, W),     intArgument(7, H),       floatArgument(8, P),
            floatArgument(9, px),  floatArgument(10, fe),   floatArgument(11, e),
            intArgument(12, fx),   intArgument(13, fy),     floatArgument(14, c),
            floatArgument(15, s),  floatArgument(16, d(trailing)), floatArgument(17, d(e))};
}

// Sets all three parameters, even those at their default, and derives the expectation from the
// same settings so the two cannot drift apart. Only the window's size goes into the arguments.
ArgumentCase wipeCase(std::string name, host::Bounds window, double pixelAspect, WipeSettings settings)
{
    return {std::move(name),
            window,
            pixelAspect,
            {{"Transition", {settings.transition}},
             {"Angle", {settings.angle}},
             {"Feather", {settings.feather}}},
            wipeArguments(window.width(), window.height(), pixelAspect, settings),
            {static_cast<std::size_t>(window.width()), static_cast<std::size_t>(window.height())}};
}

EffectDescription linearWipe()
{
    const host::Bounds hd{0, 0, 1920, 1080};
    const host::Bounds small{0, 0, 192, 108};
    // Defaults bypasses wipeCase() to leave the parameters unset. The quarter turns sit on the
    // limits of the flip tests, and the two aspect cases take different sides of the shorter-side
    // choice.
    return {
        .deliverable = "vekt.LinearWipe",
        .identifier = "com.vekt.corvane:LinearWipe",
        .descriptor = gpuDescriptor("Linear Wipe", "Vekt", kOfxImageEffectContextTransition),
        .secondContext = kOfxImageEffectContextTransition,
        .clips = {"SourceFrom", "SourceTo", "Output"},
        .params = {transitionParam(), withHint(asAngle(doubleParam("Angle", "Angle", 0.0, 360.0, 0.0)), "the direction the edge sweeps in"),
                   withHint(doubleParam("Feather", "Feather", 0.0, 1.0, 0.05), "the soft band's width, as a fraction of the sweep")},
        .kernels = {"LinearWipe"},
        .readsOutputPixelAspect = true,
        .argumentCases =
            {
                {"Defaults", {0, 0, 64, 32}, 1.0, {}, wipeArguments(64, 32, 1.0, {}), {64, 32}},
                wipeCase("Halfway", hd, 1.0, {.transition = 0.5}),
                wipeCase("Start", hd, 1.0, {.transition = 0.0}),
                wipeCase("End", hd, 1.0, {.transition = 1.0}),
                wipeCase("FeatherZeroRaisedToTwoPixels", hd, 1.0, {.transition = 0.5, .feather = 0.0}),
                wipeCase("Angle90", small, 1.0, {.transition = 0.5, .angle = 90.0}),
                wipeCase("Angle180", small, 1.0, {.transition = 0.5, .angle = 180.0}),
                wipeCase("Angle270", small, 1.0, {.transition = 0.5, .angle = 270.0}),
                wipeCase("Angle360", small, 1.0, {.transition = 0.5, .angle = 360.0}),
                wipeCase("OddAngleAndTenths", {0, 0, 200, 120}, 1.0,
                         {.transition = 0.3, .angle = 123.4, .feather = 0.1}),
                wipeCase("AspectOnLandscape", {0, 0, 720, 480}, 0.9, {.transition = 0.3, .angle = 30.0}),
                wipeCase("AspectOnPortrait", {0, 0, 480, 720}, 0.9, {.transition = 0.5, .angle = 300.0}),
                wipeCase("WindowOffOrigin", {10, 20, 110, 70}, 1.0, {.transition = 0.7, .angle = 225.0}),
            },
    };
}

// The object's constructor receives the description function at static initialisation.
const RegisterEffect registration(linearWipe);

}  // namespace
}  // namespace vekt::testing
