#include "framework/render_pass.h"

#include <limits>

#include "framework/host_suites.h"
#include "framework/kernel_cache.h"
#include "openfx/opencl.h"

namespace vekt {

FetchedImages::~FetchedImages()
{
    for (std::size_t i = 0; i < count_; ++i) gSuites.imageEffect->clipReleaseImage(images_[i]);
}

OfxPropertySetHandle FetchedImages::fetch(OfxImageClipHandle clip, OfxTime time)
{
    OfxPropertySetHandle image = nullptr;
    if (count_ == images_.size()) return nullptr;
    if (gSuites.imageEffect->clipGetImage(clip, time, nullptr, &image) != kOfxStatOK ||
        image == nullptr) {
        return nullptr;
    }
    images_[count_++] = image;
    return image;
}

bool KernelArguments::bind(const void* value, std::size_t size)
{
    return clSetKernelArg(kernel_, next_++, size, value) == CL_SUCCESS;
}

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

ParamValue readParam(const ParamDefinition& param, OfxParamHandle handle, OfxTime time)
{
    ParamValue value;
    double* c = value.components.data();
    const auto get = gSuites.parameter->paramGetValueAtTime;
    switch (param.kind) {
    case ParamKind::Double:
    case ParamKind::Transition: get(handle, time, &c[0]); break;
    case ParamKind::Double2D: get(handle, time, &c[0], &c[1]); break;
    case ParamKind::Rgb: get(handle, time, &c[0], &c[1], &c[2]); break;
    case ParamKind::Rgba: get(handle, time, &c[0], &c[1], &c[2], &c[3]); break;
    case ParamKind::Choice:
    case ParamKind::Boolean: get(handle, time, &value.integer); break;
    }
    return value;
}

OfxStatus enqueue(cl_command_queue queue, cl_kernel kernel, std::span<const int> sides)
{
    std::array<std::size_t, 2> global{};
    bool empty = false;
    for (std::size_t i = 0; i < sides.size(); ++i) {
        global[i] = static_cast<std::size_t>(sides[i]);
        empty = empty || sides[i] == 0;
    }
    const cl_int status =
        clEnqueueNDRangeKernel(queue, kernel, static_cast<cl_uint>(sides.size()), nullptr,
                               global.data(), nullptr, 0, nullptr, nullptr);
    return (status == CL_SUCCESS || empty) ? kOfxStatOK : kOfxStatFailed;
}

namespace {

// The length of a window side, or -1 when the window is inverted or too large for an int.
int windowSide(int from, int to)
{
    const long long side = static_cast<long long>(to) - from;
    return (side < 0 || side > std::numeric_limits<int>::max()) ? -1 : static_cast<int>(side);
}

bool bindParam(KernelArguments& args, ParamKind kind, const ParamValue& value)
{
    const auto& c = value.components;
    const auto narrow = [](double v) { return static_cast<float>(v); };
    switch (kind) {
    case ParamKind::Double:
    case ParamKind::Transition: return args.bind(narrow(c[0]));
    case ParamKind::Double2D: return args.bind(std::array{narrow(c[0]), narrow(c[1])});
    case ParamKind::Rgb:
        return args.bind(std::array{narrow(c[0]), narrow(c[1]), narrow(c[2]), 1.0f});
    case ParamKind::Rgba:
        return args.bind(std::array{narrow(c[0]), narrow(c[1]), narrow(c[2]), narrow(c[3])});
    case ParamKind::Choice:
    case ParamKind::Boolean: return args.bind(value.integer);
    }
    return false;
}

OfxStatus bindAndEnqueue(RenderSetup& setup)
{
    cl_kernel kernel = setup.record.kernels[0];
    KernelArguments args(kernel);
    RenderValues values;
    values.width = setup.width;
    values.height = setup.height;

    for (std::size_t i = 0; i < kEffect.clips.size(); ++i) {
        OfxPropertySetHandle image = setup.images.fetch(setup.record.clips[i], setup.time);
        if (image == nullptr) return kOfxStatFailed;
        const bool bound = args.bindImage(openCLImageOf(image));
        const bool isOutput = i + 1 == kEffect.clips.size();
        if (isOutput && kEffect.readsOutputPixelAspect) {
            values.outputPixelAspect = pixelAspectOf(image);
        }
        if (!bound) return kOfxStatFailed;
    }
    for (std::size_t i = 0; i < kEffect.params.size(); ++i) {
        const ParamDefinition& param = kEffect.params[i];
        values.params[i] = readParam(param, setup.record.params[i], setup.time);
        if (!bindParam(args, param.kind, values.params[i])) return kOfxStatFailed;
    }
    if (!args.bind(setup.width) || !args.bind(setup.height)) return kOfxStatFailed;
    if (kEffect.deriveArguments != nullptr) {
        DerivedArguments derived;
        kEffect.deriveArguments(values, derived);
        for (const std::uint32_t& value : derived.values()) {
            if (!args.bind(value)) return kOfxStatFailed;
        }
    }
    const std::array sides{setup.width, setup.height};
    return enqueue(setup.queue, kernel, sides);
}

}  // namespace

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs)
{
    const OfxPropertySuiteV1& props = *gSuites.property;
    OfxTime time = 0.0;
    props.propGetDouble(inArgs, kOfxPropTime, 0, &time);
    std::array<int, 4> window{};
    props.propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window.data());
    const int width = windowSide(window[0], window[2]);
    const int height = windowSide(window[1], window[3]);

    int enabled = 0;
    props.propGetInt(inArgs, kOfxImageEffectPropOpenCLEnabled, 0, &enabled);
    if (enabled == 0) return kOfxStatOK;

    void* context = nullptr;
    void* queue = nullptr;
    props.propGetPointer(inArgs, kOfxImageEffectPropOpenCLContext, 0, &context);
    props.propGetPointer(inArgs, kOfxImageEffectPropOpenCLCommandQueue, 0, &queue);
    if (context == nullptr && queue != nullptr) {
        clGetCommandQueueInfo(static_cast<cl_command_queue>(queue), CL_QUEUE_CONTEXT,
                              sizeof context, &context, nullptr);
    }

    EffectInstance* record = lookupInstance(effect);
    if (record == nullptr || width < 0 || height < 0) return kOfxStatFailed;
    ensureKernel(*record, static_cast<cl_context>(context));

    FetchedImages images;
    RenderSetup setup{effect,  *record, time, width, height, static_cast<cl_context>(context),
                      static_cast<cl_command_queue>(queue), images};
    return kEffect.render != nullptr ? kEffect.render(setup) : bindAndEnqueue(setup);
}

}  // namespace vekt
