// Renders of Pixelate for tests, and what the OpenCL recorder saw the plug-in do.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/images.h"
#include "tests/support/opencl_trace.h"
#include "tests/support/plugins.h"

namespace vekt::testing::pixelate {

inline constexpr const char* kHorizontal = "HorizontalPixelization";
inline constexpr const char* kVertical = "VerticalPixelization";

// An instance in the filter context whose host traces its calls, with a source connected.
inline EffectUnderTest tracedEffect(host::HostOptions options = {})
{
    options.traceCalls = true;
    EffectUnderTest effect =
        createEffect("vekt.Pixelate", kOfxImageEffectContextFilter, std::move(options));
    const Image source = randomImage({0, 0, 8, 8}, 5);
    effect.instance->connect("Source", std::make_shared<host::StillSource>(source));
    return effect;
}

inline OfxStatus renderWindow(EffectUnderTest& effect, Bounds window)
{
    host::RenderRequest request;
    request.window = window;
    return effect.instance->render(request).status;
}

// The kernels the plug-in created in this recording: the horizontal pass, then the vertical.
inline std::vector<cl_kernel> createdKernels()
{
    std::vector<cl_kernel> kernels;
    for (const Call& call : callsOf(ClFunction::CreateKernel, Caller::Plugin)) {
        kernels.push_back(call.objectAs<cl_kernel>());
    }
    return kernels;
}

// The plug-in's OpenCL calls as the host's trace spells them: "clSetKernelArg 2 4", ...
inline std::vector<std::string> pluginCalls()
{
    std::vector<std::string> calls;
    for (const Call& call : callsFrom(Caller::Plugin)) calls.push_back(describeCall(call));
    return calls;
}

inline std::vector<LiveObject> pluginMemObjectsAlive(const Recording& recording)
{
    std::vector<LiveObject> alive;
    for (const LiveObject& object : recording.objectsLeftAlive()) {
        if (object.kind == ObjectKind::MemObject && isPluginModule(object.creatingModule)) {
            alive.push_back(object);
        }
    }
    return alive;
}

}  // namespace vekt::testing::pixelate
