/*
 * Describes the ASC-CDL effect as the tests expect it: its identity, clips and parameters, and the
 * kernel arguments that given parameter values must produce. A Grade holds the ten colour values
 * in single precision, and arguments() lays them out at their kernel positions, followed by the
 * window size. ascCdl() pairs each set of double parameter values with the Grade that should come
 * out of it. The finished description reaches the tests through the registration object at the
 * end.
 */
#include <array>

#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

// The expected float values of one render. Its initial values must agree with the parameter
// defaults declared in ascCdl(), because the cases that set no parameter expect a Grade made from
// empty braces.
struct Grade {
    std::array<float, 3> slope{1.0f, 1.0f, 1.0f};
    // Empty braces zero all three offsets, which adds nothing to any channel.
    std::array<float, 3> offset{};
    std::array<float, 3> power{1.0f, 1.0f, 1.0f};
    float saturation = 1.0f;
};

// Slopes at 2 to 4, offsets at 5 to 7, powers at 8 to 10, saturation at 11, then W and H.
std::vector<ArgumentExpectation> arguments(const Grade& grade, int width, int height)
{
    std::vector<ArgumentExpectation> bound;
    // Counts up across all three groups, so the order of the groups and of red, green and blue
    // inside them decides the position. Green's power, for example, is 2 + 3 + 3 + 1 = 9.
    unsigned index = 2;
    // Pointers let the loop walk the three arrays in kernel order without copying them.
    for (const auto* group : {&grade.slope, &grade.offset, &grade.power}) {
        for (float value : *group) bound.push_back(floatArgument(index++, value));
    }
    // The loop has used 2 to 10 by now, so the fixed positions from here on follow without a gap.
    // Adding a value to a group would mean moving these three.
    bound.push_back(floatArgument(11, grade.saturation));
    bound.push_back(intArgument(12, width));
    bound.push_back(intArgument(13, height));
    return bound;
}

EffectDescription ascCdl()
{
    // Ten different values, so two arguments that change places cannot go unnoticed. Each is exact
    // in binary, which keeps rounding out of this case.
    const Grade distinct{{0.5f, 1.25f, 2.0f}, {0.125f, -0.25f, 0.375f}, {0.75f, 1.5f, 2.5f}, 3.0f};
    // The bottom of each declared range: 0 for slopes, powers and saturation, -10 for offsets.
    const Grade lowest{{0.0f, 0.0f, 0.0f}, {-10.0f, -10.0f, -10.0f}, {0.0f, 0.0f, 0.0f}, 0.0f};
    // The top of each declared range, expected to arrive without any scaling.
    const Grade highest{{100.0f, 100.0f, 100.0f}, {10.0f, 10.0f, 10.0f}, {10.0f, 10.0f, 10.0f}, 100.0f};
    // 0.1 has no exact binary form, so the double 0.1 set on a parameter has to be rounded to the
    // float 0.1f. The untouched parameters keep their neutral values.
    const Grade tenths{{0.1f, 1.0f, 1.0f}, {-0.1f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.1f}, 1.0f};
    // Each case lists its name, window, pixel aspect ratio, parameter values, expected arguments
    // and global size. Windows are given by their corners: {10, 20, 110, 70} is 110 - 10 = 100
    // wide and 70 - 20 = 50 high, so its position must not leak into W, H or the global size.
    return {
        .deliverable = "vekt.ASC-CDL",
        .identifier = "com.vektmedia:ASC-CDL",
        .descriptor = gpuDescriptor("ASC-CDL (SOP)", "Vekt\\Color", kOfxImageEffectContextFilter, true),
        .secondContext = kOfxImageEffectContextFilter,
        .clips = {"Source", "Output"},
        .params =
            {
                withHint(doubleParam("slope_R", "slope_R", 0.0, 100.0, 1.0), "multiplies red before the offset; 1 leaves it"),
                withHint(doubleParam("slope_G", "slope_G", 0.0, 100.0, 1.0), "multiplies green before the offset; 1 leaves it"),
                withHint(doubleParam("slope_B", "slope_B", 0.0, 100.0, 1.0), "multiplies blue before the offset; 1 leaves it"),
                withHint(doubleParam("offset_R", "offset_R", -10.0, 10.0, 0.0), "is added to red after the slope; 0 leaves it"),
                withHint(doubleParam("offset_G", "offset_G", -10.0, 10.0, 0.0), "is added to green after the slope; 0 leaves it"),
                withHint(doubleParam("offset_B", "offset_B", -10.0, 10.0, 0.0), "is added to blue after the slope; 0 leaves it"),
                withHint(doubleParam("power_R", "power_R", 0.0, 10.0, 1.0), "the power red is raised to, after clamping to 0 to 1; 1 leaves it"),
                withHint(doubleParam("power_G", "power_G", 0.0, 10.0, 1.0), "the power green is raised to, after clamping to 0 to 1; 1 leaves it"),
                withHint(doubleParam("power_B", "power_B", 0.0, 10.0, 1.0), "the power blue is raised to, after clamping to 0 to 1; 1 leaves it"),
                withHint(doubleParam("saturation", "saturation", 0.0, 100.0, 1.0), "Rec. 709 saturation: 0 is grey, 1 leaves the colour, above 1 richer"),
            },
        .kernels = {"ASCCDL"},
        .argumentCases =
            {
                {"Defaults", {0, 0, 64, 32}, 1.0, {}, arguments({}, 64, 32), {64, 32}},
                {"EachParameterInItsPlace",
                 {0, 0, 24, 16},
                 1.0,
                 {{"slope_R", {0.5}}, {"slope_G", {1.25}}, {"slope_B", {2.0}},
                  {"offset_R", {0.125}}, {"offset_G", {-0.25}}, {"offset_B", {0.375}},
                  {"power_R", {0.75}}, {"power_G", {1.5}}, {"power_B", {2.5}},
                  {"saturation", {3.0}}},
                 arguments(distinct, 24, 16),
                 {24, 16}},
                {"LowestValues",
                 {0, 0, 24, 16},
                 1.0,
                 {{"slope_R", {0.0}}, {"slope_G", {0.0}}, {"slope_B", {0.0}},
                  {"offset_R", {-10.0}}, {"offset_G", {-10.0}}, {"offset_B", {-10.0}},
                  {"power_R", {0.0}}, {"power_G", {0.0}}, {"power_B", {0.0}},
                  {"saturation", {0.0}}},
                 arguments(lowest, 24, 16),
                 {24, 16}},
                {"HighestValues",
                 {0, 0, 24, 16},
                 1.0,
                 {{"slope_R", {100.0}}, {"slope_G", {100.0}}, {"slope_B", {100.0}},
                  {"offset_R", {10.0}}, {"offset_G", {10.0}}, {"offset_B", {10.0}},
                  {"power_R", {10.0}}, {"power_G", {10.0}}, {"power_B", {10.0}},
                  {"saturation", {100.0}}},
                 arguments(highest, 24, 16),
                 {24, 16}},
                {"TenthsNarrowedToFloat",
                 {0, 0, 24, 16},
                 1.0,
                 {{"slope_R", {0.1}}, {"offset_R", {-0.1}}, {"power_B", {0.1}}},
                 arguments(tenths, 24, 16),
                 {24, 16}},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {}, arguments({}, 100, 50), {100, 50}},
            },
    };
}

// Constructed during static initialisation, with the function itself passed rather than its
// result. The unnamed namespace keeps this name local, so other descriptions can use the same one.
const RegisterEffect registration(ascCdl);

}  // namespace
}  // namespace vekt::testing
