/*
 * Carries out one render call: it reads the window and OpenCL handles from the host's arguments,
 * gives the kernels memory for each clip image, and drives a pass that binds arguments and
 * enqueues work. render() chooses the bridge, HostImages when the host has OpenCL enabled and
 * MemoryImages on the process's own device otherwise, and runPass takes both through the same
 * steps. Their order is fixed: attach for each clip, settle for the pixel form and kernels, the
 * pass's callbacks for images, parameters and run, then finish. RenderRecord carries the shared
 * state, and the first cause noted in its failure is what the user is told.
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
    // Only the first count_ entries were fetched, and each of them is released once.
    for (std::size_t i = 0; i < count_; ++i) gSuites.imageEffect->clipReleaseImage(images_[i]);
}

OfxPropertySetHandle FetchedImages::fetch(OfxImageClipHandle clip, OfxTime time, OfxStatus& status)
{
    OfxPropertySetHandle image = nullptr;
    // Set before the capacity check, so that a full array reports a failure as well.
    status = kOfxStatFailed;
    if (count_ == images_.size()) return nullptr;
    status = gSuites.imageEffect->clipGetImage(clip, time, nullptr, &image);
    if (status != kOfxStatOK || image == nullptr) {
        // A host may answer OK and still give no image. Turning that into a failure means a null
        // return never comes with an OK status.
        if (status == kOfxStatOK) status = kOfxStatFailed;
        return nullptr;
    }
    images_[count_++] = image;
    return image;
}

// The first failing status and the first cause are kept, while the status passed in is returned so
// that callers can write `return failure.fail(...)`.
OfxStatus RenderFailure::fail(OfxStatus status, std::string cause)
{
    if (status_ == kOfxStatOK) status_ = status;
    note(std::move(cause));
    return status;
}

void RenderFailure::note(std::string cause)
{
    // Later causes are dropped, so an early, precise one, such as that noted by
    // noteMissingKernels, survives the vaguer binding failure that follows from it. An empty cause
    // leaves the place open for the next.
    if (cause_.empty()) cause_ = std::move(cause);
}

bool KernelArguments::bind(const void* value, std::size_t size)
{
    // The index moves on even when the call fails, so the order of the bind calls has to match the
    // order of the kernel's parameters exactly.
    return clSetKernelArg(kernel_, next_++, size, value) == CL_SUCCESS;
}

bool KernelArguments::bindImage(const RenderRecord& record, const RenderImage& image)
{
    if (!bindImage(image.memory)) return false;
    // In the buffer forms the layout follows the memory as an argument of its own; kernels that
    // take images have no such argument.
    return record.form == PixelForm::Images || bind(image.layout);
}

// Takes one or two sides, as `global` has room for two, and they must not be negative: the cast
// would make a huge size of one. render() turns away negative window sides before this point.
// Success means that the work is queued, not that it has run.
OfxStatus enqueue(RenderRecord& record, cl_kernel kernel, std::span<const int> sides)
{
    std::array<std::size_t, 2> global{};
    bool empty = false;
    for (std::size_t i = 0; i < sides.size(); ++i) {
        global[i] = static_cast<std::size_t>(sides[i]);
        // OpenCL versions differ on whether a global size of 0 is an error. With an empty side
        // there is nothing to compute, so any error from the call is then ignored.
        empty = empty || sides[i] == 0;
    }
    const cl_int status =
        clEnqueueNDRangeKernel(record.queue, kernel, static_cast<cl_uint>(sides.size()), nullptr,
                               global.data(), nullptr, 0, nullptr, nullptr);
    if (status == CL_SUCCESS || empty) return kOfxStatOK;
    return record.failure.fail(kOfxStatFailed, "clEnqueueNDRangeKernel failed with OpenCL error " +
                                                   std::to_string(status));
}

ParamValue readParam(const ParamDefinition& param, OfxParamHandle handle, OfxTime time)
{
    ParamValue value;
    double* c = value.components.data();
    // The suite's function is variadic, so the compiler cannot check what is passed: the number
    // and type of the pointers have to fit the parameter's kind, from one double to four, or one
    // integer. A new ParamKind needs its case here and in bindParam.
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
    // Starts at null so that an image without this property reads as null, which
    // HostImages::attach takes as the sign to look for a buffer.
    void* memory = nullptr;
    gSuites.property->propGetPointer(image, kOfxImageEffectPropOpenCLImage, 0, &memory);
    return static_cast<cl_mem>(memory);
}

std::string stringOf(OfxPropertySetHandle image, const char* property)
{
    char* value = nullptr;
    gSuites.property->propGetString(image, property, 0, &value);
    // The text is copied into a string of our own, and a null pointer becomes an empty string,
    // which then fails the comparison with the RGBA component name.
    return value != nullptr ? value : "";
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
    // Subtracting in long long avoids int overflow: from -2000000000 to 2000000000 the side is
    // 4000000000, which gives -1. A window from 100 to 1920 gives 1820, and 0 is a valid, empty
    // side.
    const long long side = static_cast<long long>(to) - from;
    return (side < 0 || side > std::numeric_limits<int>::max()) ? -1 : static_cast<int>(side);
}

// Narrows the doubles to floats and binds each parameter as one argument: 4 bytes for Double and
// Transition, 8 for Double2D, 16 for the colours.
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
        // Rgb is padded with 1.0 to four floats, so that the argument has the 16 bytes of an
        // OpenCL float4, as Rgba does.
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
    // With no kernel the handle stays null, and the first attempt to bind fails and reports why.
    // The kernels are read here, so the record has to be settled before this is built.
    explicit DefaultBinder(const RenderRecord& record)
        : kernel_(record.kernels.empty() ? nullptr : record.kernels[0]), args_(kernel_)
    {
    }

    OfxStatus imageFetched(RenderRecord& record, std::size_t clip) override
    {
        const RenderImage& image = record.images[clip];
        // This pass needs an image of every clip. A clip left without one gets past runPass, and
        // it is here that the render fails for it.
        if (image.handle == nullptr) {
            return record.failure.fail(kOfxStatFailed, "no image of " + clipName(clip));
        }
        if (args_.bindImage(record, image)) return kOfxStatOK;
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
        // The window size comes after all images and parameters, and the derived values come last.
        // A kernel's parameter list has to follow that order.
        if (!args_.bind(record.width) || !args_.bind(record.height)) {
            return record.failure.fail(kOfxStatFailed, unbound("the window size", {}));
        }
        if (kEffect.deriveArguments != nullptr) {
            DerivedArguments derived;
            kEffect.deriveArguments(record.values, derived);
            // Each derived value is a 32-bit argument of its own, bound in the order the effect's
            // function added them.
            for (const std::uint32_t& value : derived.values()) {
                if (!args_.bind(value)) {
                    return record.failure.fail(kOfxStatFailed, unbound("a derived value", {}));
                }
            }
        }
        // One work item for each pixel of the window, with x as the first dimension.
        const std::array sides{record.width, record.height};
        return enqueue(record, kernel_, sides);
    }

private:
    // Looks for the most telling reason: a missing kernel first, then an image that came without
    // device memory, then the general case. Callers with no image to speak of pass `{}`, whose
    // null handle skips the second test.
    std::string unbound(const std::string& what, const RenderImage& image) const
    {
        if (kernel_ == nullptr)
            return "the kernel " + std::string(kEffect.kernelNames[0]) + " is missing";
        if (image.handle != nullptr && image.memory == nullptr) {
            return what + " has no OpenCL image or buffer";
        }
        return what + " could not be bound to the kernel";
    }

    cl_kernel kernel_;
    KernelArguments args_;
};

std::unique_ptr<RenderPass> passFor(const RenderRecord& record)
{
    // An effect's own pass replaces DefaultBinder entirely, so it also takes over the binding of
    // arguments and the enqueueing.
    if (kEffect.makePass != nullptr) return kEffect.makePass();
    return std::make_unique<DefaultBinder>(record);
}

// What ensureKernel leaves behind when there is no kernel to bind, noted as the cause that
// the failing binding will show.
void noteMissingKernels(RenderRecord& record, const EffectInstance& instance, OfxStatus built)
{
    // The checks run from root cause to consequence, because only the first note is kept: a failed
    // build hides the null program and kernels that come of it.
    if (built != kOfxStatOK) {
        record.failure.note("the host could not build the OpenCL program (its program suite "
                            "returned status " +
                            std::to_string(built) + ")");
    } else if (instance.forms[static_cast<std::size_t>(record.form)].program == nullptr) {
        record.failure.note("the host offers no OpenCL program suite");
    }
    // Nothing fails here. A pass that can do without the missing kernel may still succeed, and the
    // note is then not needed.
    for (std::size_t i = 0; i < kEffect.kernelNames.size(); ++i) {
        if (instance.forms[static_cast<std::size_t>(record.form)].kernels[i] == nullptr) {
            record.failure.note("the kernel " + std::string(kEffect.kernelNames[i]) +
                                " could not be created from the OpenCL program");
        }
    }
}

// Gives the kernels an OpenCL image or buffer for each fetched clip image, every one in the
// record's form: the host's own when it renders with OpenCL, else memory on the plug-in's own
// device; and the kernels of that form.
class ImageBridge {
public:
    virtual ~ImageBridge() = default;
    // Called once for each clip in clip order, also for a clip whose handle is null. It cannot
    // rely on the record's form or kernels yet.
    virtual OfxStatus attach(RenderRecord& record, std::size_t clip) = 0;
    // Once every clip image is attached: the record's form, and its kernels.
    virtual OfxStatus settle(RenderRecord& record) = 0;
    // Once the pass has enqueued everything: where the output has to be copied back.
    virtual OfxStatus finish(RenderRecord& /*record*/) { return kOfxStatOK; }
};

// What a clip image handed over as an OpenCL buffer says of itself, checked against the
// buffer's size: the layout of its pixels around the window's corner and its form.
struct HostBuffer {
    PixelForm form = PixelForm::FloatBuffers;
    BufferLayout layout{};
};

// The layout handed to the kernels is made of cl_int values, so whatever goes into it is worked
// out in long long and checked here before the cast.
bool fitsInt(long long value)
{
    return value >= std::numeric_limits<cl_int>::min() &&
           value <= std::numeric_limits<cl_int>::max();
}

// A buffer holds RGBA pixels of a depth the kernels know.
std::optional<PixelForm> rgbaBufferForm(OfxPropertySetHandle image, std::string& problem)
{
    const std::string depth = stringOf(image, kOfxImageEffectPropPixelDepth);
    const std::string components = stringOf(image, kOfxImageEffectPropComponents);
    const std::optional<PixelForm> form = bufferFormOf(depth);
    if (!form) {
        problem = "an OpenCL buffer of unknown pixel depth \"" + depth + "\"";
        return std::nullopt;
    }
    if (components != kOfxImageComponentRGBA) {
        problem = "an OpenCL buffer of components \"" + components + "\", where RGBA is needed";
        return std::nullopt;
    }
    return form;
}

// A buffer's pixels as its properties give them: its bounds and the bytes from one row to the
// next, negative for rows stored top down.
struct BufferExtent {
    // In the order x1, y1, x2, y2, where x2 and y2 lie one past the last pixel.
    std::array<int, 4> bounds{};
    int rowBytes = 0;
    long long pixelBytes = 0;
    long long width = 0;
    long long rows = 0;
    long long pitch = 0;
    // The pitch without its sign, for sizes; the pitch itself is for stepping from row to row.
    long long rowLength = 0;
};

BufferExtent extentOf(OfxPropertySetHandle image, PixelForm form)
{
    const OfxPropertySuiteV1& props = *gSuites.property;
    BufferExtent extent;
    props.propGetInt(image, kOfxImagePropRowBytes, 0, &extent.rowBytes);
    props.propGetIntN(image, kOfxImagePropBounds, 4, extent.bounds.data());
    extent.pixelBytes = static_cast<long long>(pixelBytesOf(form));
    // Widened before subtracting, so that extreme bounds cannot overflow an int. Float RGBA bounds
    // of 0, 0, 1920, 1080 with row bytes of -30720 give width 1920, 1080 rows, pitch -30720 and
    // row length 30720.
    extent.width = static_cast<long long>(extent.bounds[2]) - extent.bounds[0];
    extent.rows = static_cast<long long>(extent.bounds[3]) - extent.bounds[1];
    extent.pitch = extent.rowBytes;
    extent.rowLength = extent.pitch < 0 ? -extent.pitch : extent.pitch;
    return extent;
}

// The rows, as long as their row bytes say, lie within the buffer.
bool fitsBuffer(const BufferExtent& extent, cl_mem buffer, std::string& problem)
{
    // A row has to hold all its pixels and be a whole number of components long. Float RGBA has 16
    // bytes a pixel and 4 a component, so 1920 pixels need at least 30720 bytes, and 30722 is
    // refused as no multiple of 4.
    if (extent.rowLength < extent.width * extent.pixelBytes ||
        extent.rowLength % (extent.pixelBytes / 4) != 0) {
        problem = "an OpenCL buffer whose row bytes (" + std::to_string(extent.rowBytes) +
                  ") do not hold its rows of " + std::to_string(extent.width) + " pixels";
        return false;
    }
    // Left at 0 if the query fails, which makes the comparison below refuse the buffer.
    std::size_t size = 0;
    clGetMemObjectInfo(buffer, CL_MEM_SIZE, sizeof size, &size, nullptr);
    // The last row counts only its pixels, not its padding: 10 rows of 100 float pixels with 2048
    // row bytes need 9 * 2048 + 1600 = 20032 bytes, not 20480. The formula needs at least one row
    // and one column, which describeHostBuffer makes sure of first.
    const long long needed =
        (extent.rows - 1) * extent.rowLength + extent.width * extent.pixelBytes;
    if (static_cast<unsigned long long>(needed) > size || !fitsInt(needed)) {
        problem = "an OpenCL buffer of " + std::to_string(size) +
                  " bytes, where its bounds and row "
                  "bytes need " +
                  std::to_string(needed);
        return false;
    }
    return true;
}

// The buffer's pixels around the render window's lower-left corner.
std::optional<BufferLayout> layoutAroundWindow(const BufferExtent& extent, int windowX, int windowY,
                                               bool output, std::string& problem)
{
    // From here on positions are relative to the window's corner, so a buffer that begins left of
    // or below the corner has negative values.
    const long long left = static_cast<long long>(extent.bounds[0]) - windowX;
    const long long bottom = static_cast<long long>(extent.bounds[1]) - windowY;
    // The output's lower-left bound may not lie right of or above the window's corner. A source
    // may begin further in.
    if (output && (left > 0 || bottom > 0)) {
        problem = "an output buffer that does not hold the render window's lower-left corner";
        return std::nullopt;
    }
    const long long pitch = extent.pitch;
    // Rows stored top down put the bottom row last.
    const long long firstRow = pitch < 0 ? (extent.rows - 1) * extent.rowLength : 0;
    // The byte offset of the pixel at the window's corner. For float bounds 0, 0, 1920, 1080 with
    // pitch 30720 and the corner at (100, 50), it is 50 * 30720 + 100 * 16 = 1537600. With the
    // rows top down, firstRow is 1079 * 30720 = 33146880 and the offset is 33146880 - 1536000 +
    // 1600 = 31612480. For a source that begins beyond the corner it can be negative, so it is a
    // base to reckon from and not always a place inside the buffer.
    const long long origin = firstRow - bottom * pitch - left * extent.pixelBytes;
    const long long right = left + extent.width;
    const long long top = bottom + extent.rows;
    // Besides the fields themselves, the row offsets at the bottom and top edges have to fit a
    // cl_int, as a far-off source could overflow there while each field alone still fits.
    if (!fitsInt(origin) || !fitsInt(left) || !fitsInt(bottom) || !fitsInt(right) ||
        !fitsInt(top) || !fitsInt(origin + top * pitch) || !fitsInt(origin + bottom * pitch)) {
        problem = "an OpenCL buffer too far from the render window";
        return std::nullopt;
    }
    return BufferLayout{static_cast<cl_int>(origin),
                        static_cast<cl_int>(pitch),
                        static_cast<cl_int>(left),
                        static_cast<cl_int>(bottom),
                        static_cast<cl_int>(right),
                        static_cast<cl_int>(top),
                        0,
                        0};
}

std::optional<HostBuffer> describeHostBuffer(OfxPropertySetHandle image, cl_mem buffer,
                                             const RenderRecord& record, int windowX, int windowY,
                                             bool output, std::string& problem)
{
    // The form comes first because the extent needs its bytes per pixel.
    const std::optional<PixelForm> form = rgbaBufferForm(image, problem);
    if (!form) return std::nullopt;
    const BufferExtent extent = extentOf(image, *form);
    // Bounds without pixels have to be caught before fitsBuffer, whose size formula does not hold
    // for them. They are accepted only when the window is empty too.
    if (extent.width <= 0 || extent.rows <= 0) {
        // An empty window reads and writes nothing.
        if (record.width == 0 || record.height == 0) return HostBuffer{*form, {}};
        problem = "an OpenCL buffer whose bounds hold no pixels";
        return std::nullopt;
    }
    if (!fitsBuffer(extent, buffer, problem)) return std::nullopt;
    const std::optional<BufferLayout> layout =
        layoutAroundWindow(extent, windowX, windowY, output, problem);
    if (!layout) return std::nullopt;
    return HostBuffer{*form, *layout};
}

// The host's images or buffers, as the standard has them: an image carries its cl_mem in
// "OfxImageEffectPropOpenCLImage", a buffer in "OfxImagePropData" with its row bytes.
class HostImages final : public ImageBridge {
public:
    HostImages(EffectInstance& instance, int x1, int y1) : instance_(instance), x1_(x1), y1_(y1) {}

    OfxStatus attach(RenderRecord& record, std::size_t clip) override
    {
        RenderImage& image = record.images[clip];
        if (image.handle == nullptr) return kOfxStatOK;
        // The image property is tried first, and the data pointer is read only when it is null.
        image.memory = openCLImageOf(image.handle);
        if (image.memory != nullptr) {
            images_ = true;
            return kOfxStatOK;
        }
        void* data = nullptr;
        gSuites.property->propGetPointer(image.handle, kOfxImagePropData, 0, &data);
        // With neither property set, the memory stays null without a failure here; DefaultBinder
        // then reports that the image has no OpenCL image or buffer.
        if (data == nullptr) return kOfxStatOK;
        std::string problem;
        const std::optional<HostBuffer> buffer =
            describeHostBuffer(image.handle, static_cast<cl_mem>(data), record, x1_, y1_,
                               clip + 1 == kEffect.clips.size(), problem);
        if (!buffer)
            return record.failure.fail(kOfxStatFailed, clipName(clip) + " gave " + problem);
        // The kernels are built for one form, so all buffers of a render have to share a depth.
        // The first buffer sets it and each later one is compared with it.
        if (bufferForm_ && *bufferForm_ != buffer->form) {
            return record.failure.fail(kOfxStatFailed,
                                       "the host handed " + std::string(formName(*bufferForm_)) +
                                           " and " + std::string(formName(buffer->form)) +
                                           " in one render, where the kernels take one depth");
        }
        bufferForm_ = buffer->form;
        image.memory = static_cast<cl_mem>(data);
        image.layout = buffer->layout;
        return kOfxStatOK;
    }

    OfxStatus settle(RenderRecord& record) override
    {
        // The check waits until every clip is attached, since either kind may come first.
        if (images_ && bufferForm_) {
            return record.failure.fail(kOfxStatFailed,
                                       "the host handed OpenCL images and OpenCL buffers in one "
                                       "render");
        }
        // Without any buffer the form is Images, also when no clip brought memory at all.
        record.form = bufferForm_.value_or(PixelForm::Images);
        const OfxStatus built = ensureKernel(instance_, record.context, record.form);
        noteMissingKernels(record, instance_, built);
        // The span points into the instance, which therefore has to outlive the record's use of
        // it. It is as long as the list of kernel names even when some of the handles are null.
        record.kernels = {instance_.forms[static_cast<std::size_t>(record.form)].kernels.data(),
                          kEffect.kernelNames.size()};
        // Missing kernels do not fail the render here; the pass does when it tries to bind one.
        return kOfxStatOK;
    }

private:
    EffectInstance& instance_;
    int x1_;
    int y1_;
    bool images_ = false;
    std::optional<PixelForm> bufferForm_;
};

std::string deviceError(const std::string& what, cl_int status)
{
    return what + " (OpenCL error " + std::to_string(status) + ")";
}

// A device allocation that fails for want of room makes the render run out of memory, which
// another machine may have; any other failure is the render's.
bool outOfDeviceMemory(cl_int status)
{
    return status == CL_MEM_OBJECT_ALLOCATION_FAILURE || status == CL_OUT_OF_RESOURCES ||
           status == CL_OUT_OF_HOST_MEMORY;
}

// The kernel source of each form, joined once rather than for every frame.
const std::string& sourceOf(PixelForm form)
{
    // Filled on the first call, for every form at once; C++ makes other threads wait until that is
    // done. The strings are not changed afterwards, so the same form gives OwnDevice::program the
    // same text, and with it the same cache entry, each time.
    static const std::array<std::string, kPixelFormCount> sources = [] {
        std::array<std::string, kPixelFormCount> joined;
        for (PixelForm each : kPixelForms) {
            joined[static_cast<std::size_t>(each)] = buildKernelSource(kernelSource, each);
        }
        return joined;
    }();
    return sources[static_cast<std::size_t>(form)];
}

// Images in host memory, rendered on the plug-in's own device: as buffers when every clip has
// one depth, each using the host's memory where it lies when it can and a copy of the window
// otherwise; as images of the window, copied, when the depths differ.
class MemoryImages final : public ImageBridge {
public:
    MemoryImages(OwnDevice& device, int x1, int y1)
        : device_(device), window_{x1, y1, 0, 0}, staging_(device)
    {
    }

    OfxStatus attach(RenderRecord& record, std::size_t clip) override
    {
        const RenderImage& image = record.images[clip];
        if (image.handle == nullptr) return kOfxStatOK;
        // Only describes the image. Nothing is placed on the device yet, because the choice
        // between buffers and images depends on the depths of all the clips.
        MemoryImage& described = described_[clip].emplace();
        std::string problem;
        if (!describeMemoryImage(image.handle, described, problem)) {
            return record.failure.fail(kOfxStatFailed, clipName(clip) + " gave " + problem);
        }
        return kOfxStatOK;
    }

    OfxStatus settle(RenderRecord& record) override
    {
        window_.width = record.width;
        window_.height = record.height;
        // The form decides which source is built, and so which kernels are borrowed and how the
        // clips are placed. It has to be known before any of that.
        record.form = formOf();
        std::string problem;
        const cl_program program = device_.program(sourceOf(record.form), problem);
        if (program == nullptr) return record.failure.fail(kOfxStatFailed, problem);
        kernels_ = device_.kernels(program, kEffect.kernelNames, problem);
        if (kernels_ == nullptr) return record.failure.fail(kOfxStatFailed, problem);
        record.kernels = kernels_->kernels();
        for (std::size_t clip = 0; clip < kEffect.clips.size(); ++clip) {
            // A clip without an image is left with null memory, for the pass to accept or refuse.
            if (!described_[clip]) continue;
            const OfxStatus placed = record.form == PixelForm::Images ? placeImage(record, clip)
                                                                      : placeBuffer(record, clip);
            if (placed != kOfxStatOK) return placed;
        }
        return kOfxStatOK;
    }

    OfxStatus finish(RenderRecord& record) override
    {
        const std::size_t last = kEffect.clips.size() - 1;
        // Without a described output there is no host memory to write the result to.
        if (!described_[last])
            return record.failure.fail(kOfxStatFailed, "no output image was bound");
        const cl_mem output = record.images[last].memory;
        cl_int status = CL_SUCCESS;
        if (outputInPlace_) {
            // Mapping waits for the kernels and makes what they wrote the host memory's.
            void* mapped = clEnqueueMapBuffer(device_.queue(), output, CL_TRUE, CL_MAP_READ, 0,
                                              outputInPlace_->bytes, 0, nullptr, nullptr, &status);
            if (status == CL_SUCCESS) {
                // The mapping is undone straight away, as nothing is read through the pointer; the
                // map itself is what brings the host's memory up to date.
                status =
                    clEnqueueUnmapMemObject(device_.queue(), output, mapped, 0, nullptr, nullptr);
            }
            // Waits for the unmapping too, so that the device has let go of the memory before the
            // host gets its image back.
            if (status == CL_SUCCESS) status = clFinish(device_.queue());
        } else if (record.form == PixelForm::Images) {
            // The device image covers just the window, so its rows go back to their place in the
            // host's image, by way of staging_ where the two are laid out differently.
            status = download(device_.queue(), output, *described_[last], window_, staging_);
        } else {
            status = downloadBuffer(device_.queue(), output, *described_[last], window_, staging_);
        }
        if (status == CL_SUCCESS) return kOfxStatOK;
        return record.failure.fail(
            kOfxStatFailed,
            deviceError("the output could not be copied back from the OpenCL device", status));
    }

    // Waits for what was enqueued, so that no work outlives the memory it reads and writes.
    ~MemoryImages() override
    {
        // This body runs before the members are destroyed, so the images and kernels go back to
        // their pools, and the wrapped host memory is let go, only once the queue is idle. It also
        // covers renders that stop halfway. The queue is shared, so the wait takes in other
        // renders' work on it as well.
        if (!leases_.empty() || !inPlace_.empty()) clFinish(device_.queue());
    }

private:
    PixelForm formOf() const
    {
        std::optional<PixelForm> form;
        for (const std::optional<MemoryImage>& image : described_) {
            if (!image) continue;
            const std::optional<PixelForm> own = bufferFormOf(*image);
            // One clip with no buffer form, or with another depth than those before it, sends the
            // whole render to images. Two float clips give FloatBuffers, and adding a clip of
            // another depth gives Images.
            if (!own || (form && *form != *own)) return PixelForm::Images;
            form = own;
        }
        return form.value_or(PixelForm::Images);
    }

    // The last clip in the effect's table is the output. The bridges and runPass all count on that
    // order.
    bool isOutput(std::size_t clip) const { return clip + 1 == kEffect.clips.size(); }

    OfxStatus placeImage(RenderRecord& record, std::size_t clip)
    {
        const MemoryImage& described = *described_[clip];
        std::string problem;
        cl_int created = CL_SUCCESS;
        // The image has the size of the window, not of the clip, so images of one format are
        // interchangeable between clips and between renders of the same window size.
        ImageLease lease =
            device_.image({described.format, record.width, record.height}, problem, created);
        if (lease.get() == nullptr) return allocationFailed(record, created, problem);
        // The handle is copied before the lease moves into leases_, which keeps the image borrowed
        // until the bridge is destroyed.
        record.images[clip].memory = lease.get();
        leases_.push_back(std::move(lease));
        // The output is not uploaded, so it starts with whatever its last user left in it, and the
        // kernels have to write every pixel of the window.
        if (isOutput(clip)) return kOfxStatOK;
        const cl_int status =
            upload(device_.queue(), record.images[clip].memory, described, window_, staging_);
        if (status == CL_SUCCESS) return kOfxStatOK;
        return record.failure.fail(kOfxStatFailed,
                                   deviceError("the image of " + clipName(clip) +
                                                   " could not be copied to the OpenCL device",
                                               status));
    }

    OfxStatus placeBuffer(RenderRecord& record, std::size_t clip)
    {
        const MemoryImage& described = *described_[clip];
        RenderImage& image = record.images[clip];
        // When windowRows finds the host's rows usable as they lie, the buffer is laid over them
        // and nothing is copied. Otherwise the window goes through a pooled buffer below.
        if (const std::optional<WindowRows> rows = windowRows(described, window_)) {
            cl_int status = CL_SUCCESS;
            // Sources are only read: the device never writes their memory back.
            const cl_mem_flags access = isOutput(clip) ? CL_MEM_READ_WRITE : CL_MEM_READ_ONLY;
            OwnedMemory wrapped(clCreateBuffer(device_.context(), access | CL_MEM_USE_HOST_PTR,
                                               rows->bytes, rows->start, &status));
            if (status != CL_SUCCESS) {
                return allocationFailed(record, status,
                                        "clCreateBuffer failed with OpenCL error " +
                                            std::to_string(status) + " for the memory of " +
                                            clipName(clip));
            }
            image.memory = wrapped.get();
            image.layout = rows->layout;
            // Kept apart from the leases because this buffer stands on the host's memory, which is
            // gone after the render, so it must never reach the pool.
            inPlace_.push_back(std::move(wrapped));
            // Tells finish to map this memory rather than copy, and how many bytes to map.
            if (isOutput(clip)) outputInPlace_ = rows;
            return kOfxStatOK;
        }
        // The copy is packed without padding: 1920 float RGBA pixels make a row of 30720 bytes,
        // and 1080 such rows a buffer of 33177600.
        const std::size_t row = described.pixelBytes * static_cast<std::size_t>(record.width);
        std::string problem;
        cl_int created = CL_SUCCESS;
        // Format, width and height stay zero so that the pool matches on the byte count alone:
        // windows of 1920 x 1080 and 1080 x 1920 can share a buffer.
        ImageLease lease = device_.image({{}, 0, 0, row * static_cast<std::size_t>(record.height)},
                                         problem, created);
        if (lease.get() == nullptr) return allocationFailed(record, created, problem);
        image.memory = lease.get();
        // The copy begins at the window's corner, so origin, left and bottom are 0, and right and
        // top are the window's size.
        image.layout = {0, static_cast<cl_int>(row), 0, 0, record.width, record.height, 0, 0};
        leases_.push_back(std::move(lease));
        if (isOutput(clip)) return kOfxStatOK;
        const cl_int status =
            uploadBuffer(device_.queue(), image.memory, described, window_, staging_);
        if (status == CL_SUCCESS) return kOfxStatOK;
        return record.failure.fail(kOfxStatFailed,
                                   deviceError("the image of " + clipName(clip) +
                                                   " could not be copied to the OpenCL device",
                                               status));
    }

    OfxStatus allocationFailed(RenderRecord& record, cl_int status, const std::string& problem)
    {
        // Running out of room gets the standard's memory status, so that the host can tell it from
        // a render that fails for another reason.
        if (!outOfDeviceMemory(status)) return record.failure.fail(kOfxStatFailed, problem);
        return record.failure.fail(kOfxStatErrMemory, "the OpenCL device " + device_.name() +
                                                          " is out of memory: " + problem);
    }

    OwnDevice& device_;
    Window window_;
    // Indexed by clip number; an empty entry is a clip for which no image was fetched.
    std::array<std::optional<MemoryImage>, kMaxClips> described_{};
    std::unique_ptr<KernelLease> kernels_;
    std::vector<ImageLease> leases_;
    std::vector<OwnedMemory> inPlace_;
    std::optional<WindowRows> outputInPlace_;
    StagingLease staging_;
};

// Fetches every clip image in order and has the bridge give each its memory and the record
// its form and kernels; then hands the images to the pass, reads every parameter in order and
// hands each over as it arrives. The images outlive the bridge and the pass, which finish and
// give back what they made first.
OfxStatus runPass(RenderRecord& record, const EffectInstance& instance, FetchedImages& images,
                  ImageBridge& bridge)
{
    for (std::size_t i = 0; i < kEffect.clips.size(); ++i) {
        RenderImage& image = record.images[i];
        OfxStatus fetched = kOfxStatOK;
        // Any failure but want of memory goes on with a null handle, so that an effect's own pass
        // can do without that clip. DefaultBinder does not.
        image.handle = images.fetch(instance.clips[i], record.time, fetched);
        // The host's want of memory is the render's, so that the host can tell it apart.
        if (fetched == kOfxStatErrMemory) {
            return record.failure.fail(kOfxStatErrMemory, "no image of " + clipName(i) +
                                                              ": the host is out of memory");
        }
        if (const OfxStatus attached = bridge.attach(record, i); attached != kOfxStatOK) {
            return attached;
        }
    }
    // The images are handed to the pass in a second loop because form and kernels are known only
    // after the last attach, and DefaultBinder reads the kernels when it is made.
    if (const OfxStatus settled = bridge.settle(record); settled != kOfxStatOK) return settled;
    const std::unique_ptr<RenderPass> pass = passFor(record);
    for (std::size_t i = 0; i < kEffect.clips.size(); ++i) {
        if (const OfxStatus step = pass->imageFetched(record, i); step != kOfxStatOK) return step;
    }
    // A pass that sets `done` ends the render here with the step's status, and no parameter is
    // read.
    if (const OfxStatus step = pass->imagesFetched(record); step != kOfxStatOK || record.done) {
        return step;
    }
    const RenderImage& output = record.images[kEffect.clips.size() - 1];
    // Square pixels are assumed unless the effect asks for the output's ratio, which saves the
    // others a call to the host.
    record.values.outputPixelAspect = 1.0;
    if (kEffect.readsOutputPixelAspect && output.handle != nullptr) {
        record.values.outputPixelAspect = pixelAspectOf(output.handle);
    }
    for (std::size_t i = 0; i < kEffect.params.size(); ++i) {
        record.values.params[i] = readParam(kEffect.params[i], instance.params[i], record.time);
        // Parameters arrive one at a time, so while handling number i a pass may rely on those up
        // to i, not on later ones.
        if (const OfxStatus step = pass->paramRead(record, i); step != kOfxStatOK) return step;
    }
    if (const OfxStatus step = pass->run(record); step != kOfxStatOK || record.done) return step;
    return bridge.finish(record);
}

OfxStatus renderOnHostImages(RenderRecord& record, EffectInstance& instance, int x1, int y1)
{
    FetchedImages images;
    HostImages bridge(instance, x1, y1);
    return runPass(record, instance, images, bridge);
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
    // Checked before any image is fetched. Whether the clips will be images or buffers is not
    // known yet, so the image limit holds for both.
    if (const auto tooLarge = device->windowProblem(record.width, record.height)) {
        return record.failure.fail(kOfxStatFailed, *tooLarge);
    }
    // render() fills these two in only when the host enabled OpenCL; here they come from our own
    // device.
    record.context = device->context();
    record.queue = device->queue();
    // Declared before the bridge so as to be destroyed after it: the bridge waits for the device
    // first, and only then are the host's images, whose memory the kernels may be using directly,
    // released.
    FetchedImages images;
    MemoryImages bridge(*device, x1, y1);
    return runPass(record, instance, images, bridge);
}

}  // namespace

// Reads the host's arguments into the record, chooses the path and reports the outcome. Failures
// found after the instance is known pass through reportRender, which also clears an earlier
// message after a success.
OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs)
{
    const OfxPropertySuiteV1& props = *gSuites.property;
    RenderRecord record;
    props.propGetDouble(inArgs, kOfxPropTime, 0, &record.time);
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
        // A queue belongs to one context, so when the host gives only the queue, the context is
        // asked of it. HostImages::settle needs it to build the kernels.
        if (context == nullptr && queue != nullptr) {
            clGetCommandQueueInfo(static_cast<cl_command_queue>(queue), CL_QUEUE_CONTEXT,
                                  sizeof context, &context, nullptr);
        }
        record.context = static_cast<cl_context>(context);
        record.queue = static_cast<cl_command_queue>(queue);
    }

    EffectInstance* instance = lookupInstance(effect);
    // Without an instance there is no record to keep a message in, so the bare status is returned.
    if (instance == nullptr) return kOfxStatFailed;
    // windowSide gives -1 for a side it cannot accept. Stopping here keeps negative sizes away
    // from the casts to std::size_t further on.
    if (record.width < 0 || record.height < 0) {
        return reportRender(effect, *instance, kOfxStatFailed,
                            "the render window is inverted or too large");
    }
    // The first two window values are its lower-left corner, the point from which the bridges lay
    // out the clips' pixels.
    const OfxStatus status =
        enabled != 0 ? renderOnHostImages(record, *instance, window[0], window[1])
                     : renderOnOwnDevice(effect, record, *instance, window[0], window[1]);
    return reportRender(effect, *instance, status, record.failure.cause());
}

}  // namespace vekt
