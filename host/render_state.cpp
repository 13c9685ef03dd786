/*
 * Carries one render from its request to its output: it hands the effect images of its clips, as
 * host memory, OpenCL images or OpenCL buffers, and collects what was drawn. Constructing an
 * ActiveRender makes it the thread's current render; fetch then prepares and registers images,
 * release drops them, takeOutput delivers the result, and the destructor checks the fences and
 * forgets images still held. The output is made on first use and shared by later fetches and
 * takeOutput. A global registry, guarded by a mutex, maps each image handle back to its render.
 */
#include "host/render_state.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>

#include "host/gpu_image.h"
#include "host/host.h"
#include "host/plugin.h"
#include "host/schemas.h"
#include "host/stopwatch.h"
#include "host/trace.h"
#include "host/window_limits.h"
#include "openfx/image_effect.h"
#include "openfx/opencl.h"

namespace vekt::host {

namespace {

// One per thread, so that renders on different threads do not see each other; nested renders on
// one thread are chained through previous_.
thread_local ActiveRender* currentRender = nullptr;

constexpr long long kLargestWindow = kLargestWindowPixels;

bool drawable(const Bounds& window)
{
    // Widened before subtracting, because the difference of two int coordinates may not fit an
    // int. An empty window, with a side of 0, is drawable; an inverted one, with a negative side,
    // is not.
    const long long width = static_cast<long long>(window.x2) - window.x1;
    const long long height = static_cast<long long>(window.y2) - window.y1;
    // Each side on its own first, so that their product cannot overflow.
    return width >= 0 && height >= 0 && width <= kLargestWindow && height <= kLargestWindow &&
           width * height <= kLargestWindow;
}

// OpenCL's ways of saying that the device has no room for an image: the host then has no
// memory for it, which another machine may have.
bool outOfDeviceMemory(cl_int code)
{
    return code == CL_MEM_OBJECT_ALLOCATION_FAILURE || code == CL_OUT_OF_RESOURCES ||
           code == CL_OUT_OF_HOST_MEMORY;
}

// Which render each image handed out belongs to, so that a release finds its render from the
// image handle alone.
std::mutex registryMutex;
// The pointers do not own their renders; a render removes its entries in its destructor, so that
// none is left pointing at a dead one.
std::map<OfxPropertySetHandle, ActiveRender*> registry;

}  // namespace

ActiveRender::ActiveRender(Instance& instance, const RenderRequest& request, bool openCL,
                           ComputeContext* compute)
    : instance_(instance), host_(instance.object().host()), window_(request.window),
      drawable_(drawable(request.window)), requestedOutput_(request.initialOutput),
      clearOutput_(request.clearOutput), readOutput_(request.readOutput),
      spareOutput_(request.spareOutput), openCL_(openCL), requestedForm_(request.openCLForm),
      compute_(compute), previous_(currentRender)
{
    // Renders on one thread must end in the reverse order of their start, and on the thread they
    // started on, because the destructor puts previous_ back as the current one.
    currentRender = this;
    // Settled once for the whole render, so that the output and each input reach the kernels in
    // the same form.
    buffers_ = openCL_ && handsBuffers();
    instance_.gpuImages().beginRender();
}

bool ActiveRender::handsBuffers() const
{
    const Plugin& plugin = instance_.plugin();
    const bool images = plugin.rendersWithOpenCLImages();
    const bool buffers = plugin.rendersWithOpenCLBuffers();
    // An effect with just one of the two forms gets that form, whatever was asked for; with
    // neither, the answer is false.
    if (!images || !buffers) return buffers;
    // The request's form wins over the host's option. If both say Preferred, buffers are used
    // unless a clip in the loop below rules them out.
    const OpenCLForm asked =
        requestedForm_ != OpenCLForm::Preferred ? requestedForm_ : host_.options().openCLForm;
    if (asked == OpenCLForm::Images) return false;
    // The kernels' buffer form takes one depth; clips of several depths, and the images of
    // other sizes that tests ask for, go as images.
    std::optional<PixelDepth> depth;
    for (const auto& clip : instance_.object().clips()) {
        if (faultyExtent(*clip)) return false;
        // The output counts as well: a byte source with a float output, for example, makes the
        // whole render use images.
        if (depth && *depth != clip->depth()) return false;
        depth = clip->depth();
    }
    return true;
}

ActiveRender::~ActiveRender()
{
    currentRender = previous_;
    if (!fenced_.empty()) {
        // Kernels may still be writing; the surroundings of a fenced image can be judged only once
        // the queue has finished.
        clFinish(compute_->queue());
        for (const FencedImage& fenced : fenced_) {
            if (!fenced.image->untouchedOutside(fenced.writable.width, fenced.writable.height)) {
                host_.hooks().record(HostEvent::FenceBroken, 1);
            }
        }
    }
    std::lock_guard lock(registryMutex);
    // What is left in held_ was fetched and not released. The handles leave the registry here,
    // before the members, and with them the property sets the handles stand for, are destroyed.
    for (const auto& entry : held_) registry.erase(entry.first);
    host_.hooks().record(HostEvent::ImagesLeftHeld, static_cast<long long>(held_.size()));
}

ActiveRender* ActiveRender::current()
{
    return currentRender;
}

ActiveRender* ActiveRender::owning(OfxPropertySetHandle image)
{
    std::lock_guard lock(registryMutex);
    const auto found = registry.find(image);
    // Null when the handle belongs to no image held by a living render.
    return found == registry.end() ? nullptr : found->second;
}

Image ActiveRender::initialOutput() const
{
    const Clip& output = *instance_.object().findClip(kOfxImageEffectOutputClipName);
    const int components = output.alphaOnly() ? 1 : 4;
    if (!drawable_) {
        // A window that cannot be drawn gives an empty image at its lower corner, so that no
        // memory is asked for on its account: x1 = 10, y1 = 20 gives the bounds 10, 20, 10, 20.
        return Image(output.depth(), {window_.x1, window_.y1, window_.x1, window_.y1}, components);
    }
    if (!requestedOutput_) return Image(output.depth(), window_, components);
    // Cropped first, so that only the window's pixels are converted to the clip's depth.
    return convert(crop(*requestedOutput_, window_), output.depth());
}

cl_mem ActiveRender::gpuOutput()
{
    // Made at the first call and kept, so that repeated fetches of the output and the final
    // download all use the same memory.
    if (outputMemory_ == nullptr) {
        const Clip& output = *instance_.object().findClip(kOfxImageEffectOutputClipName);
        // The output's initial pixels are made only for a fenced image: the store's own image
        // takes them from the request without a copy of the window.
        const std::optional<ImageExtent> extent = faultyExtent(output);
        outputMemory_ = extent ? fencedImage(output, *extent, initialOutput())
                               : instance_.gpuImages().output(*compute_, output.depth(), window_,
                                                              requestedOutput_, clearOutput_,
                                                              host_.hooks(), buffers_);
    }
    return outputMemory_;
}

std::optional<ImageExtent> ActiveRender::faultyExtent(const Clip& clip) const
{
    return host_.hooks().openCLImageExtent(clip.name());
}

cl_mem ActiveRender::fencedImage(const Clip& clip, const ImageExtent& extent, const Image& frame)
{
    auto image =
        std::make_unique<FencedGpuImage>(*compute_, clip.depth(), extent.width, extent.height);
    uploadGpuImage(*compute_, image->memory(), frame, window_, clip.depth());
    // The upload must be over before the image is sealed, or its writes could still land
    // afterwards.
    clFinish(compute_->queue());
    image->seal();
    ImageExtent writable;
    if (clip.isOutput()) {
        // The effect may write where the window and the image overlap: a window of 100 by 50 on an
        // image of 80 by 60 leaves 80 by 50 writable. The destructor holds it to that.
        writable = {std::min(extent.width, window_.width()),
                    std::min(extent.height, window_.height())};
    }
    // The render owns the image until it ends, so the memory handle returned stays good for later
    // fetches and the download.
    fenced_.push_back({std::move(image), writable});
    return fenced_.back().image->memory();
}

CpuImage& ActiveRender::cpuOutput()
{
    if (!outputPixels_) {
        const bool topDown = host_.options().topDownCpuImages;
        // A GPU effect draws every pixel of the window, so that, as with OpenCL images, the
        // last render's output is reused unless the request says what the output holds first.
        const bool reusable = drawable_ && !requestedOutput_ && !topDown &&
                              instance_.plugin().rendersWithOpenCL();
        if (reusable) {
            const Clip& clip = *instance_.object().findClip(kOfxImageEffectOutputClipName);
            // The buffer comes from the instance, to which takeOutput gives it back when the
            // output is not read. It may still hold an earlier render's pixels.
            outputPixels_.emplace(
                instance_.outputBuffer(clip.depth(), window_, clip.alphaOnly() ? 1 : 4), false);
        } else {
            outputPixels_.emplace(initialOutput(), topDown);
        }
    }
    return *outputPixels_;
}

void ActiveRender::describe(HeldImage& held, const Clip& clip, OfxTime time,
                            const Bounds& bounds) const
{
    PropertySet& p = held.properties;
    p.assign(kOfxImageEffectPropPixelDepth, {std::string(depthName(clip.depth()))});
    p.assign(kOfxImageEffectPropComponents,
             {std::string(clip.alphaOnly() ? kOfxImageComponentAlpha : kOfxImageComponentRGBA)});
    p.assign(kOfxImageEffectPropPreMultiplication,
             {clip.properties().getString(kOfxImageEffectPropPreMultiplication)});
    p.assign(kOfxImagePropPixelAspectRatio, {clip.pixelAspectRatio()});
    p.assign(kOfxImagePropBounds, {bounds.x1, bounds.y1, bounds.x2, bounds.y2});
    p.assign(kOfxImagePropRegionOfDefinition, {bounds.x1, bounds.y1, bounds.x2, bounds.y2});
    p.assign(kOfxImagePropUniqueIdentifier, {clip.name() + "@" + std::to_string(time)});
}

// Builds the image completely before registering it, so that a failure on the way leaves no handle
// behind and the unfinished image is freed on return. Exceptions end here as a status and a
// message, and do not pass into the plug-in that called.
OfxStatus ActiveRender::fetch(Clip& clip, OfxTime time, OfxPropertySetHandle* image)
{
    HostHooks& hooks = host_.hooks();
    if (hooks.failsImageFetch(clip.name(), time)) return kOfxStatFailed;
    if (!drawable_) {
        addMessage({"OfxMessageError", "clipGetImage", "no images for a window of that size"});
        return kOfxStatFailed;
    }
    try {
        auto held =
            std::make_unique<HeldImage>(HeldImage{clip.name(), imageProperties(), std::nullopt});
        std::shared_ptr<const Image> frame;
        if (!clip.isOutput()) {
            frame = clip.source() != nullptr ? clip.source()->frameAt(time) : nullptr;
            // An input that is not connected, or has no frame at this time, fails without a
            // message; from here on an input's frame is not null.
            if (frame == nullptr) return kOfxStatFailed;
        }
        const OfxStatus prepared = openCL_ ? prepareOpenCLImage(*held, clip, time, frame)
                                           : prepareMemoryImage(*held, clip, time, frame);
        if (prepared != kOfxStatOK) return prepared;
        // Runs after the properties are filled in, so that a test's changes are not overwritten.
        hooks.alterImage(clip.name(), held->properties);
        *image = handleOf(held->properties);
        std::lock_guard lock(registryMutex);
        registry[*image] = this;
        // Moving the pointer leaves the HeldImage where it is, so the handle taken from its
        // property set stays valid.
        held_.emplace(*image, std::move(held));
    } catch (const OpenCLError& error) {
        // Only a lack of device memory is reported as kOfxStatErrMemory; any other OpenCL error is
        // a plain failure. The message below names the device, hence the null test.
        if (!outOfDeviceMemory(error.code()) || compute_ == nullptr) {
            addMessage({"OfxMessageError", "clipGetImage", error.what()});
            return kOfxStatFailed;
        }
        addMessage({"OfxMessageError", "clipGetImage",
                    "no image of the " + clip.name() + " clip: the OpenCL device " +
                        compute_->deviceName() + " is out of memory: " + error.what()});
        return kOfxStatErrMemory;
    } catch (const std::exception& error) {
        addMessage({"OfxMessageError", "clipGetImage", error.what()});
        return kOfxStatFailed;
    }
    hooks.record(HostEvent::ImageFetched, 1);
    return kOfxStatOK;
}

OfxStatus ActiveRender::prepareOpenCLImage(HeldImage& held, Clip& clip, OfxTime time,
                                           const std::shared_ptr<const Image>& frame)
{
    if (compute_ == nullptr) return kOfxStatFailed;
    HostHooks& hooks = host_.hooks();
    cl_mem memory = nullptr;
    if (clip.isOutput()) {
        memory = gpuOutput();
    } else {
        const std::optional<ImageExtent> extent = faultyExtent(clip);
        memory = extent ? fencedImage(clip, *extent, *frame)
                        : instance_.gpuImages().source(*compute_, clip.name(), frame, clip.depth(),
                                                       window_, hooks, buffers_);
    }
    // OpenCL images are described by the render window, not by the bounds of the input's frame.
    describe(held, clip, time, window_);
    // The memory is made all the same and only its handle is withheld, so the effect gets a fully
    // described image with a null pointer.
    if (hooks.withholdsOpenCLImage(clip.name())) memory = nullptr;
    if (!buffers_) {
        held.properties.assign(kOfxImageEffectPropOpenCLImage, {static_cast<void*>(memory)});
        return kOfxStatOK;
    }
    // A buffer holds the window's rows bottom up, each as long as an RGBA row (an alpha-only
    // clip's pixels fill the start of it).
    const long long rowBytes = static_cast<long long>(window_.width()) * 4 *
                               static_cast<long long>(bytesPerComponent(clip.depth()));
    // A row of 1920 pixels with 4-byte components takes 1920 * 4 * 4 = 30720 bytes. The product is
    // worked out as long long so that a row too long for an int is caught here; fetch turns the
    // exception into a message and kOfxStatFailed.
    if (rowBytes > std::numeric_limits<int>::max()) {
        throw std::runtime_error("no OpenCL buffer for rows of " + std::to_string(rowBytes) +
                                 " bytes: row bytes are an int");
    }
    held.properties.assign(kOfxImagePropData, {static_cast<void*>(memory)});
    held.properties.assign(kOfxImagePropRowBytes, {static_cast<int>(rowBytes)});
    return kOfxStatOK;
}

OfxStatus ActiveRender::prepareMemoryImage(HeldImage& held, Clip& clip, OfxTime time,
                                           const std::shared_ptr<const Image>& frame)
{
    CpuImage* pixels = nullptr;
    if (clip.isOutput()) {
        pixels = &cpuOutput();
    } else {
        // The conversion below is given a depth and no component count, so a frame whose
        // components do not match the clip's is refused.
        if (clip.alphaOnly() != (frame->components() == 1)) return kOfxStatErrImageFormat;
        const bool topDown = host_.options().topDownCpuImages;
        // A frame already at the clip's depth is handed over as it is, as hosts that keep
        // their frames in memory do.
        if (frame->depth() == clip.depth() && !topDown) {
            held.pixels.emplace(frame);
        } else {
            held.pixels.emplace(convert(*frame, clip.depth()), topDown);
        }
        pixels = &*held.pixels;
    }
    // Unlike an OpenCL image, an input in memory keeps its frame's own bounds, which may differ
    // from the window.
    describe(held, clip, time, pixels->bounds());
    held.properties.assign(kOfxImagePropData, {pixels->data()});
    held.properties.assign(kOfxImagePropRowBytes, {pixels->rowBytes()});
    return kOfxStatOK;
}

void ActiveRender::addMessage(HostMessage message)
{
    // Copied here and moved on the next line; the other order would store an emptied message.
    messages_.push_back(message);
    host_.addMessage(std::move(message));
}

OfxStatus ActiveRender::release(OfxPropertySetHandle image)
{
    if (const auto found = held_.find(image); found != held_.end()) {
        // Traced before the erasure, as the clip's name lives in the held image.
        traceCall("clipReleaseImage", found->second->clip);
    }
    {
        std::lock_guard lock(registryMutex);
        // Leaves the registry before the image is destroyed, so that owning cannot find a handle
        // whose property set is gone.
        registry.erase(image);
    }
    held_.erase(image);
    host_.hooks().record(HostEvent::ImageReleased, 1);
    return kOfxStatOK;
}

// Returns an empty image if the output is not to be read, the downloaded pixels if the output is
// in device memory, and otherwise what was drawn in host memory. It moves the pixels out where it
// can, so it is meant to be called once, after the effect has finished drawing.
Image ActiveRender::takeOutput()
{
    if (!readOutput_) {
        // Even with nothing to read, the queued kernels must end before the render does.
        if (openCL_ && compute_ != nullptr) clFinish(compute_->queue());
        if (outputPixels_) {
            if (std::optional<Image> buffer = outputPixels_->release()) {
                instance_.keepOutputBuffer(std::move(*buffer));
            }
        }
        return Image();
    }
    if (outputMemory_ != nullptr) {
        // The image is read back whole, so whatever the host image held first is overwritten;
        // the kernels' time, the queue finishing, is not the download's.
        check(clFinish(compute_->queue()), "clFinish");
        const Stopwatch stopwatch(host_.hooks(), HostEvent::DownloadNanoseconds);
        const Clip& clip = *instance_.object().findClip(kOfxImageEffectOutputClipName);
        const int components = clip.alphaOnly() ? 1 : 4;
        // The spare is used only if depth, bounds and component count all match; it is then moved
        // from, which leaves the requester's image without its pixels.
        const bool spareFits = spareOutput_ != nullptr && spareOutput_->depth() == clip.depth() &&
                               spareOutput_->bounds() == window_ &&
                               spareOutput_->components() == components;
        Image output = spareFits ? std::move(*spareOutput_)
                                 : Image(clip.depth(), window_, components);
        downloadGpuImage(*compute_, outputMemory_, output);
        return output;
    }
    if (outputPixels_) {
        // If the buffer can be given up, it becomes the result without a copy; otherwise its
        // pixels are copied into a fresh output below.
        if (std::optional<Image> drawn = outputPixels_->release()) return std::move(*drawn);
    }
    // If the effect did not fetch its output at all, this is the result: the requested initial
    // pixels, or a new image when none were given.
    Image output = initialOutput();
    if (outputPixels_) {
        outputPixels_->copyTo(output);
    } else if (openCL_ && compute_ != nullptr) {
        // The effect may have enqueued work that writes nothing the host reads; let it finish.
        clFinish(compute_->queue());
    }
    return output;
}

}  // namespace vekt::host
