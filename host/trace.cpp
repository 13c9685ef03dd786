/*
 * Remembers, per thread, which host's plug-in action is running. Each ActionScope saves the host
 * before it and restores that on destruction, so nested scopes must end in reverse order.
 */
#include "host/trace.h"

#include <string>

#include "host/host.h"

namespace vekt::host {

namespace {

thread_local Host* actingHost = nullptr;

}  // namespace

ActionScope::ActionScope(Host& host) : previous_(actingHost)
{
    actingHost = &host;
}

ActionScope::~ActionScope()
{
    actingHost = previous_;
}

void traceCall(std::string_view function, std::string_view subject)
{
    // Calls made outside an action have no host to record them.
    if (actingHost == nullptr || !actingHost->options().traceCalls) return;
    std::string event(function);
    if (!subject.empty()) {
        event += ' ';
        event += subject;
    }
    actingHost->appendTrace(std::move(event));
}

}  // namespace vekt::host
