// Frames rendered in order on this thread while worker threads read the inputs of the frames
// ahead and encode and write the frames behind: a render moves at the speed of its codecs.
// Frames in flight are bounded, so memory stays flat however long the sequence.
#pragma once

#include <cstddef>
#include <functional>

#include "front/frame_range.h"
#include "front/worker_threads.h"
#include "host/image.h"
#include "image_files/image_files.h"

namespace vekt::front {

struct FrameSteps {
    // On this thread, some frames before the frame's render: start reading what it needs.
    std::function<void(int frame, WorkerThreads& workers)> readAhead;
    // On this thread, in frame order; `spare` is the image of a frame already written (empty
    // when there is none), whose memory the render may reuse.
    std::function<host::Image(int frame, host::Image spare)> render;
    // On a worker: the file written whole, or a throw.
    std::function<image_files::WrittenImage(int frame, const host::Image& image)> write;
    // On this thread, once the frame's file is in place.
    std::function<void(int frame, const image_files::WrittenImage& written)> written;
    // On this thread, once the last frame is rendered (or a render failed), while the writes go
    // on: what only the renders needed may be let go of. Optional.
    std::function<void()> lastRendered;
    // The bytes of one frame's image, by which the frames read ahead are budgeted (0: unknown).
    std::size_t frameBytes = 0;
};

// Runs every frame of `frames` through the steps with `threads` workers, of which each may read
// or write one frame at a time; up to framesInFlightFor(threads, steps.frameBytes) frames wait
// to be written (their codecs then share the workers' cores) and up to
// readAheadFor(threads, steps.frameBytes) are read ahead. The first error, from a render or a
// write, stops new frames from starting; the frames already rendered are written, then the error is
// thrown again.
void runFramePipeline(const FrameRange& frames, int threads, const FrameSteps& steps);

// How many frames beyond the one rendering are read ahead: one or two, as many as
// kReadAheadBytes holds of frames of `frameBytes` (when known, above 0).
int readAheadFor(int threads, std::size_t frameBytes = 0);

// Sets the process's heap up for frames: call before the threads that render, read and write
// them start (a session that renders does, before OpenCL starts its own), or the threads that
// started before keep heaps of their own. Called again by every pipeline; it acts once.
void keepFrameBuffersInOneHeap();

// How many rendered frames may wait to be written or be being written: one a worker, as many as
// kInFlightBytes holds of frames of `frameBytes` (when known, above 0), and one at least.
int framesInFlightFor(int threads, std::size_t frameBytes = 0);

// What the frames waiting to be written may hold: four frames of 1920 x 1080 8-bit RGBA, two at
// half, one at float or at 3840 x 2160. The workers' cores then go to the codecs of those
// frames (OpenEXR's pool of threads), so that fewer frames in flight cost next to no
// throughput: 60 half EXR frames on seven cores took 1.03x the time with two in flight as with
// seven, and 50 MB less.
inline constexpr std::size_t kInFlightBytes = 34u << 20;

// What the frames read ahead may hold: a frame of 1920 x 1080 8-bit RGBA is read one ahead, a
// smaller one two. Reading one ahead keeps the render fed at 1080p (no loss of throughput
// measured) and holds one frame less.
inline constexpr std::size_t kReadAheadBytes = 12u << 20;

}  // namespace vekt::front
