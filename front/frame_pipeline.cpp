#include "front/frame_pipeline.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>

#include "front/spare_images.h"

namespace vekt::front {

namespace {

struct PendingWrite {
    int frame;
    std::future<image_files::WrittenImage> done;
};

bool isReady(const std::future<image_files::WrittenImage>& done)
{
    return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

int readAheadFor(int threads, std::size_t frameBytes)
{
    const std::size_t fit = frameBytes > 0 ? kReadAheadBytes / frameBytes : 2;
    return std::clamp(std::min(threads / 2, static_cast<int>(std::min<std::size_t>(fit, 2))), 1, 2);
}

// Frames up to 32 MiB (a 3840 x 2160 byte frame nearly) freed by the writers stay in the heap
// for the next frame, instead of being unmapped and faulted in afresh every frame. In one heap:
// an arena a thread would keep the buffers each thread freed, 20 to 45 MB more at 1080p on
// seven workers, for no throughput measured (frames make few, large allocations).
void keepFrameBuffersInOneHeap()
{
    static std::once_flag set;
    std::call_once(set, [] {
        mallopt(M_ARENA_MAX, 1);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    });
}

int framesInFlightFor(int threads, std::size_t frameBytes)
{
    const std::size_t fit = frameBytes > 0 ? kInFlightBytes / frameBytes : std::size_t(threads);
    return static_cast<int>(std::clamp<std::size_t>(fit, 1, std::size_t(std::max(threads, 1))));
}

void runFramePipeline(const FrameRange& frames, int threads, const FrameSteps& steps)
{
    // As many frames waiting to be written as kInFlightBytes holds, up to one a worker; reading,
    // a few times faster than writing, needs fewer frames ahead. Together they bound the memory.
    const int workerCount = std::max(threads, 1);
    const int inFlight = framesInFlightFor(workerCount, steps.frameBytes);
    const int readAhead = readAheadFor(threads, steps.frameBytes);
    keepFrameBuffersInOneHeap();
    // Fewer frames than workers leave cores spare, which each frame's codecs may use.
    const int filesAtOnce = static_cast<int>(std::clamp<long long>(frames.count(), 1, inFlight));
    image_files::useCoresForFiles(workerCount, filesAtOnce);
    std::deque<PendingWrite> writes;
    std::exception_ptr failure;
    // One render takes one a frame: a couple cover writers that finish together.
    SpareImages spares(2);
    WorkerThreads workers(workerCount);

    const auto collect = [&](bool all) {
        while (!writes.empty() && (all || writes.size() > static_cast<std::size_t>(inFlight) ||
                                   isReady(writes.front().done))) {
            try {
                // A frame whose file is in place is told of, even after a later frame failed.
                const image_files::WrittenImage written = writes.front().done.get();
                steps.written(writes.front().frame, written);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
            writes.pop_front();
        }
    };

    int nextToRead = frames.first;
    for (int frame = frames.first; frame <= frames.last && !failure; ++frame) {
        for (; nextToRead <= frames.last && nextToRead <= frame + readAhead; ++nextToRead) {
            steps.readAhead(nextToRead, workers);
        }
        try {
            auto image = std::make_shared<host::Image>(steps.render(frame, spares.take()));
            writes.push_back({frame, workers.run([&steps, &spares, frame, image] {
                                  const image_files::WrittenImage written =
                                      steps.write(frame, *image);
                                  spares.give(std::move(*image));
                                  return written;
                              })});
        } catch (...) {
            failure = std::current_exception();
        }
        collect(false);
    }
    if (steps.lastRendered) steps.lastRendered();
    collect(true);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vekt::front
