/*
 * Worker threads take jobs from one queue, first in first out, with the mutex guarding both the
 * queue and the stop flag. Destruction sets the flag, wakes all threads and joins them by clearing
 * the vector.
 */
#include "front/worker_threads.h"

#include <sched.h>

#include <algorithm>

namespace vekt::front {

WorkerThreads::WorkerThreads(int count)
{
    for (int i = 0; i < std::max(count, 1); ++i) threads_.emplace_back([this] { work(); });
}

WorkerThreads::~WorkerThreads()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();
}

void WorkerThreads::enqueue(std::function<void()> job)
{
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerThreads::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // An empty queue here means stopping, so jobs still queued at destruction are run
            // first.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the mutex released, so other workers can take jobs meanwhile.
        job();
    }
}

int usableCores()
{
    cpu_set_t usable;
    if (sched_getaffinity(0, sizeof usable, &usable) == 0) return std::max(CPU_COUNT(&usable), 1);
    // The count may be 0 when it cannot be determined, hence the floor of one.
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

}  // namespace vekt::front
