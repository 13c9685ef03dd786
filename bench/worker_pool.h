// Threads that split a range among themselves, for the plain C++ references and the memory
// copy. Idle workers sleep, so they take no time from the OpenCL runtime's own threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vekt::bench {

class WorkerPool {
public:
    // One thread per core, the calling thread among them.
    WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    std::size_t threads() const { return workers_.size() + 1; }

    // Calls work(first, last) on consecutive slices of [0, count), one slice per thread, and
    // returns when every slice is done.
    void forEachSlice(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work);

private:
    void serve(std::size_t index);
    void runSlice(std::size_t index);

    std::vector<std::jthread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t, std::size_t)>* work_ = nullptr;
    std::size_t count_ = 0;
    unsigned long long round_ = 0;
    std::size_t pending_ = 0;
    bool stopping_ = false;
};

// The pool every reference shares.
WorkerPool& workerPool();

}  // namespace vekt::bench
