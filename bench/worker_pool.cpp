/*
 * Splits a range among sleeping worker threads and the calling one. A call publishes the work
 * under the mutex and raises round_, which wakes the workers; the caller runs slice 0 itself, then
 * sleeps until pending_ falls to zero. Calls must not overlap, since they would overwrite the same
 * fields.
 */
#include "bench/worker_pool.h"

#include <algorithm>

#include "front/worker_threads.h"

namespace vekt::bench {

WorkerPool::WorkerPool()
{
    // The cores this process may run on, not the machine's.
    const std::size_t cores = static_cast<std::size_t>(front::usableCores());
    for (std::size_t index = 1; index < cores; ++index) {
        workers_.emplace_back([this, index] { serve(index); });
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined here because the condition variables are declared after workers_ and would otherwise
    // be destroyed while threads still wait on them.
    workers_.clear();
}

void WorkerPool::runSlice(std::size_t index)
{
    // Ten items on four threads give [0, 2), [2, 5), [5, 7) and [7, 10).
    const std::size_t first = count_ * index / threads();
    const std::size_t last = count_ * (index + 1) / threads();
    if (first < last) (*work_)(first, last);
}

void WorkerPool::serve(std::size_t index)
{
    unsigned long long seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
        }
        runSlice(index);
        std::lock_guard lock(mutex_);
        if (--pending_ == 0) done_.notify_one();
    }
}

void WorkerPool::forEachSlice(std::size_t count,
                              const std::function<void(std::size_t, std::size_t)>& work)
{
    {
        std::lock_guard lock(mutex_);
        work_ = &work;
        count_ = count;
        pending_ = workers_.size();
        ++round_;
    }
    wake_.notify_all();
    runSlice(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
}

WorkerPool& workerPool()
{
    static WorkerPool pool;
    return pool;
}

}  // namespace vekt::bench
