/*
 * Gives tests control of the shared recorder state and filtered views of its log. The queries
 * build on one another: callsFrom picks by caller, callsOf then by function, and the others
 * extract names or arguments, so results stay in sequence order. Recording and CallObserver tie
 * the recording flag and the observer to a scope.
 */
#include "tests/support/cl_recorder/cl_recording.h"

#include <stdexcept>

#include "tests/support/cl_recorder/src/interposition_check.h"
#include "tests/support/cl_recorder/src/recorder_state.h"

namespace vekt::testing {

namespace {

detail::RecorderState& state()
{
    return detail::RecorderState::instance();
}

bool matches(const Call& call, Caller caller)
{
    // Every value but Any is taken to mean plugin calls.
    return caller == Caller::Any || call.fromPlugin();
}

}  // namespace

void startRecording()
{
    detail::requireInterposition();
    state().startRecording();
}

void stopRecording()
{
    state().stopRecording();
}

void clearRecording()
{
    state().clearRecording();
}

Recording::Recording() : startedAt_{0}
{
    detail::requireInterposition();
    const auto startedAt = state().startAfreshUnlessRecording();
    if (!startedAt) {
        // A constructor that throws never gets its destructor run, so the recording already in
        // progress is not stopped.
        throw std::logic_error("Recording: another recording is in progress");
    }
    startedAt_ = *startedAt;
}

Recording::~Recording()
{
    // Only the flag is turned off; the logged calls can still be queried afterwards.
    stopRecording();
}

CallObserver::CallObserver(std::function<void(const Call&)> observer)
{
    state().setObserver(std::move(observer));
}

CallObserver::~CallObserver()
{
    // There is a single observer slot, and this empties it whoever filled it last.
    state().setObserver({});
}

std::vector<LiveObject> Recording::objectsLeftAlive() const
{
    return liveObjects(startedAt_);
}

std::vector<Call> callsFrom(Caller caller)
{
    std::vector<Call> calls = state().calls();
    // The list is a copy, so erasing from it leaves the log whole.
    std::erase_if(calls, [caller](const Call& call) { return !matches(call, caller); });
    return calls;
}

std::vector<Call> callsOf(ClFunction function, Caller caller)
{
    std::vector<Call> calls = callsFrom(caller);
    std::erase_if(calls, [function](const Call& call) { return call.function != function; });
    return calls;
}

std::vector<std::string> callNames(Caller caller)
{
    std::vector<std::string> names;
    for (const Call& call : callsFrom(caller)) {
        names.emplace_back(nameOf(call.function));
    }
    return names;
}

std::vector<SetKernelArgArgs> kernelArgs(cl_kernel kernel)
{
    std::vector<SetKernelArgArgs> arguments;
    for (const Call& call : callsOf(ClFunction::SetKernelArg)) {
        const auto& argument = call.argsAs<SetKernelArgArgs>();
        // An argument set twice appears twice, in call order.
        if (argument.kernel == kernel) {
            arguments.push_back(argument);
        }
    }
    return arguments;
}

std::vector<EnqueueArgs> enqueues(Caller caller)
{
    std::vector<EnqueueArgs> launches;
    for (const Call& call : callsOf(ClFunction::EnqueueNDRangeKernel, caller)) {
        launches.push_back(call.argsAs<EnqueueArgs>());
    }
    return launches;
}

}  // namespace vekt::testing
