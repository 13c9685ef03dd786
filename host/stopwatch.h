// Adds the time its scope takes to a counter of nanoseconds.
#pragma once

#include <atomic>
#include <chrono>

namespace vekt::host {

class Stopwatch {
public:
    explicit Stopwatch(std::atomic<long long>& total)
        : total_(total), start_(std::chrono::steady_clock::now())
    {
    }
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;
    ~Stopwatch()
    {
        total_ += std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - start_)
                      .count();
    }

private:
    std::atomic<long long>& total_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace vekt::host
