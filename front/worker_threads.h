// A fixed set of threads taking jobs in the order given: the frame pipeline's decoders and
// encoders.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace vekt::front {

class WorkerThreads {
public:
    explicit WorkerThreads(int count);
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    // Runs every job given, then joins the threads.
    ~WorkerThreads();

    int count() const { return static_cast<int>(threads_.size()); }

    // The job's result, or what it threw, arrives through the future.
    template <typename Job>
    auto run(Job job) -> std::future<decltype(job())>
    {
        auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
        auto result = task->get_future();
        enqueue([task] { (*task)(); });
        return result;
    }

private:
    void enqueue(std::function<void()> job);
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;
};

// The processors this process may run on: the default number of workers.
int usableCores();

}  // namespace vekt::front
