/*
 * Drives one render of an effect under test: inputs are connected and the depth set before the
 * request is sent.
 */
#include "tests/support/rendering.h"

#include "host/frame_source.h"
#include "openfx/image_effect.h"

namespace vekt::testing {

Image renderAt(EffectUnderTest& effect, PixelDepth depth, Bounds window, const Image& source,
               OfxTime time)
{
    for (const auto& clip : effect.instance->object().clips()) {
        if (!clip->isOutput()) clip->connect(std::make_shared<host::StillSource>(source));
    }
    effect.instance->setDepth(depth);
    host::RenderRequest request;
    request.time = time;
    request.window = window;
    host::RenderOutcome outcome = effect.instance->render(request);
    // EXPECT lets the function carry on and return the output even after a failure; ASSERT would
    // not compile in a function that returns a value.
    EXPECT_EQ(outcome.status, kOfxStatOK) << "render at " << depthLabel(depth);
    return std::move(outcome.output);
}

void setParam(EffectUnderTest& effect, const std::string& name, std::vector<double> value)
{
    effect.instance->param(name).setValue(std::move(value), 0.0);
}

}  // namespace vekt::testing
