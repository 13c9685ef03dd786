/*
 * Describes the threshold effect for the shared tests: its declaration to the host and the kernel
 * arguments expected for several levels and window sizes. Registration at the end hands over the
 * builder, not a finished description.
 */
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

EffectDescription threshold()
{
    // Level, width and height take indices 2, 3 and 4, so each case below states values alone.
    const auto arguments = [](float level, int width, int height) {
        return std::vector{floatArgument(2, level), intArgument(3, width), intArgument(4, height)};
    };
    // The two ends of the range, 0 and 1, must arrive exactly, while 0.1 has no exact binary form
    // and is expected as the float 0.1f.
    return {
        .deliverable = "vekt.Threshold",
        .identifier = "com.vekt.corvane:Threshold",
        .descriptor = gpuDescriptor("Threshold", "Vekt\\Creative", kOfxImageEffectContextFilter),
        .secondContext = kOfxImageEffectContextFilter,
        .clips = {"Source", "Output"},
        .params = {withHint(doubleParam("Threshold", "Threshold", 0.0, 1.0, 0.25), "the Rec. 709 luma at and above which a pixel turns white")},
        .kernels = {"v3"},
        .argumentCases =
            {
                {"Defaults", {0, 0, 1920, 1080}, 1.0, {}, arguments(0.25f, 1920, 1080), {1920, 1080}},
                {"LowEnd", {0, 0, 64, 32}, 1.0, {{"Threshold", {0.0}}}, arguments(0.0f, 64, 32), {64, 32}},
                {"HighEnd", {0, 0, 64, 32}, 1.0, {{"Threshold", {1.0}}}, arguments(1.0f, 64, 32), {64, 32}},
                {"NarrowedTenth", {0, 0, 64, 32}, 1.0, {{"Threshold", {0.1}}}, arguments(0.1f, 64, 32), {64, 32}},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {}, arguments(0.25f, 100, 50), {100, 50}},
            },
    };
}

const RegisterEffect registration(threshold);

}  // namespace
}  // namespace vekt::testing
