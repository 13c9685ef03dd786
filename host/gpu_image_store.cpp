/*
 * Keeps OpenCL memory between renders and decides at each request whether to hand it out as it is,
 * refill it or replace it. Sources are cached by clip name, with a separate list for further
 * frames of a clip within one render; there is a single output. beginRender has to come before the
 * requests of each render, since it forgets which clips were served. The returned handles stay
 * owned by the store.
 */
#include "host/gpu_image_store.h"

#include <stdexcept>

#include "host/gpu_image.h"
#include "host/stopwatch.h"

namespace vekt::host {

namespace {

// Said before any image is made, rather than the runtime's bare error code for an image too
// large.
void requireDeviceHolds(const ComputeContext& compute, const Bounds& window)
{
    if (const auto beyond = beyondLargestImage(compute.info(), window.width(), window.height())) {
        throw std::runtime_error("no OpenCL image for a window of " +
                                 std::to_string(window.width()) + " x " +
                                 std::to_string(window.height()) + " pixels: it is " + *beyond);
    }
}

}  // namespace

void GpuImageStore::beginRender()
{
    // Dropping the extra images releases the store's hold on them, so handles from the previous
    // render must not be used after this.
    handedOut_.clear();
    moreFrames_.clear();
}

cl_mem GpuImageStore::source(const ComputeContext& compute, const std::string& clip,
                             std::shared_ptr<const Image> frame, PixelDepth depth,
                             const Bounds& window, HostHooks& hooks, bool buffers)
{
    // The limit concerns images only, so buffers skip the check.
    if (!buffers) requireDeviceHolds(compute, window);
    const auto create = buffers ? createGpuBuffer : createGpuImage;
    const auto found = sources_.find(clip);
    // Memory belongs to the context it was created in, so a different context rules out reuse even
    // at equal size.
    const bool fits = found != sources_.end() && found->second.depth == depth &&
                      found->second.buffer == buffers &&
                      found->second.window.width() == window.width() &&
                      found->second.window.height() == window.height() &&
                      found->second.context == compute.context();
    // Frames are compared by pointer. The cache shares ownership of its frame, so that address
    // cannot pass to a new frame while the entry exists.
    if (fits && found->second.frame == frame && found->second.window == window) {
        handedOut_.insert(clip);
        return found->second.memory.get();
    }
    const Stopwatch stopwatch(hooks, HostEvent::UploadNanoseconds);
    // Insertion fails if the clip was already served in this render. When an effect asks for frame
    // 10 and then 11, 10 stays in the cached image and 11 gets one of its own, which is not cached
    // for the next render.
    if (!handedOut_.insert(clip).second) {
        moreFrames_.push_back(create(compute, depth, window.width(), window.height()));
        uploadGpuImage(compute, moreFrames_.back().get(), *frame, window, depth);
        return moreFrames_.back().get();
    }
    // A new frame of the same size and depth goes into the image the last one used.
    ClMemory memory = fits ? std::move(found->second.memory)
                           : create(compute, depth, window.width(), window.height());
    uploadGpuImage(compute, memory.get(), *frame, window, depth);
    // Taken before the owner is moved into the map; the move leaves the handle itself unchanged.
    const cl_mem image = memory.get();
    sources_.insert_or_assign(clip, SourceImage{std::move(frame), depth, window, compute.context(),
                                                buffers, std::move(memory)});
    return image;
}

cl_mem GpuImageStore::output(const ComputeContext& compute, PixelDepth depth, const Bounds& window,
                             const std::optional<Image>& initial, bool clear, HostHooks& hooks,
                             bool buffers)
{
    if (!buffers) requireDeviceHolds(compute, window);
    const auto create = buffers ? createGpuBuffer : createGpuImage;
    // Only the window's size matters, not its position, because pixel (0, 0) is the window's
    // corner wherever it lies.
    const bool fits = output_ && output_->depth == depth && output_->buffer == buffers &&
                      output_->width == window.width() && output_->height == window.height() &&
                      output_->context == compute.context();
    if (!fits) {
        output_ =
            OutputImage{depth,           window.width(),
                        window.height(), compute.context(),
                        buffers,         create(compute, depth, window.width(), window.height())};
    }
    // Initial pixels take precedence over clearing. New memory is cleared even when not asked for,
    // as its contents would be undefined; reused memory without either request keeps the last
    // render's pixels.
    if (initial) {
        const Stopwatch stopwatch(hooks, HostEvent::UploadNanoseconds);
        uploadGpuImage(compute, output_->memory.get(), *initial, window, depth);
    } else if (clear || !fits) {
        const Stopwatch stopwatch(hooks, HostEvent::UploadNanoseconds);
        clearGpuImage(compute, output_->memory.get());
    }
    return output_->memory.get();
}

}  // namespace vekt::host
