/*
 * Renders one window of an effect with OpenCL. `render` reads the window and the OpenCL handles
 * from the host's arguments, then takes one of two routes: the host's own context and images, or
 * the plug-in's device with copies of images in memory. Both end in `runPass`, which fills a
 * shared RenderRecord in a fixed order while a bridge supplies OpenCL images and a pass binds and
 * enqueues. The pass and the bridge are declared after the fetched images, so they are destroyed
 * before those go back to the host. The record's RenderFailure carries the first cause to the
 * final report.
 */
#include "framework/render_pass.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/host_suites.h"
#include "framework/kernel_cache.h"
#include "framework/kernel_source.h"
#include "framework/memory_image.h"
#include "framework/own_device.h"
#include "framework/render_messages.h"
#include "openfx/opencl.h"

namespace vekt {

FetchedImages::~FetchedImages()
{
    for (std::size_t i = 0; i < count_; ++i) gSuites.imageEffect->clipReleaseImage(images_[i]);
}

OfxPropertySetHandle FetchedImages::fetch(OfxImageClipHandle clip, OfxTime time)
{
    OfxPropertySetHandle image = nullptr;
    // Checked before asking the host, since an image that cannot be recorded here would not be
    // released by the destructor.
    if (count_ == images_.size()) return nullptr;
    if (gSuites.imageEffect->clipGetImage(clip, time, nullptr, &image) != kOfxStatOK ||
        image == nullptr) {
        return nullptr;
    }
    images_[count_++] = image;
    return image;
}

OfxStatus RenderFailure::fail(OfxStatus status, std::string cause)
{
    // Status and cause are kept separately, so a cause noted earlier survives while the status is
    // still unset. After note("no suite"), fail(kOfxStatFailed, "not bound") records
    // kOfxStatFailed with "no suite". The caller gets back its own `status`, not the stored one.
    if (status_ == kOfxStatOK) status_ = status;
    note(std::move(cause));
    return status;
}

void RenderFailure::note(std::string cause)
{
    if (cause_.empty()) cause_ = std::move(cause);
}

bool KernelArguments::bind(const void* value, std::size_t size)
{
    // clSetKernelArg copies the value during the call, so temporaries can be bound. The index
    // advances even when the call fails.
    return clSetKernelArg(kernel_, next_++, size, value) == CL_SUCCESS;
}

OfxStatus enqueue(RenderRecord& record, cl_kernel kernel, std::span<const int> sides)
{
    // Room for two dimensions, so `sides` must hold at most two entries.
    std::array<std::size_t, 2> global{};
    bool empty = false;
    for (std::size_t i = 0; i < sides.size(); ++i) {
        global[i] = static_cast<std::size_t>(sides[i]);
        empty = empty || sides[i] == 0;
    }
    const cl_int status =
        clEnqueueNDRangeKernel(record.queue, kernel, static_cast<cl_uint>(sides.size()), nullptr,
                               global.data(), nullptr, 0, nullptr, nullptr);
    // The enqueue is tried even for an empty range and its error ignored: sides {0, 1080} give
    // success whether or not the runtime accepts a zero size.
    if (status == CL_SUCCESS || empty) return kOfxStatOK;
    return record.failure.fail(kOfxStatFailed, "clEnqueueNDRangeKernel failed with OpenCL error " +
                                                   std::to_string(status));
}

// paramGetValueAtTime takes its outputs as variadic arguments, so the compiler checks neither
// their number nor their type. Each kind must pass as many double pointers as it has components,
// or a single integer pointer for Choice and Boolean.
ParamValue readParam(const ParamDefinition& param, OfxParamHandle handle, OfxTime time)
{
    ParamValue value;
    double* c = value.components.data();
    const auto get = gSuites.parameter->paramGetValueAtTime;
    switch (param.kind) {
    case ParamKind::Double:
    case ParamKind::Transition:
        get(handle, time, &c[0]);
        break;
    case ParamKind::Double2D:
        get(handle, time, &c[0], &c[1]);
        break;
    case ParamKind::Rgb:
        get(handle, time, &c[0], &c[1], &c[2]);
        break;
    case ParamKind::Rgba:
        get(handle, time, &c[0], &c[1], &c[2], &c[3]);
        break;
    case ParamKind::Choice:
    case ParamKind::Boolean:
        get(handle, time, &value.integer);
        break;
    }
    return value;
}

namespace {

cl_mem openCLImageOf(OfxPropertySetHandle image)
{
    void* memory = nullptr;
    gSuites.property->propGetPointer(image, kOfxImageEffectPropOpenCLImage, 0, &memory);
    return static_cast<cl_mem>(memory);
}

double pixelAspectOf(OfxPropertySetHandle image)
{
    double aspect = 0.0;
    gSuites.property->propGetDouble(image, kOfxImagePropPixelAspectRatio, 0, &aspect);
    return aspect;
}

std::string clipName(std::size_t clip)
{
    return "the " + std::string(kEffect.clips[clip]) + " clip";
}

// The length of a window side, or -1 when the window is inverted or too large for an int.
int windowSide(int from, int to)
{
    // Widening first keeps the subtraction from overflowing an int: from -2000000000 to 2000000000
    // is 4000000000, over the int limit, so -1. From 100 to 40 gives -60, also -1, while equal
    // ends give a valid 0.
    const long long side = static_cast<long long>(to) - from;
    return (side < 0 || side > std::numeric_limits<int>::max()) ? -1 : static_cast<int>(side);
}

// Doubles are narrowed to float, and the size bound must match the kernel's parameter type: 4
// bytes for a Double or Transition, 8 for a Double2D, 16 for either colour kind.
bool bindParam(KernelArguments& args, ParamKind kind, const ParamValue& value)
{
    const auto& c = value.components;
    const auto narrow = [](double v) { return static_cast<float>(v); };
    switch (kind) {
    case ParamKind::Double:
    case ParamKind::Transition:
        return args.bind(narrow(c[0]));
    case ParamKind::Double2D:
        return args.bind(std::array{narrow(c[0]), narrow(c[1])});
    case ParamKind::Rgb:
        // An alpha of 1 fills the fourth float: (0.2, 0.5, 0.8) is bound as (0.2, 0.5, 0.8, 1.0).
        return args.bind(std::array{narrow(c[0]), narrow(c[1]), narrow(c[2]), 1.0f});
    case ParamKind::Rgba:
        return args.bind(std::array{narrow(c[0]), narrow(c[1]), narrow(c[2]), narrow(c[3])});
    case ParamKind::Choice:
    case ParamKind::Boolean:
        return args.bind(value.integer);
    }
    return false;
}

// The single kernel's arguments, bound as their parts of the record arrive: each clip image,
// each parameter, the window size and the derived values; then one enqueue over the window.
class DefaultBinder final : public RenderPass {
public:
    // Made after `record.kernels` is filled, since the kernel is picked here. A null kernel is
    // accepted: the first bind that reaches OpenCL fails and `unbound` names the kernel. Arguments
    // follow call order: with 2 clips and 3 parameters, images take indices 0 and 1, parameters 2
    // to 4, width 5, height 6 and derived values 7 onwards.
    explicit DefaultBinder(const RenderRecord& record)
        : kernel_(record.kernels.empty() ? nullptr : record.kernels[0]), args_(kernel_)
    {
    }

    OfxStatus imageFetched(RenderRecord& record, std::size_t clip) override
    {
        const RenderImage& image = record.images[clip];
        // This binder needs an image for every clip, while an effect's own pass may decide
        // otherwise.
        if (image.handle == nullptr) {
            return record.failure.fail(kOfxStatFailed, "no image of " + clipName(clip));
        }
        if (args_.bindImage(image.memory)) return kOfxStatOK;
        return record.failure.fail(kOfxStatFailed, unbound(clipName(clip) + "'s image", image));
    }

    OfxStatus paramRead(RenderRecord& record, std::size_t param) override
    {
        const ParamDefinition& definition = kEffect.params[param];
        if (bindParam(args_, definition.kind, record.values.params[param])) return kOfxStatOK;
        return record.failure.fail(kOfxStatFailed, unbound(definition.scriptName, {}));
    }

    OfxStatus run(RenderRecord& record) override
    {
        if (!args_.bind(record.width) || !args_.bind(record.height)) {
            return record.failure.fail(kOfxStatFailed, unbound("the window size", {}));
        }
        if (kEffect.deriveArguments != nullptr) {
            DerivedArguments derived;
            // Derived here, not earlier, because `record.values` is complete only once every
            // parameter has been read. Each value takes an argument of its own.
            kEffect.deriveArguments(record.values, derived);
            for (const std::uint32_t& value : derived.values()) {
                if (!args_.bind(value)) {
                    return record.failure.fail(kOfxStatFailed, unbound("a derived value", {}));
                }
            }
        }
        const std::array sides{record.width, record.height};
        return enqueue(record, kernel_, sides);
    }

private:
    std::string unbound(const std::string& what, const RenderImage& image) const
    {
        // The missing kernel is tested first, because it makes binding fail whatever the argument.
        // Callers with no image to name pass an empty RenderImage, whose null handle skips the
        // second test.
        if (kernel_ == nullptr)
            return "the kernel " + std::string(kEffect.kernelNames[0]) + " is missing";
        if (image.handle != nullptr && image.memory == nullptr) {
            return what + " has no OpenCL image";
        }
        return what + " could not be bound to the kernel";
    }

    // Declared before `args_`, which the constructor initialises from it.
    cl_kernel kernel_;
    KernelArguments args_;
};

// Gives the kernels an OpenCL image for each fetched clip image: the host's own when it
// renders with OpenCL, else a copy of the image's memory on the plug-in's own device.
class ImageBridge {
public:
    virtual ~ImageBridge() = default;
    virtual OfxStatus attach(RenderRecord& record, std::size_t clip) = 0;
    // Once the pass has enqueued everything: where the output has to be copied back.
    virtual OfxStatus finish(RenderRecord& /*record*/) { return kOfxStatOK; }
};

class HostImages final : public ImageBridge {
public:
    OfxStatus attach(RenderRecord& record, std::size_t clip) override
    {
        RenderImage& image = record.images[clip];
        // A missing image is not an error here; its memory stays null and the pass decides.
        if (image.handle != nullptr) image.memory = openCLImageOf(image.handle);
        return kOfxStatOK;
    }
};

class MemoryImages final : public ImageBridge {
public:
    // Just the window's origin is stored; `attach` and `finish` take the size from the record.
    MemoryImages(OwnDevice& device, int x1, int y1)
        : device_(device), window_{x1, y1, 0, 0}, staging_(device)
    {
    }

    OfxStatus attach(RenderRecord& record, std::size_t clip) override
    {
        RenderImage& image = record.images[clip];
        if (image.handle == nullptr) return kOfxStatOK;
        MemoryImage described;
        std::string problem;
        if (!describeMemoryImage(image.handle, described, problem)) {
            return record.failure.fail(kOfxStatFailed, clipName(clip) + " gave " + problem);
        }
        // The device image is sized to the render window, not to the host's image. The window's
        // origin goes to the copies so that they can match the two up.
        ImageLease lease = device_.image({described.format, record.width, record.height}, problem);
        if (lease.get() == nullptr) return record.failure.fail(kOfxStatFailed, problem);
        image.memory = lease.get();
        const Window window{window_.x1, window_.y1, record.width, record.height};
        // The output is last in clip order: of 3 clips, index 2. Its pixels are not uploaded; its
        // description is kept so that `finish` knows where to copy the result.
        if (clip + 1 == kEffect.clips.size()) {
            output_ = described;
        } else if (const cl_int status =
                       upload(device_.queue(), lease.get(), described, window, staging_);
                   status != CL_SUCCESS) {
            return record.failure.fail(kOfxStatFailed,
                                       "the image of " + clipName(clip) +
                                           " could not be copied to the OpenCL device (OpenCL "
                                           "error " +
                                           std::to_string(status) + ")");
        }
        // Holding the lease keeps `image.memory` usable after this call, until the bridge is
        // destroyed.
        leases_.push_back(std::move(lease));
        return kOfxStatOK;
    }

    OfxStatus finish(RenderRecord& record) override
    {
        if (!output_) return record.failure.fail(kOfxStatFailed, "no output image was bound");
        const cl_mem output = record.images[kEffect.clips.size() - 1].memory;
        const Window window{window_.x1, window_.y1, record.width, record.height};
        const cl_int status = download(device_.queue(), output, *output_, window, staging_);
        if (status == CL_SUCCESS) return kOfxStatOK;
        return record.failure.fail(kOfxStatFailed,
                                   "the output could not be copied back from the OpenCL device "
                                   "(OpenCL error " +
                                       std::to_string(status) + ")");
    }

    // Waits for what was enqueued, so that no work outlives the images it reads and writes.
    ~MemoryImages() override
    {
        // A destructor body runs before the members are destroyed, so the queue is drained while
        // the leases and the staging are still held. This also covers a render that fails after
        // some work was enqueued.
        if (!leases_.empty()) clFinish(device_.queue());
    }

private:
    OwnDevice& device_;
    Window window_;
    std::optional<MemoryImage> output_;
    std::vector<ImageLease> leases_;
    StagingLease staging_;
};

// Fetches every clip image in order, then reads every parameter in order, handing each part
// of the record to the pass as it arrives. The images outlive the bridge and the pass, which
// finish and give back what they made first.
OfxStatus runPass(RenderRecord& record, const EffectInstance& instance, FetchedImages& images,
                  ImageBridge& bridge, RenderPass& pass)
{
    // Attaching comes before the pass's step, so that `image.memory` is set when the pass binds
    // it. Clips and parameters go in definition order, on which DefaultBinder's argument indices
    // depend.
    for (std::size_t i = 0; i < kEffect.clips.size(); ++i) {
        RenderImage& image = record.images[i];
        image.handle = images.fetch(instance.clips[i], record.time);
        if (const OfxStatus attached = bridge.attach(record, i); attached != kOfxStatOK) {
            return attached;
        }
        if (const OfxStatus step = pass.imageFetched(record, i); step != kOfxStatOK) return step;
    }
    // A pass that sets `done` here ends the render with kOfxStatOK before any parameter is read.
    if (const OfxStatus step = pass.imagesFetched(record); step != kOfxStatOK || record.done) {
        return step;
    }
    const RenderImage& output = record.images[kEffect.clips.size() - 1];
    record.values.outputPixelAspect = 1.0;
    if (kEffect.readsOutputPixelAspect && output.handle != nullptr) {
        record.values.outputPixelAspect = pixelAspectOf(output.handle);
    }
    for (std::size_t i = 0; i < kEffect.params.size(); ++i) {
        record.values.params[i] = readParam(kEffect.params[i], instance.params[i], record.time);
        if (const OfxStatus step = pass.paramRead(record, i); step != kOfxStatOK) return step;
    }
    // Here `done` also skips `finish`, so on the plug-in's own device nothing is copied back to
    // the output.
    if (const OfxStatus step = pass.run(record); step != kOfxStatOK || record.done) return step;
    return bridge.finish(record);
}

std::unique_ptr<RenderPass> passFor(const RenderRecord& record)
{
    if (kEffect.makePass != nullptr) return kEffect.makePass();
    return std::make_unique<DefaultBinder>(record);
}

// What ensureKernel leaves behind when there is no kernel to bind, noted as the cause that
// the failing binding will show.
void noteMissingKernels(RenderRecord& record, const EffectInstance& instance, OfxStatus built)
{
    // The causes go from root to symptom, since `note` keeps just the first. After a failed build
    // the kernels may be null as well, but the build error is what shows.
    if (built != kOfxStatOK) {
        record.failure.note("the host could not build the OpenCL program (its program suite "
                            "returned status " +
                            std::to_string(built) + ")");
    } else if (instance.program == nullptr) {
        record.failure.note("the host offers no OpenCL program suite");
    }
    for (std::size_t i = 0; i < kEffect.kernelNames.size(); ++i) {
        if (instance.kernels[i] == nullptr) {
            record.failure.note("the kernel " + std::string(kEffect.kernelNames[i]) +
                                " could not be created from the OpenCL program");
        }
    }
}

OfxStatus renderOnHostImages(RenderRecord& record, EffectInstance& instance)
{
    // A failed build does not end the render here, as a pass that finishes early through `done`
    // may need no kernel. With DefaultBinder, a null kernel fails at the first bind, and the cause
    // noted here is shown.
    const OfxStatus built = ensureKernel(instance, record.context);
    noteMissingKernels(record, instance, built);
    // A view into the instance's own array, null entries included. It must be set before
    // `passFor`, whose DefaultBinder reads the first kernel in its constructor.
    record.kernels = {instance.kernels.data(), kEffect.kernelNames.size()};
    FetchedImages images;
    HostImages bridge;
    const std::unique_ptr<RenderPass> pass = passFor(record);
    return runPass(record, instance, images, bridge, *pass);
}

OfxStatus renderOnOwnDevice(OfxImageEffectHandle effect, RenderRecord& record,
                            EffectInstance& instance, int x1, int y1)
{
    // Nothing to draw, and OpenCL has no empty images.
    if (record.width == 0 || record.height == 0) return kOfxStatOK;
    std::string problem;
    OwnDevice* device = OwnDevice::shared(problem);
    if (device == nullptr) return record.failure.fail(kOfxStatFailed, problem);
    if (device->firstUse()) {
        postLog(effect,
                "images in memory render on the plug-in's own OpenCL device: " + device->name());
    }
    if (const auto tooLarge = device->windowProblem(record.width, record.height)) {
        return record.failure.fail(kOfxStatFailed, *tooLarge);
    }
    // One source per library, joined once rather than for every frame.
    static const std::string source = buildKernelSource(kernelSource);
    const cl_program program = device->program(source, problem);
    if (program == nullptr) return record.failure.fail(kOfxStatFailed, problem);
    // Declared before the bridge and so destroyed after it: the kernels stay leased until the
    // bridge has waited for the queue.
    const std::unique_ptr<KernelLease> kernels =
        device->kernels(program, kEffect.kernelNames, problem);
    if (kernels == nullptr) return record.failure.fail(kOfxStatFailed, problem);

    record.context = device->context();
    record.queue = device->queue();
    record.kernels = kernels->kernels();
    FetchedImages images;
    MemoryImages bridge(*device, x1, y1);
    const std::unique_ptr<RenderPass> pass = passFor(record);
    return runPass(record, instance, images, bridge, *pass);
}

}  // namespace

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs)
{
    const OfxPropertySuiteV1& props = *gSuites.property;
    RenderRecord record;
    props.propGetDouble(inArgs, kOfxPropTime, 0, &record.time);
    // Holds x1, y1, x2, y2: {10, 20, 1930, 1100} gives width 1920 and height 1080.
    std::array<int, 4> window{};
    props.propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window.data());
    record.width = windowSide(window[0], window[2]);
    record.height = windowSide(window[1], window[3]);
    record.values.width = record.width;
    record.values.height = record.height;

    int enabled = 0;
    props.propGetInt(inArgs, kOfxImageEffectPropOpenCLEnabled, 0, &enabled);
    if (enabled != 0) {
        void* context = nullptr;
        void* queue = nullptr;
        props.propGetPointer(inArgs, kOfxImageEffectPropOpenCLContext, 0, &context);
        props.propGetPointer(inArgs, kOfxImageEffectPropOpenCLCommandQueue, 0, &queue);
        // A queue knows its context, so it can supply the context when the host passes just the
        // queue.
        if (context == nullptr && queue != nullptr) {
            clGetCommandQueueInfo(static_cast<cl_command_queue>(queue), CL_QUEUE_CONTEXT,
                                  sizeof context, &context, nullptr);
        }
        record.context = static_cast<cl_context>(context);
        record.queue = static_cast<cl_command_queue>(queue);
    }

    // Without an instance there is no record to track a posted message, so the status goes back
    // alone. The window is judged after this lookup so that its failure can be reported.
    EffectInstance* instance = lookupInstance(effect);
    if (instance == nullptr) return kOfxStatFailed;
    if (record.width < 0 || record.height < 0) {
        return reportRender(effect, *instance, kOfxStatFailed,
                            "the render window is inverted or too large");
    }
    const OfxStatus status =
        enabled != 0 ? renderOnHostImages(record, *instance)
                     : renderOnOwnDevice(effect, record, *instance, window[0], window[1]);
    return reportRender(effect, *instance, status, record.failure.cause());
}

}  // namespace vekt
