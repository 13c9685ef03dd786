// An optional trace of the suite calls plug-ins make, in call order, for tests that check the
// exact sequence of a plug-in's work.
#pragma once

#include <string_view>

namespace vekt::host {

class Host;

// Makes `host` the one traced while the current thread runs a plug-in action.
class ActionScope {
public:
    explicit ActionScope(Host& host);
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;
    ~ActionScope();

private:
    Host* previous_;
};

// Appends "function subject" to the trace of the host whose action is running, if it traces.
void traceCall(std::string_view function, std::string_view subject = {});

}  // namespace vekt::host
