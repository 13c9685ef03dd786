/*
 * Describes the sharpen effect for the shared tests, with a table that ties each amount and render
 * window to the kernel arguments expected from them. The registration object at the end makes the
 * builder available to the test suites.
 */
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

// A case with no parameter settings expects the default amount, so changing the 0.5 default means
// changing Defaults, OnePixel and WindowOffOrigin too.
EffectDescription sharpen()
{
    // Keeps the argument indices in one place: amount at 2, width at 3, height at 4.
    const auto arguments = [](float amount, int width, int height) {
        return std::vector{floatArgument(2, amount), intArgument(3, width), intArgument(4, height)};
    };
    // The declared range of 0 to 1 doesn't limit the argument: -2.0 is expected unchanged.
    // OnePixel uses the window {5, 9, 6, 10}, whose extent is 1 by 1.
    return {
        .deliverable = "vekt.Sharpen",
        .identifier = "com.vekt.corvane:Sharpen",
        .descriptor = gpuDescriptor("Sharpen", "Vekt\\Blur", kOfxImageEffectContextFilter,
                                    false, false),
        .secondContext = kOfxImageEffectContextFilter,
        .clips = {"Source", "Output"},
        .params = {withHint(doubleParam("Amount", "Amount", 0.0, 1.0, 0.5), "the strength of the unsharp mask: 0 the source, 1 the strongest")},
        .kernels = {"Sharpen"},
        .argumentCases =
            {
                {"Defaults", {0, 0, 64, 32}, 1.0, {}, arguments(0.5f, 64, 32), {64, 32}},
                {"AmountNone", {0, 0, 24, 16}, 1.0, {{"Amount", {0.0}}},
                 arguments(0.0f, 24, 16), {24, 16}},
                {"AmountFull", {0, 0, 24, 16}, 1.0, {{"Amount", {1.0}}},
                 arguments(1.0f, 24, 16), {24, 16}},
                {"AmountTenth", {0, 0, 24, 16}, 1.0, {{"Amount", {0.1}}},
                 arguments(0.1f, 24, 16), {24, 16}},
                {"AmountBeyondItsRangeUnclamped", {0, 0, 24, 16}, 1.0, {{"Amount", {-2.0}}},
                 arguments(-2.0f, 24, 16), {24, 16}},
                {"OnePixel", {5, 9, 6, 10}, 1.0, {}, arguments(0.5f, 1, 1), {1, 1}},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {}, arguments(0.5f, 100, 50), {100, 50}},
            },
    };
}

const RegisterEffect registration(sharpen);

}  // namespace
}  // namespace vekt::testing
