/*
 * Sets up one plug-in instance to render noise frames of a fixed size and depth, and gives access
 * to the device images it works on. The EffectRig constructor does the one-time work, from loading
 * the bundle to making the sources, and throws EffectUnavailable when the effect cannot be
 * measured. After that render() can be called repeatedly, while sourceImage() and outputImage()
 * ask the instance's image store for images in the rig's format.
 */
#include "bench/effect_rig.h"

#include <filesystem>

#include "bench/test_frames.h"
#include "host/gpu_image.h"
#include "host/plugin_library.h"
#include "openfx/image_effect.h"

namespace vekt::bench {

std::size_t FrameFormat::frameBytes() const
{
    // The casts come before the multiplication, so the product is taken in size_t and not in int.
    // A 3840x2160 float frame is 3840 * 2160 * 4 * 4 = 132,710,400 bytes.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 *
           host::bytesPerComponent(depth);
}

std::string FrameFormat::label() const
{
    return std::to_string(width) + "x" + std::to_string(height) + " " + depthLabel(depth);
}

std::string depthLabel(host::PixelDepth depth)
{
    switch (depth) {
    case host::PixelDepth::Byte: return "byte";
    case host::PixelDepth::Short: return "short";
    case host::PixelDepth::Half: return "half";
    case host::PixelDepth::Float: return "float";
    }
    return "?";
}

std::filesystem::path bundleOf(const std::string& deliverable)
{
    return std::filesystem::path(VEKT_BENCH_BUNDLE_DIR) / (deliverable + ".ofx.bundle");
}

bool isBuilt(const std::string& deliverable)
{
    // Looks for the binary inside the bundle, so a bundle folder without one counts as not built.
    return std::filesystem::exists(host::pluginBinary(bundleOf(deliverable)));
}

// Holds a reference to `effect`, which must outlive the rig. Any hooks in `options` are replaced
// by the rig's own, so that counters() sees what the host records.
EffectRig::EffectRig(const EffectCase& effect, const FrameFormat& format, host::HostOptions options)
    : effect_(effect), format_(format)
{
    hooks_ = std::make_shared<host::RecordingHooks>();
    options.hooks = hooks_;
    // The image-path ceiling runs on the rig's device images, so the rig hands images unless
    // it is told a form.
    if (options.openCLForm == host::OpenCLForm::Preferred)
        options.openCLForm = host::OpenCLForm::Images;
    host_ = std::make_unique<host::Host>(std::move(options));
    if (!isBuilt(effect.deliverable)) {
        throw EffectUnavailable(effect.deliverable + " is not built in this tree");
    }
    // The rig's compute() dereferences this pointer, so nothing that uses it may run without a
    // device.
    if (host_->compute() == nullptr) {
        throw EffectUnavailable("no OpenCL device: " + host_->computeError());
    }
    try {
        plugin_ = std::make_unique<host::Plugin>(
            *host_, host::PluginLibrary::open(bundleOf(effect.deliverable)), 0);
        instance_ = plugin_->createInstance(effect.context);
        for (const Setting& setting : effect.settings) {
            instance_->param(setting.param).setValue(setting.value, 0.0);
        }
    } catch (const std::exception& error) {
        throw EffectUnavailable(effect.deliverable + ": " + error.what());
    }
    instance_->setDepth(format.depth);
    // The output clip may end up at another depth than the one asked for; without this test the
    // figures would carry the wrong depth label.
    if (instance_->clip(kOfxImageEffectOutputClipName).depth() != format.depth) {
        throw EffectUnavailable(effect.deliverable + " does not render at " +
                                depthLabel(format.depth));
    }
    unsigned seed = 1;
    for (const std::string& clip : effect.inputs) {
        sources_.push_back(std::make_shared<host::StillSource>(
            *noiseFrame(format.depth, format.bounds(), seed++)));
        instance_->connect(clip, sources_.back());
    }
    // A generator has no input to take an image from, so the rig uploads a noise frame of its own
    // for sourceImage() to return.
    if (effect.inputs.empty()) {
        generatorSource_ =
            host::createGpuImage(compute(), format.depth, format.width, format.height);
        host::uploadGpuImage(compute(), generatorSource_.get(),
                             *noiseFrame(format.depth, format.bounds(), 1), format.bounds(),
                             format.depth);
    }
}

void EffectRig::render()
{
    host::RenderRequest request;
    request.window = format_.bounds();
    request.readOutput = false;
    const host::RenderOutcome outcome = instance_->render(request);
    if (outcome.status != kOfxStatOK) {
        std::string message =
            effect_.name + " failed to render (" + host::statusName(outcome.status) + ")";
        const std::string log = host_->programs().lastBuildLog();
        if (!log.empty()) message += ": " + log;
        throw std::runtime_error(message);
    }
}

cl_mem EffectRig::sourceImage()
{
    // sources_ has one entry per input, in the order of effect_.inputs, so the two front() calls
    // below mean the same clip.
    if (sources_.empty()) return generatorSource_.get();
    const std::string& clip = effect_.inputs.front();
    return instance_->gpuImages().source(compute(), clip, sources_.front()->frameAt(0.0),
                                         instance_->clip(clip).depth(), format_.bounds(),
                                         host_->hooks());
}

cl_mem EffectRig::outputImage()
{
    return instance_->gpuImages().output(compute(), format_.depth, format_.bounds(), std::nullopt,
                                         false, host_->hooks());
}

const host::Image* EffectRig::sourceFrame() const
{
    return sources_.empty() ? nullptr : sources_.front()->frameAt(0.0).get();
}

}  // namespace vekt::bench
