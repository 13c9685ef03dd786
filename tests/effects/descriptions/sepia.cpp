/*
 * Describes the sepia effect for the shared tests: what it declares to the host, and which kernel
 * arguments each set of parameter values must produce. Values start as the doubles a host stores
 * and are expected as floats, with the tint widened from three components to four. The
 * registration object at the end passes the builder on.
 */
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

EffectDescription sepia()
{
    // Takes the tint by value so that it can be moved into the argument at index 2; the scalars
    // follow at indices 3 to 6.
    const auto arguments = [](std::vector<float> tint, float strength, float falloff, int width,
                              int height) {
        return std::vector{floatsArgument(2, std::move(tint)), floatArgument(3, strength),
                           floatArgument(4, falloff), intArgument(5, width), intArgument(6, height)};
    };
    // The parameter's default of 0.65, 0.65, 0.0 with a fourth component of 1, which the parameter
    // itself doesn't have.
    const std::vector<float> defaultTint{0.65f, 0.65f, 0.0f, 1.0f};
    // White and black tints both expect 1 in the fourth component, so it can't be derived from the
    // colour. The tint {0.1, -0.3, 1.7} must arrive as {0.1f, -0.3f, 1.7f, 1.0f}: converted to
    // float, but not limited to 0 to 1.
    return {
        .deliverable = "vekt.Sepia",
        .identifier = "com.vekt.corvane:Sepia",
        .descriptor = gpuDescriptor("Sepia", "Vekt\\Creative", kOfxImageEffectContextFilter),
        .secondContext = kOfxImageEffectContextFilter,
        .clips = {"Source", "Output"},
        .params = {withHint(rgbParam("rgbadSepiaTint", "Color", {0.65, 0.65, 0.0}), "the tint, scaled by each pixel's luma"),
                   withHint(doubleParam("dBlendStrength", "Blending strength", 0.0, 1.0, 0.5), "how much of the tint to blend in: 0 the source"),
                   withHint(doubleParam("dFalloff", "Blending falloff", 0.0, 1.0, 0.25), "how fast the tint fades towards the highlights")},
        .kernels = {"Sepia"},
        .argumentCases =
            {
                {"Defaults", {0, 0, 1920, 1080}, 1.0, {}, arguments(defaultTint, 0.5f, 0.25f, 1920, 1080), {1920, 1080}},
                {"WhiteTintKeepsOne", {0, 0, 64, 32}, 1.0, {{"rgbadSepiaTint", {1.0, 1.0, 1.0}}},
                 arguments({1.0f, 1.0f, 1.0f, 1.0f}, 0.5f, 0.25f, 64, 32), {64, 32}},
                {"BlackTintKeepsOne", {0, 0, 64, 32}, 1.0, {{"rgbadSepiaTint", {0.0, 0.0, 0.0}}},
                 arguments({0.0f, 0.0f, 0.0f, 1.0f}, 0.5f, 0.25f, 64, 32), {64, 32}},
                {"TintNarrowedNotClamped", {0, 0, 64, 32}, 1.0, {{"rgbadSepiaTint", {0.1, -0.3, 1.7}}},
                 arguments({0.1f, -0.3f, 1.7f, 1.0f}, 0.5f, 0.25f, 64, 32), {64, 32}},
                {"StrengthAndFalloffEnds", {0, 0, 64, 32}, 1.0, {{"dBlendStrength", {0.0}}, {"dFalloff", {1.0}}},
                 arguments(defaultTint, 0.0f, 1.0f, 64, 32), {64, 32}},
                {"StrengthAndFalloffNarrowed", {0, 0, 64, 32}, 1.0, {{"dBlendStrength", {0.1}}, {"dFalloff", {0.7}}},
                 arguments(defaultTint, 0.1f, 0.7f, 64, 32), {64, 32}},
                {"WindowOffOrigin", {10, 20, 110, 70}, 1.0, {}, arguments(defaultTint, 0.5f, 0.25f, 100, 50), {100, 50}},
            },
    };
}

const RegisterEffect registration(sepia);

}  // namespace
}  // namespace vekt::testing
