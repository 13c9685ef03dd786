// The preview's web server: the page, its assets and the few requests the page makes, on a
// bounded pool of connection threads.
#pragma once

#include <signal.h>

#include <chrono>
#include <functional>
#include <string>

#include "preview/preview_renderer.h"

namespace vekt::preview {

struct ServerOptions {
    std::string address = "127.0.0.1";
    int port = 8080;  // 0: any free port
};

// SIGINT, SIGTERM, SIGHUP and SIGQUIT held back from every thread started while it lives (the
// OpenCL runtime's too), so that the server alone takes them and stops cleanly, whatever
// handlers libraries put on them (LLVM's takes SIGQUIT for a fault and drops it). One ignored
// when the program started (as under nohup) stays ignored.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

    // Whether one of them arrived within `time`.
    bool waitFor(std::chrono::milliseconds time) const;

private:
    sigset_t signals_;
    sigset_t previous_;
};

// Serves until one of the StopSignals arrives, then stops cleanly. `ready` gets the URL once the
// server listens. Throws std::runtime_error when it cannot listen.
void serve(PreviewRenderer& renderer, const ServerOptions& options, const StopSignals& signals,
           const std::function<void(const std::string& url)>& ready);

}  // namespace vekt::preview
