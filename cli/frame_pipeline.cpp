/*
 * Renders frames in order on the calling thread while worker threads write the finished ones.
 * Reads are requested a few frames ahead, and pending writes wait in a queue whose results are
 * reported in frame order. The first failure noticed stops new frames, but queued writes are still
 * waited for before it is rethrown.
 */
#include "cli/frame_pipeline.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <memory>

namespace vekt::cli {

namespace {

struct PendingWrite {
    int frame;
    std::future<WrittenImage> done;
};

bool isReady(const std::future<WrittenImage>& done)
{
    return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

void runFramePipeline(const FrameRange& frames, int threads, const FrameSteps& steps)
{
    // As many frames read ahead, and as many waiting to be written, as there are workers to
    // keep busy: enough to overlap, and the most memory holds at once.
    const int inFlight = std::max(threads, 1);
    std::deque<PendingWrite> writes;
    std::exception_ptr failure;
    WorkerThreads workers(inFlight);

    const auto collect = [&](bool all) {
        // Only the oldest write is looked at, which keeps reports in order. Unless all are wanted,
        // this blocks only when more than inFlight writes are queued.
        while (!writes.empty() && (all || writes.size() > static_cast<std::size_t>(inFlight) ||
                                   isReady(writes.front().done))) {
            try {
                const WrittenImage written = writes.front().done.get();
                if (!failure) steps.written(writes.front().frame, written);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
            writes.pop_front();
        }
    };

    int nextToRead = frames.first;
    for (int frame = frames.first; frame <= frames.last && !failure; ++frame) {
        // The counter carries over between frames, so each is requested once: with two threads and
        // frames 1-10, the first pass requests 1 to 3 and the next only 4.
        for (; nextToRead <= frames.last && nextToRead <= frame + inFlight; ++nextToRead) {
            steps.readAhead(nextToRead, workers);
        }
        try {
            // Shared with the write task, which can outlast this pass of the loop.
            auto image = std::make_shared<const host::Image>(steps.render(frame));
            writes.push_back({frame, workers.run([&steps, frame, image] {
                                  return steps.write(frame, *image);
                              })});
        } catch (...) {
            failure = std::current_exception();
        }
        collect(false);
    }
    collect(true);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vekt::cli
