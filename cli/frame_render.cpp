/*
 * Renders one frame and turns any failure into a RenderError that explains it. The host's failure
 * and message counts are taken before the render, so that only what this frame added is blamed on
 * it.
 */
#include "cli/frame_render.h"

#include "host/host.h"
#include "host/plugin.h"
#include "openfx/core.h"

namespace vekt::cli {

host::Image renderFrame(host::Instance& instance, int frame, const host::Bounds& window,
                        const InputProblem& inputProblem)
{
    host::Host& host = instance.plugin().host();
    const std::string name = instance.plugin().descriptor().properties().getString(kOfxPropLabel);
    const int failedBuilds = host.programs().failures();
    const std::size_t messages = host.messages().size();

    host::RenderRequest request;
    request.time = frame;
    request.window = window;
    // A transparent output, so that no frame shows what the one before it left.
    request.clearOutput = true;
    host::RenderOutcome outcome = instance.render(request);

    // Tested before the status, so a failed build is an error even if the plug-in reports success.
    if (host.programs().failures() != failedBuilds) {
        throw RenderError("the OpenCL program of " + name +
                          " did not build; the build log says:\n" + host.programs().lastBuildLog());
    }
    if (outcome.status == kOfxStatOK) return std::move(outcome.output);

    std::string message = name + " could not render frame " + std::to_string(frame);
    // A known input problem replaces the status and the plug-in's message, as the likelier help to
    // the user.
    if (const auto problem = inputProblem()) {
        message += ": " + *problem;
    } else {
        message += " (" + host::statusName(outcome.status) + ")";
        const auto said = host.messages();
        // An unchanged count means the last message belongs to earlier work.
        if (said.size() > messages) message += ": " + said.back().text;
    }
    throw RenderError(message);
}

}  // namespace vekt::cli
