// Reports the time its scope takes, in nanoseconds, to the host's hooks.
#pragma once

#include <chrono>

#include "host/host_hooks.h"

namespace vekt::host {

class Stopwatch {
public:
    Stopwatch(HostHooks& hooks, HostEvent event)
        : hooks_(hooks), event_(event), start_(std::chrono::steady_clock::now())
    {
    }
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;
    ~Stopwatch()
    {
        hooks_.record(event_, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now() - start_)
                                  .count());
    }

private:
    HostHooks& hooks_;
    HostEvent event_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace vekt::host
