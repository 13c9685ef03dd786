/*
 * Turns a byte string into a short run of OpenFX renders and returns the rules that run broke. One
 * bench, built on first use, holds the host, the loaded plug-ins and a second OpenCL context; each
 * input gets an instance of its own, set up once and rendered one to three times. The bytes are
 * read in a fixed order, so adding or moving a read changes what kept inputs mean. Around each
 * render the host's hooks are set and cleared, and its running counters are compared before and
 * after.
 */
#include "tests/fuzz/render_driver.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "host/plugin.h"
#include "host/property_set.h"
#include "host/plugin_search.h"
#include "host/recording_hooks.h"
#include "openfx/core.h"
#include "openfx/image_effect.h"
#include "openfx/opencl.h"
#include "tests/fuzz/fuzzed_settings.h"

namespace vekt::fuzzing {

namespace {

// Picked by index, as are the depths below, so another order or length makes kept inputs choose
// other values.
constexpr host::OpenCLForm kForms[] = {host::OpenCLForm::Preferred, host::OpenCLForm::Images,
                                       host::OpenCLForm::Buffers};

constexpr host::PixelDepth kDepths[] = {host::PixelDepth::Byte, host::PixelDepth::Short,
                                        host::PixelDepth::Half, host::PixelDepth::Float};

// Every plug-in of the build, loaded into one host once, and a second OpenCL context.
class RenderBench {
public:
    // Throws rather than leave a bench that proves little: without plug-ins drive would have
    // nothing to choose from, and without the second context a request for it would pass null, the
    // same as not asking.
    RenderBench() : other_(host::ComputeContext::create())
    {
        for (const auto& bundle : host::findBundles({VEKT_FUZZ_BUNDLE_DIR})) {
            auto plugin =
                std::make_unique<host::Plugin>(host_, host::PluginLibrary::open(bundle), 0);
            if (plugin->load() != kOfxStatOK || plugin->describe() != kOfxStatOK) {
                throw std::runtime_error(bundle.string() + " does not describe itself");
            }
            plugins_.push_back(std::move(plugin));
        }
        if (plugins_.empty() || other_ == nullptr)
            throw std::runtime_error("no plug-ins or no OpenCL device");
    }

    std::vector<std::string> drive(std::span<const std::uint8_t> input);
    host::Plugin* named(std::span<const std::uint8_t> input) const;

private:
    void renderOnce(FuzzInput& in, host::Plugin& plugin, host::Instance& instance,
                    std::vector<std::string>& broken);

    // Declared before host_, whose initialiser reads it; members are initialised in the order of
    // declaration.
    std::shared_ptr<host::RecordingHooks> hooks_ = std::make_shared<host::RecordingHooks>();
    host::Host host_{{.hooks = hooks_}};
    // Declared after host_, so that the plug-ins are destroyed before the host they were
    // constructed with.
    std::vector<std::unique_ptr<host::Plugin>> plugins_;
    std::unique_ptr<host::ComputeContext> other_;
};

// Makes no exception for an input the effect could do without; a false here only drops the rule
// that the render must succeed.
bool everyInputConnected(host::Instance& instance)
{
    for (const auto& clip : instance.object().clips()) {
        if (!clip->isOutput() && clip->source() == nullptr) return false;
    }
    return true;
}

// The longest identifier line looked for.
constexpr std::size_t kLongestIdentifier = 128;

std::optional<std::string> firstLine(std::span<const std::uint8_t> input)
{
    // One byte more than the longest identifier, to leave room for its newline: 128 characters
    // with the newline at index 128 still count, 129 characters do not.
    const auto end =
        input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), kLongestIdentifier + 1));
    const auto newline = std::find(input.begin(), end, std::uint8_t{'\n'});
    if (newline == end) return std::nullopt;
    return std::string(input.begin(), newline);
}

// Gives null both when there is no first line and when the line names no loaded plug-in. The bench
// keeps ownership of the plug-in returned.
host::Plugin* RenderBench::named(std::span<const std::uint8_t> input) const
{
    const std::optional<std::string> line = firstLine(input);
    if (!line) return nullptr;
    for (const auto& plugin : plugins_) {
        if (plugin->identifier() == *line) return plugin.get();
    }
    return nullptr;
}

std::vector<std::string> RenderBench::drive(std::span<const std::uint8_t> input)
{
    host::Plugin* chosen = named(input);
    // A name that was found is cut off with its newline, so "ab" and a newline take three bytes.
    // Otherwise the whole input, first line included, feeds the choices.
    FuzzInput in(chosen != nullptr ? input.subspan(firstLine(input)->size() + 1) : input);
    if (chosen == nullptr) chosen = plugins_[in.choice(plugins_.size())].get();
    host::Plugin& plugin = *chosen;
    const std::vector<std::string> contexts = plugin.supportedContexts();
    std::unique_ptr<host::Instance> instance =
        plugin.createInstance(contexts.at(in.choice(contexts.size())));
    instance->setDepth(kDepths[in.choice(std::size(kDepths))]);
    // The second branch stays near square pixels: -4 gives 0.5, 0 gives 1.0 and 4 gives 1.5.
    instance->setOutputPixelAspectRatio(in.flag() ? in.anyDouble() : 1.0 + in.between(-4, 4) / 8.0);
    connectSources(in, *instance);
    setParams(in, *instance);

    std::vector<std::string> broken;
    // The renders share one instance, so a later one meets whatever state an earlier one left in
    // it.
    const std::size_t renders = 1 + in.choice(3);
    for (std::size_t i = 0; i < renders; ++i) renderOnce(in, plugin, *instance, broken);
    // The host outlives this input, so its record is cleared, and only once the instance is gone,
    // to take in what its destruction may add.
    instance.reset();
    host_.clearSuiteRequests();
    return broken;
}

void RenderBench::renderOnce(FuzzInput& in, host::Plugin& plugin, host::Instance& instance,
                             std::vector<std::string>& broken)
{
    host::RenderRequest request;
    request.time = in.flag() ? in.anyDouble() : in.between(-3, 10);
    request.window = fuzzedWindow(in);
    request.openCL = in.choice(8) != 0;
    request.compute = in.flag() ? other_.get() : nullptr;
    std::map<std::string, host::ImageExtent> extents;
    for (const auto& clip : instance.object().clips()) {
        if (const auto extent = fuzzedExtent(in)) extents[clip->name()] = *extent;
    }
    // Captures a local by reference, so the hook must not outlive this call. A clip without an
    // entry gets no size of its own.
    hooks_->faults.openCLImageExtent = [&extents](const std::string& clip) {
        const auto found = extents.find(clip);
        return found == extents.end() ? std::nullopt : std::optional(found->second);
    };

    request.openCLForm = kForms[in.choice(std::size(kForms))];
    // A hostile host's buffer: one clip's row bytes and bounds as the input says. Only OpenCL
    // buffers can be checked against their size; a lie about memory is beyond any plug-in.
    std::string hostileClip;
    int hostileRowBytes = 0;
    std::array<int, 4> hostileBounds{};
    // The clip may also be the output, since the list of clips holds it too.
    if (in.choice(4) == 0) {
        const auto& clips = instance.object().clips();
        hostileClip = clips.at(in.choice(clips.size()))->name();
        hostileRowBytes = in.between(-80000, 80000);
        for (int& side : hostileBounds) side = in.between(-16, 48);
    }
    // Set only when an image really was changed. Choosing a clip is not enough, as the render may
    // never fetch it or may get it as an OpenCL image.
    bool altered = false;
    const bool openCL = request.openCL && plugin.rendersWithOpenCL();
    hooks_->faults.imageAltered = [&](const std::string& clip, host::PropertySet& image) {
        if (clip != hostileClip || !openCL ||
            image.getPointer(kOfxImageEffectPropOpenCLImage) != nullptr) {
            return;
        }
        image.assign(kOfxImagePropRowBytes, {hostileRowBytes});
        image.assign(kOfxImagePropBounds, {hostileBounds[0], hostileBounds[1], hostileBounds[2],
                                           hostileBounds[3]});
        altered = true;
    };

    // A reference to live counters that run on for the life of the bench, so the values before the
    // render are copied and only differences count.
    const host::HostCounters& counters = hooks_->counters;
    const int held = counters.imagesFetched - counters.imagesReleased;
    const int leftHeld = counters.imagesLeftHeld;
    const int unknown = counters.unknownImageReleases;
    const int fences = counters.fencesBroken;
    const OfxStatus status = instance.render(request).status;
    // Both hooks refer to locals of this call and would dangle in the next render.
    hooks_->faults.openCLImageExtent = nullptr;
    hooks_->faults.imageAltered = nullptr;

    // Compares balances, not totals: 7 fetched and 5 released before, then 10 and 8 after, leaves
    // 2 held both times, and the rule is kept.
    if (counters.imagesFetched - counters.imagesReleased != held ||
        counters.imagesLeftHeld != leftHeld) {
        broken.push_back("an image was not given back");
    }
    if (counters.unknownImageReleases != unknown) broken.push_back("an image was given back twice");
    if (counters.fencesBroken != fences)
        broken.push_back("memory outside an image or the window was written");
    // GPU effects keep these rules whether they render on OpenCL images or, when the request
    // has no OpenCL, on images in memory on their own device.
    if (!plugin.rendersWithOpenCL()) return;
    if (status != kOfxStatOK && status != kOfxStatFailed) {
        broken.push_back("a GPU render returned " + host::statusName(status));
    }
    // Holds whatever the images were; the next rule demands success only for a small window, every
    // input connected and no image altered.
    if (!windowIsValid(request.window) && status != kOfxStatFailed) {
        broken.push_back("a GPU render of an invalid window did not fail");
    }
    if (windowIsSmall(request.window) && everyInputConnected(instance) && !altered &&
        status != kOfxStatOK) {
        broken.push_back("a GPU render with every image at hand failed");
    }
}

// The static is built once, at the first call; if its constructor throws, the next call tries
// again.
RenderBench& bench()
{
    static RenderBench loaded;
    return loaded;
}

}  // namespace

std::vector<std::string> driveRender(std::span<const std::uint8_t> input)
{
    return bench().drive(input);
}

// Loads the plug-ins if nothing has yet, since the name is looked up among those of the bench.
std::optional<std::string> namedPlugin(std::span<const std::uint8_t> input)
{
    const host::Plugin* plugin = bench().named(input);
    return plugin != nullptr ? std::optional(plugin->identifier()) : std::nullopt;
}

}  // namespace vekt::fuzzing
