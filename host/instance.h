// An instance of an effect in one context: its clips, parameters and renders.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/effect_object.h"
#include "host/gpu_image_store.h"
#include "host/host.h"
#include "host/image.h"
#include "host/regions.h"
#include "openfx/core.h"

namespace vekt::host {

class ComputeContext;
class Plugin;

struct RenderRequest {
    OfxTime time = 0.0;
    Bounds window;
    // Render with OpenCL if the effect can; otherwise the effect gets images in host memory.
    bool openCL = true;
    // The OpenCL form to hand a plug-in that declares both; Preferred leaves it to the host's
    // options.
    OpenCLForm openCLForm = OpenCLForm::Preferred;
    // The context and queue to render on; the host's own when null.
    ComputeContext* compute = nullptr;
    // What the output holds before the effect draws. Without it an OpenCL output image reused
    // from the last render keeps what that render left; a new one is transparent black.
    std::optional<Image> initialOutput;
    // Start the output transparent black, cleared where it lies (on the device for an OpenCL
    // image), rather than uploading an initial output. initialOutput, when given, comes first.
    bool clearOutput = false;
    // Whether to read the output back; without, the outcome's output is empty once the queue
    // has finished.
    bool readOutput = true;
    // An image the caller is done with, which the output is read back into (moved from it) when
    // it has the output's depth, window and components: a stream of renders then allocates and
    // faults in no memory for its outputs. Not owned; null for a new image.
    Image* spareOutput = nullptr;
};

struct RenderOutcome {
    OfxStatus status;
    // The output over the render window, at the output clip's depth.
    Image output;
    // What the effect, and the host on its behalf, said during the render, in order.
    std::vector<HostMessage> messages;
    // The instance's persistent message once the render is over, if it has one.
    std::optional<HostMessage> persistentMessage;
    // The build log, when the host was asked to build a program for the render and could not.
    std::optional<std::string> failedBuildLog;
};

class Instance {
public:
    // Builds the instance from its context's descriptor and sends the create-instance action.
    Instance(Plugin& plugin, std::string context);
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    // Sends the destroy-instance action.
    ~Instance();

    OfxStatus createStatus() const { return createStatus_; }
    Plugin& plugin() const { return plugin_; }
    const std::string& context() const { return context_; }
    OfxImageEffectHandle handle() { return handleOf(*object_); }
    EffectObject& object() { return *object_; }

    Clip& clip(std::string_view name);
    Param& param(std::string_view name);
    void connect(std::string_view clip, std::shared_ptr<FrameSource> source);

    // Every clip at the depth nearest `depth` among those the effect supports; `depth` is the
    // inputs' own depth, which connected inputs report as their unmapped depth.
    void setDepth(PixelDepth depth);
    void setOutputPixelAspectRatio(double ratio);
    // Where the project's frames lie, in canonical coordinates.
    void setProjectWindow(const OfxRectD& window);
    void setAborting(bool aborting) { aborting_ = aborting; }
    bool aborting() const { return aborting_; }

    // The time of the render in progress or last rendered; where the time line stands.
    OfxTime currentTime() const { return currentTime_; }
    void setCurrentTime(OfxTime time) { currentTime_ = time; }
    // The span of the connected inputs' frames.
    OfxRangeD frameRange() const;

    // Sends the clip-preferences action and applies what the host can honour of the answers:
    // components each clip supports and, when both host and effect allow several depths in
    // one render, depths the effect supports. A render does this first whenever the clips have
    // changed since.
    ClipPreferencesAnswer applyClipPreferences();
    // The depth the output is rendered at, after the effect's clip preferences: what a render's
    // outcome holds.
    PixelDepth outputDepth();
    RegionAnswer regionOfDefinition(OfxTime time);
    RegionsOfInterestAnswer regionsOfInterest(OfxTime time, const OfxRectD& outputRegion);
    TimeDomainAnswer timeDomain();
    // The frames of each input the render at `time` reads, as the effect answers.
    FramesNeededAnswer framesNeeded(OfxTime time);

    RenderOutcome render(const RenderRequest& request);
    GpuImageStore& gpuImages() { return gpuImages_; }

    // An output image of that shape for a render in host memory: the one the last render
    // left when it has the shape (holding what that render drew), else a new transparent one.
    Image outputBuffer(PixelDepth depth, const Bounds& bounds, int components);
    void keepOutputBuffer(Image image);

    // The message the effect keeps shown on the instance until it clears it.
    void setPersistentMessage(HostMessage message);
    void clearPersistentMessage();
    std::optional<HostMessage> persistentMessage() const;

private:
    RenderOutcome renderWhole(const RenderRequest& request);
    // The window in tiles, each rendered as a window of its own, put together in one outcome.
    RenderOutcome renderTiled(const RenderRequest& request, const ImageExtent& tile);
    // The unmapped depth and components of every clip: the inputs' own for connected inputs,
    // none for unconnected ones, the rendered ones for the output.
    void describeUnmapped();

    Plugin& plugin_;
    std::string context_;
    std::unique_ptr<EffectObject> object_;
    OfxStatus createStatus_;
    std::atomic<bool> aborting_{false};
    OfxTime currentTime_ = 0.0;
    bool preferencesStale_ = true;
    PixelDepth inputDepth_ = PixelDepth::Float;
    // Set while the effect answers its region of definition, which it may ask of its output.
    bool definingRegion_ = false;
    GpuImageStore gpuImages_;
    mutable std::mutex messageMutex_;
    std::optional<HostMessage> persistentMessage_;
    std::mutex outputBufferMutex_;
    std::optional<Image> outputBuffer_;
};

}  // namespace vekt::host
