// The OpenCL images an instance renders with, kept from one render to the next: a source frame
// already on the device is not uploaded again, a new frame goes into its clip's image, and the
// output image is reused, each while its size and depth stay the same, so that a steady stream
// of renders allocates nothing.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/image.h"
#include "host/opencl.h"

namespace vekt::host {

class GpuImageStore {
public:
    // A render begins: every image may be reused again.
    void beginRender();

    // The image holding `frame` over `window` at `depth`, uploading it unless the last render
    // of this clip used the same; reused while the window's size and the depth hold. Both
    // throw std::runtime_error naming the window's size and the device's limits when the
    // window is larger than the device's largest image.
    // With `buffers`, a buffer of the window's rows, bottom up and packed, in place of the image.
    cl_mem source(const ComputeContext& compute, const std::string& clip,
                  std::shared_ptr<const Image> frame, PixelDepth depth, const Bounds& window,
                  HostHooks& hooks, bool buffers = false);

    // An output image of the window's size. It holds `initial` when given, transparent black
    // when new or when `clear` says so (cleared where it lies, nothing uploaded), and otherwise
    // what the last render left in it, as a host's reused buffer does.
    cl_mem output(const ComputeContext& compute, PixelDepth depth, const Bounds& window,
                  const std::optional<Image>& initial, bool clear, HostHooks& hooks,
                  bool buffers = false);

private:
    struct SourceImage {
        std::shared_ptr<const Image> frame;
        PixelDepth depth;
        Bounds window;
        cl_context context;
        bool buffer;
        ClMemory memory;
    };
    struct OutputImage {
        PixelDepth depth;
        int width;
        int height;
        cl_context context;
        bool buffer;
        ClMemory memory;
    };

    std::map<std::string, SourceImage> sources_;
    // The clips whose image the render in progress has been handed, and images for a clip's
    // further frames in that render (at other times), which must not overwrite the first while
    // the effect may still read it.
    std::set<std::string> handedOut_;
    std::vector<ClMemory> moreFrames_;
    std::optional<OutputImage> output_;
};

}  // namespace vekt::host
