#include "front/frame_render.h"

#include <iostream>

#include "front/errors.h"
#include "host/host.h"
#include "host/plugin.h"
#include "openfx/core.h"
#include "openfx/message.h"

namespace vekt::front {

namespace {

// The host's own account of an image it could not hand out, if it gave one.
std::optional<std::string> imageRefusal(const host::RenderOutcome& outcome)
{
    for (const host::HostMessage& said : outcome.messages) {
        if (said.type == kOfxMessageError && said.id == "clipGetImage") return said.text;
    }
    return std::nullopt;
}

// The last error said during the render, which names why it failed. Out of memory, the
// host's refusal comes first: it names the device and the allocation, which the effect can
// only pass on.
std::optional<std::string> errorSaid(const host::RenderOutcome& outcome)
{
    if (outcome.status == kOfxStatErrMemory) {
        if (auto refusal = imageRefusal(outcome)) return refusal;
    }
    for (auto said = outcome.messages.rbegin(); said != outcome.messages.rend(); ++said) {
        if (said->type == kOfxMessageError || said->type == kOfxMessageFatal) return said->text;
    }
    if (outcome.persistentMessage) return outcome.persistentMessage->text;
    return std::nullopt;
}

}  // namespace

host::Image renderFrame(host::Instance& instance, int frame, const host::Bounds& window,
                        const InputProblem& inputProblem, host::Image spareOutput)
{
    const std::string name = instance.plugin().descriptor().properties().getString(kOfxPropLabel);

    host::RenderRequest request;
    request.time = frame;
    request.window = window;
    // A transparent output, so that no frame shows what the one before it left.
    request.clearOutput = true;
    request.spareOutput = &spareOutput;
    host::RenderOutcome outcome = instance.render(request);

    for (const host::HostMessage& said : outcome.messages) {
        if (said.type == kOfxMessageLog) std::cout << name << ": " << said.text << '\n';
    }
    if (outcome.failedBuildLog) {
        throw RenderError("the OpenCL program of " + name +
                          " did not build; the build log says:\n" + *outcome.failedBuildLog);
    }
    if (outcome.status == kOfxStatOK) return std::move(outcome.output);

    std::string message = name + " could not render frame " + std::to_string(frame);
    if (const auto problem = inputProblem()) {
        message += ": " + *problem;
    } else {
        message += " (" + host::statusName(outcome.status) + ")";
        if (const auto said = errorSaid(outcome)) message += ": " + *said;
    }
    // Out of memory on this machine: the same frame may render on another.
    if (outcome.status == kOfxStatErrMemory) throw MachineError(message);
    throw RenderError(message);
}

}  // namespace vekt::front
