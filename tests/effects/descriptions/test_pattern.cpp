/*
 * Describes the test pattern generator for the shared tests. Hand-written cases cover the default,
 * out-of-range choices, an offset window and animation, then a loop adds one case for each pattern
 * in the menu. The finished description reaches the tests through the registration object at the
 * end.
 */
#include <climits>
#include <string>

#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

// A free function rather than a local lambda, because both the case table and the generated cases
// call it.
std::vector<ArgumentExpectation> arguments(int pattern, int width, int height)
{
    return {intArgument(1, pattern), intArgument(2, width), intArgument(3, height)};
}

// Names the case after its index, so 3 gives "Type3", and expects that index unchanged as the
// first argument.
ArgumentCase chosen(int pattern)
{
    return {"Type" + std::to_string(pattern), {0, 0, 32, 16}, 1.0, {{"Type", {double(pattern)}}},
            arguments(pattern, 32, 16), {32, 16}};
}

EffectDescription testPattern()
{
    // Not const, because cases are appended below. Choices 9, -1 and INT_MAX lie outside the nine
    // options and must still reach the kernel as they are. The animated case renders at time 6,
    // after the last key at 4, so it expects that key's value, 7.
    EffectDescription description{
        .deliverable = "vekt.TestPattern",
        .identifier = "com.vekt.corvane:TestPattern",
        .descriptor = gpuDescriptor("Test Pattern", "Vekt", kOfxImageEffectContextGenerator,
                                    false, false),
        .secondContext = kOfxImageEffectContextGenerator,
        .clips = {"Output"},
        .params = {withHint(choiceParam("Type", "Type",
                               {"Color Bars (NTSC)", "Color Bars (PAL)", "Gradient", "Pluge and Porches",
                                "Ramp", "SMPTE Bars (NTSC)", "SMPTE Bars (PAL)", "White Porches",
                                "Yellow Porches"},
                               5), "the pattern drawn")},
        .kernels = {"TestPattern"},
        .argumentCases =
            {
                {"Defaults", {0, 0, 64, 32}, 1.0, {}, arguments(5, 64, 32), {64, 32}},
                {"OutOfRangeAbove", {0, 0, 32, 16}, 1.0, {{"Type", {9.0}}}, arguments(9, 32, 16), {32, 16}},
                {"OutOfRangeBelow", {0, 0, 32, 16}, 1.0, {{"Type", {-1.0}}}, arguments(-1, 32, 16), {32, 16}},
                {"OutOfRangeLargest", {0, 0, 32, 16}, 1.0, {{"Type", {double(INT_MAX)}}},
                 arguments(INT_MAX, 32, 16), {32, 16}},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {}, arguments(5, 100, 50), {100, 50}},
                {"AnimatedReadAtTheRenderTime", {0, 0, 32, 16}, 1.0, {}, arguments(7, 32, 16), {32, 16},
                 {{"Type", 0.0, {1.0}}, {"Type", 4.0, {7.0}}}, 6.0},
            },
    };
    // The bounds match the nine menu entries, indices 0 to 8; a new entry needs a higher bound to
    // get its own case.
    for (int pattern = 0; pattern <= 8; ++pattern) description.argumentCases.push_back(chosen(pattern));
    return description;
}

const RegisterEffect registration(testPattern);

}  // namespace
}  // namespace vekt::testing
