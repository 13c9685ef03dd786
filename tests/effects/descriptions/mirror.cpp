/*
 * Describes the Mirror effect, whose kernel receives the angle and centre together with a line
 * computed from them, in the form a * x + b * y + c = 0. axisArithmetic() repeats that computation
 * in float, argumentCase() joins an axis with parameter values and window into one case, and
 * derivedCase() does both at once. Where the result is known exactly, argumentCases() writes the
 * numbers out instead, so that the shared arithmetic is itself checked. The order of the float
 * operations is part of the expectation.
 */
#include <cmath>
#include <optional>

#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

// Also stands for a new instance when a case sets nothing, so these values must match the defaults
// declared in mirror().
struct Settings {
    double angle = 0.0;
    std::pair<double, double> centre{0.5, 0.5};
};

// Arguments 6 to 12: the output's pixel aspect ratio and the axis derived from it.
struct Axis {
    // Cases fill these by position, so reordering them would silently change the written-out axes.
    float par, cx, cy, a, b, c, n;
};

// The axis by the single-precision arithmetic the effect must use, operation by operation.
Axis axisArithmetic(host::Bounds window, const Settings& settings, double pixelAspectRatio)
{
    const float angle = static_cast<float>(settings.angle);
    const float centreX = static_cast<float>(settings.centre.first);
    const float centreY = static_cast<float>(settings.centre.second);
    Axis axis{};
    axis.par = static_cast<float>(pixelAspectRatio);
    // The centre runs over pixel indices, so 1 means the last pixel: a width of 1920 gives 1919,
    // and a centre of 0.5 lands on 959.5. A width of 1 gives 0.
    const float widthLess1 = static_cast<float>(window.width() - 1);
    axis.cx = widthLess1 * centreX;
    // The aspect ratio is applied after the centre, as a second rounding step. Multiplying it into
    // the width first could end in a different last bit. The y centre has no such factor.
    axis.cx = axis.cx * axis.par;
    axis.cy = static_cast<float>(window.height() - 1) * centreY;
    // Degrees become radians in float, so the sine and cosine below see an already rounded angle.
    const float radians = angle * 0.017453292f;
    axis.a = std::sin(radians);
    axis.b = -std::cos(radians);
    const float acx = axis.a * axis.cx;
    const float bcy = axis.b * axis.cy;
    // Chosen so that the line passes through the centre. At angle 0, a is 0 and b is -1, so with
    // cy = 539.5 the result is -0 - (-539.5) = 539.5.
    axis.c = -acx - bcy;
    const float bb = axis.b * axis.b;
    const float aa = axis.a * axis.a;
    // The squared length of (a, b), near 1 but not assumed to be exactly 1, because both parts are
    // rounded.
    axis.n = bb + aa;
    return axis;
}

// A render with `changed` set on the parameters, or with a new instance's values when it is empty.
ArgumentCase argumentCase(std::string name, host::Bounds window, double pixelAspectRatio,
                          std::optional<Settings> changed, const Axis& axis)
{
    const auto narrow = [](double value) { return static_cast<float>(value); };
    // The expected arguments need values even when nothing is set, and then take the defaults.
    const Settings settings = changed.value_or(Settings{});
    std::vector<std::pair<std::string, std::vector<double>>> parameterValues;
    // With `changed` empty the list stays empty, so the effect's own defaults are put to the test.
    // Settings equal to the defaults would still be sent if given.
    if (changed) {
        parameterValues = {{"Angle", {settings.angle}},
                           {"Center", {settings.centre.first, settings.centre.second}}};
    }
    // The centre is one argument holding two floats, which is why the width follows at 4. Width,
    // height and global size come from the window, and its position is not passed.
    return {
        .name = std::move(name),
        .window = window,
        .pixelAspectRatio = pixelAspectRatio,
        .settings = std::move(parameterValues),
        .arguments = {floatArgument(2, narrow(settings.angle)),
                      floatsArgument(3, {narrow(settings.centre.first), narrow(settings.centre.second)}),
                      intArgument(4, window.width()), intArgument(5, window.height()),
                      floatArgument(6, axis.par), floatArgument(7, axis.cx), floatArgument(8, axis.cy),
                      floatArgument(9, axis.a), floatArgument(10, axis.b), floatArgument(11, axis.c),
                      floatArgument(12, axis.n)},
        .globalSize = {static_cast<std::size_t>(window.width()), static_cast<std::size_t>(window.height())},
    };
}

// An axis whose every value comes from the effect's arithmetic.
ArgumentCase derivedCase(std::string name, host::Bounds window, double pixelAspectRatio,
                         const Settings& settings)
{
    return argumentCase(std::move(name), window, pixelAspectRatio, settings,
                        axisArithmetic(window, settings, pixelAspectRatio));
}

std::vector<ArgumentCase> argumentCases()
{
    const host::Bounds hd{0, 0, 1920, 1080};
    const Settings upright{.angle = 90.0};
    // a = 1 exactly, while b = -cosf of the rounded product is a tiny positive value.
    Axis uprightAxis = axisArithmetic(hd, upright, 1.0);
    // Set after the call, so c and n keep what axisArithmetic() worked out.
    uprightAxis.a = 1.0f;
    // Values whose products round differently in any other order or precision.
    const Settings askew{.angle = -47.7, .centre = {0.123, 0.877}};
    // Close to a half turn and with another centre, used with a second fractional aspect ratio.
    const Settings askewRight{.angle = -178.8, .centre = {0.41, 0.877}};
    const Settings tilted{.angle = 30.0, .centre = {0.3, 0.7}};
    // A single column or row puts the centre on it, whatever the centre's value.
    const host::Bounds singlePixel{0, 0, 1, 1};
    Axis singlePixelAxis = axisArithmetic(singlePixel, tilted, 1.0);
    // Both centre values are a product with 0 here, so they are written as exact zeros.
    singlePixelAxis.cx = 0.0f;
    singlePixelAxis.cy = 0.0f;
    const host::Bounds singleColumn{0, 0, 1, 90};
    Axis singleColumnAxis = axisArithmetic(singleColumn, tilted, 1.0);
    // Just the x centre collapses. The height of 90 still gives cy = 89 * 0.7, about 62.3.
    singleColumnAxis.cx = 0.0f;
    // The written-out axes can be checked by hand: an aspect ratio of 2 turns cx from 959.5 into
    // 1919 and leaves c at 539.5, because a is 0 at angle 0. A centre of 1 gives cx = 1919 and cy
    // = c = 1079.
    return {
        argumentCase("Defaults", hd, 1.0, std::nullopt, {1.0f, 959.5f, 539.5f, 0.0f, -1.0f, 539.5f, 1.0f}),
        argumentCase("Angle90", hd, 1.0, upright, uprightAxis),
        argumentCase("PixelAspect2DoublesCxOnly", hd, 2.0, std::nullopt, {2.0f, 1919.0f, 539.5f, 0.0f, -1.0f, 539.5f, 1.0f}),
        argumentCase("CentreAtFirstPixel", hd, 1.0, Settings{.centre = {0.0, 0.0}}, {1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f}),
        argumentCase("CentreAtLastPixel", hd, 1.0, Settings{.centre = {1.0, 1.0}}, {1.0f, 1919.0f, 1079.0f, 0.0f, -1.0f, 1079.0f, 1.0f}),
        derivedCase("AskewAtAspect1_333", hd, 1.333, askew),
        derivedCase("AskewAtAspect1_0925", hd, 1.0925, askewRight),
        derivedCase("HalfTurn", hd, 1.0, Settings{.angle = 180.0, .centre = {0.25, 0.6}}),
        derivedCase("HalfTurnBack", hd, 1.0, Settings{.angle = -180.0, .centre = {0.25, 0.6}}),
        argumentCase("WidthAndHeight1", singlePixel, 1.0, tilted, singlePixelAxis),
        argumentCase("Width1", singleColumn, 1.0, tilted, singleColumnAxis),
        derivedCase("AtOrigin", {0, 0, 640, 480}, 0.9, tilted),
        // The origin plays no part: the same arguments as the window of that size at (0, 0).
        argumentCase("WindowOffOrigin", {100, 50, 740, 530}, 0.9, tilted,
                     axisArithmetic({0, 0, 640, 480}, tilted, 0.9)),
    };
}

EffectDescription mirror()
{
    // The output's pixel aspect ratio is marked as read because both par and cx depend on it.
    return {
        .deliverable = "vekt.Mirror",
        .identifier = "com.vekt.corvane:Mirror",
        .descriptor = gpuDescriptor("Mirror", "Vekt\\Creative", kOfxImageEffectContextFilter,
                                    false, false),
        .secondContext = kOfxImageEffectContextFilter,
        .clips = {"Source", "Output"},
        .params = {withHint(asAngle(doubleParam("Angle", "Angle", -180.0, 180.0, 0.0)), "turns the mirror's axis counterclockwise from horizontal"),
                   withHint(double2DParam("Center", "Center", {0.0, 0.0}, {1.0, 1.0}, {0.5, 0.5}), "the point the axis passes through, 0 to 1 across and up the frame")},
        .kernels = {"Mirror"},
        .readsOutputPixelAspect = true,
        .argumentCases = argumentCases(),
    };
}

// Static initialisation runs this line, while the cases are built when mirror() is called.
const RegisterEffect registration(mirror);

}  // namespace
}  // namespace vekt::testing
