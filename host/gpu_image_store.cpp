#include "gpu_image_store.h"

#include "gpu_image.h"
#include "stopwatch.h"

namespace vekt::host {

cl_mem GpuImageStore::source(const ComputeContext& compute, const std::string& clip,
                             std::shared_ptr<const Image> frame, PixelDepth depth,
                             const Bounds& window, HostCounters& counters)
{
    const auto found = sources_.find(clip);
    if (found != sources_.end()) {
        const SourceImage& kept = found->second;
        if (kept.frame == frame && kept.depth == depth && kept.window == window &&
            kept.context == compute.context()) {
            return kept.memory.get();
        }
    }
    const Stopwatch stopwatch(counters.uploadNanoseconds);
    ClMemory memory = createGpuImage(compute, depth, window.width(), window.height());
    if (frame->depth() == depth && frame->bounds() == window) {
        uploadGpuImage(compute, memory.get(), *frame);
    } else {
        uploadGpuImage(compute, memory.get(), convert(crop(*frame, window), depth));
    }
    const cl_mem image = memory.get();
    sources_.insert_or_assign(clip, SourceImage{std::move(frame), depth, window, compute.context(),
                                                std::move(memory)});
    return image;
}

cl_mem GpuImageStore::output(const ComputeContext& compute, PixelDepth depth, const Bounds& window,
                             const std::optional<Image>& initial, HostCounters& counters)
{
    const bool fits = output_ && output_->depth == depth && output_->width == window.width() &&
                      output_->height == window.height() && output_->context == compute.context();
    if (!fits) {
        output_ = OutputImage{depth, window.width(), window.height(), compute.context(),
                              createGpuImage(compute, depth, window.width(), window.height())};
    }
    if (initial) {
        const Stopwatch stopwatch(counters.uploadNanoseconds);
        uploadGpuImage(compute, output_->memory.get(), convert(crop(*initial, window), depth));
    } else if (!fits) {
        const Stopwatch stopwatch(counters.uploadNanoseconds);
        uploadGpuImage(compute, output_->memory.get(), Image(depth, window));
    }
    return output_->memory.get();
}

}  // namespace vekt::host
