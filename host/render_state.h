// What the host keeps while an effect renders: the images it has handed out and the output
// the effect draws into.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cpu_image.h"
#include "host/effect_object.h"
#include "host/fenced_gpu_image.h"
#include "host/image.h"
#include "host/instance.h"
#include "host/opencl.h"

namespace vekt::host {

class ActiveRender {
public:
    ActiveRender(Instance& instance, const RenderRequest& request, bool openCL,
                 ComputeContext* compute);
    ActiveRender(const ActiveRender&) = delete;
    ActiveRender& operator=(const ActiveRender&) = delete;
    // Takes back images the effect failed to release, and counts them; checks the fences of
    // images made of another size than the window once the queue has finished.
    ~ActiveRender();

    OfxStatus fetch(Clip& clip, OfxTime time, OfxPropertySetHandle* image);
    // The output as the effect left it, once the action has returned.
    Image takeOutput();

    // A message said during the render: kept with the host's messages and the render's.
    void addMessage(HostMessage message);
    std::vector<HostMessage> takeMessages() { return std::move(messages_); }
    void noteFailedBuild(std::string log) { failedBuildLog_ = std::move(log); }
    const std::optional<std::string>& failedBuildLog() const { return failedBuildLog_; }

    Host& host() const { return host_; }
    Instance& instance() const { return instance_; }
    bool openCL() const { return openCL_; }
    // Whether this OpenCL render hands buffers rather than images.
    bool buffers() const { return buffers_; }
    ComputeContext* compute() const { return compute_; }

    // The render an image handed out by the host belongs to, if any.
    static ActiveRender* owning(OfxPropertySetHandle image);
    OfxStatus release(OfxPropertySetHandle image);

    // The render in progress on this thread.
    static ActiveRender* current();

private:
    struct HeldImage {
        std::string clip;
        PropertySet properties;
        std::optional<CpuImage> pixels;
    };

    Image initialOutput() const;
    bool handsBuffers() const;
    cl_mem gpuOutput();
    // The size that a fault asks the clip's OpenCL image to have instead of the window's, if any.
    std::optional<ImageExtent> faultyExtent(const Clip& clip) const;
    // An image of that size holding `frame`, in fenced memory checked at the render's end.
    cl_mem fencedImage(const Clip& clip, const ImageExtent& extent, const Image& frame);
    CpuImage& cpuOutput();
    // The image of `clip` at `time` (`frame`, null for the output) as the effect gets it: on
    // the device as an OpenCL image or buffer, or in memory.
    OfxStatus prepareOpenCLImage(HeldImage& held, Clip& clip, OfxTime time,
                                 const std::shared_ptr<const Image>& frame);
    OfxStatus prepareMemoryImage(HeldImage& held, Clip& clip, OfxTime time,
                                 const std::shared_ptr<const Image>& frame);
    void describe(HeldImage& held, const Clip& clip, OfxTime time, const Bounds& bounds) const;

    Instance& instance_;
    Host& host_;
    Bounds window_;
    // Whether the host can back images of the window: not inverted, not beyond its means.
    bool drawable_;
    std::optional<Image> requestedOutput_;
    bool clearOutput_;
    bool readOutput_;
    Image* spareOutput_;
    bool openCL_;
    OpenCLForm requestedForm_;
    bool buffers_ = false;
    ComputeContext* compute_;
    ActiveRender* previous_;
    std::map<OfxPropertySetHandle, std::unique_ptr<HeldImage>> held_;
    // The instance's output image, once the effect has asked for it.
    cl_mem outputMemory_ = nullptr;
    std::optional<CpuImage> outputPixels_;
    struct FencedImage {
        std::unique_ptr<FencedGpuImage> image;
        // The corner of it the render may write: the part of the window it covers, if output.
        ImageExtent writable;
    };
    std::vector<FencedImage> fenced_;
    std::vector<HostMessage> messages_;
    std::optional<std::string> failedBuildLog_;
};

}  // namespace vekt::host
