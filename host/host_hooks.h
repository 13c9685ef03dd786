// The one seam through which tests and benchmarks reach into our host's services: suites it
// withholds, services made to fail, OpenCL images of another size, and a count of what the
// services did. The default hooks withhold nothing, fail nothing and count nothing, so a host
// given no hooks runs its services straight through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "openfx/core.h"

namespace vekt::host {

class PropertySet;

struct ImageExtent {
    int width = 0;
    int height = 0;
};

// What the services report as they go; the amounts are counts, or nanoseconds for the times.
enum class HostEvent {
    ImageFetched,
    ImageReleased,
    UnknownImageReleased,
    ImagesLeftHeld,
    MemoryAllocated,
    // An image of another size than the window that the render wrote past its end, or wrote
    // outside the part of the window it covers (any write at all for a source).
    FenceBroken,
    // Time spent filling OpenCL images from host memory, and reading outputs back.
    UploadNanoseconds,
    DownloadNanoseconds,
};

class HostHooks {
public:
    HostHooks() = default;
    HostHooks(const HostHooks&) = delete;
    HostHooks& operator=(const HostHooks&) = delete;
    virtual ~HostHooks() = default;

    // Each is asked at the moment the service is used. Hooks may be asked from several render
    // threads at once.
    virtual bool withholdsSuite(std::string_view /*name*/) const { return false; }
    virtual bool failsProgramBuild() { return false; }
    virtual bool failsImageFetch(const std::string& /*clip*/, OfxTime /*time*/) { return false; }
    // The clip's images come without their OpenCL image.
    virtual bool withholdsOpenCLImage(const std::string& /*clip*/) { return false; }
    // The clip's OpenCL image is made of this size instead of the window's, in fenced memory
    // that the end of the render checks (HostEvent::FenceBroken).
    virtual std::optional<ImageExtent> openCLImageExtent(const std::string& /*clip*/)
    {
        return std::nullopt;
    }
    // A hostile host: the clip's image properties, rewritten as the hook likes, just before the
    // effect is handed them.
    virtual void alterImage(const std::string& /*clip*/, PropertySet& /*image*/) {}
    virtual void record(HostEvent /*event*/, long long /*amount*/) {}
};

}  // namespace vekt::host
