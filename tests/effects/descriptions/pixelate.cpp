/*
 * Describes the pixelation effect as plain data that the parameterised contract tests compare with
 * the loaded plug-in. The object at the end hands the builder function to the registration support
 * during static initialisation, so the tests name no effect themselves.
 */
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"

namespace vekt::testing {
namespace {

// Its two passes and their arguments are checked by pixelate_render_test.cpp.
EffectDescription pixelate()
{
    // The order of clips, parameters and their properties is part of the expectation, because the
    // contract test compares them with the traced host calls.
    return {
        .deliverable = "vekt.Pixelate",
        .identifier = "com.vekt.corvane:Pixelate",
        .descriptor = gpuDescriptor("Pixelate", "Vekt\\Creative", kOfxImageEffectContextFilter,
                                    false, false),
        .secondContext = kOfxImageEffectContextFilter,
        .clips = {"Source", "Output"},
        .params = {withHint(doubleParam("HorizontalPixelization", "Horizontal pixelization", 0.0, 1.0, 0.75), "the blocks' width: 0 finest, 1 one block across the longer side"),
                   withHint(doubleParam("VerticalPixelization", "Vertical pixelization", 0.0, 1.0, 0.75), "the blocks' height: 0 finest, 1 one block across the longer side")},
        .kernels = {"k1726ec2a1", "k1726ec2a0"},
        .ownRender = true,
    };
}

const RegisterEffect registration(pixelate);

}  // namespace
}  // namespace vekt::testing
