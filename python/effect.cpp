/*
 * Renders OFX effects for Python callers, from opening the host on an OpenCL device to handing
 * back a numpy array. Registry makes the process's host and plug-in catalogs when first needed,
 * and an Effect keeps one instance per context on top of them. A render takes the effect's turn,
 * picks the context from the inputs given, sets the parameters and opens the inputs while Python
 * can still be called, then drops the GIL for the host's work. Afterwards an exception from a
 * Python source is raised ahead of the host's own failure. The registry's mutex guards describing,
 * making and destroying instances; the effect's own mutex guards rendering.
 */
#include "python/effect.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <thread>

#include "front/contexts.h"
#include "front/param_text.h"
#include "front/parameters.h"
#include "front/text.h"
#include "host/opencl.h"
#include "host/plugin.h"
#include "host/plugin_search.h"
#include "host/window_limits.h"
#include "openfx/image_effect.h"
#include "openfx/message.h"
#include "openfx/param.h"
#include "python/errors.h"
#include "python/frames.h"

namespace vekt::python {

namespace {

// Matches the whole text, case included, so "Float" gives nullopt, which depthFor turns into an
// error that quotes it.
std::optional<host::PixelDepth> depthFromText(const std::string& text)
{
    static const std::map<std::string, host::PixelDepth> names = {
        {"byte", host::PixelDepth::Byte},   {"uint8", host::PixelDepth::Byte},
        {"short", host::PixelDepth::Short}, {"uint16", host::PixelDepth::Short},
        {"half", host::PixelDepth::Half},   {"float16", host::PixelDepth::Half},
        {"float", host::PixelDepth::Float}, {"float32", host::PixelDepth::Float},
    };
    const auto found = names.find(text);
    if (found == names.end()) return std::nullopt;
    return found->second;
}

// Must run with the GIL held, since it builds Python objects throughout. The dictionary has the
// same keys for every parameter: where there is no range or there are no options, the lists are
// empty rather than left out.
nb::dict describeParam(const host::Param& param)
{
    nb::dict row;
    row["name"] = param.name();
    row["label"] = front::label(param);
    row["type"] = front::typeName(param);
    row["dimension"] = param.dimension();
    row["integers"] = param.holdsIntegers();
    row["hidden"] = front::isSecret(param);
    row["hint"] = front::hint(param);
    row["units"] = front::unitText(param);
    // A string parameter's default is one string, while any other default is a list of numbers,
    // even when it has a single component.
    if (param.holdsString()) {
        row["default"] = param.properties().getString(kOfxParamPropDefault);
    } else {
        nb::list values;
        for (double value : front::propertyNumbers(param, kOfxParamPropDefault))
            values.append(value);
        row["default"] = values;
    }
    nb::list minimum;
    nb::list maximum;
    // The range text decides whether there is a range at all; without one, both lists stay empty
    // and the raw minimum and maximum properties are not passed on.
    if (!front::rangeText(param).empty()) {
        for (double value : front::propertyNumbers(param, kOfxParamPropMin)) minimum.append(value);
        for (double value : front::propertyNumbers(param, kOfxParamPropMax)) maximum.append(value);
    }
    row["minimum"] = minimum;
    row["maximum"] = maximum;
    nb::list choices;
    for (const std::string& option : front::choiceOptions(param)) choices.append(option);
    row["choices"] = choices;
    return row;
}

}  // namespace

// One input of a render: a still array, converted once the GIL is released, or frames from
// Python, of which the first has been fetched to learn the size and depth.
struct Input {
    std::string clip;
    std::optional<InputArray> still;
    std::shared_ptr<PythonFrames> frames;
    std::shared_ptr<const host::Image> first;
    int width = 0;
    int height = 0;
    int channels = 4;
    host::PixelDepth depth = host::PixelDepth::Float;
};

// What the host had counted before a render, so that what it says after belongs to the render.
struct HostMarks {
    int failedBuilds;
    std::size_t messages;
};

namespace {

// The inputs the call gives, as vekt-render's options would.
front::Inputs inputsOf(const RenderCall& call)
{
    const bool source = call.inputs.contains(kOfxImageEffectSimpleSourceClipName);
    const bool from = call.inputs.contains(kOfxImageEffectTransitionSourceFromClipName);
    const bool to = call.inputs.contains(kOfxImageEffectTransitionSourceToClipName);
    // Tested before the pairing below, so that source= together with just one of the transition's
    // clips gets this message and not the one about a missing partner.
    if (source && (from || to)) {
        throw KindError("give either source= (to a filter) or source_from= and source_to= (to a "
                        "transition), not both");
    }
    // Exactly one of the pair was given, and the message names the one that is there and the one
    // it needs.
    if (from != to)
        throw KindError(from ? "source_from= needs source_to=" : "source_to= needs source_from=");
    return source ? front::Inputs::Image : from ? front::Inputs::FromAndTo : front::Inputs::Nothing;
}

// Turns a clip name back into the Python keyword, so that errors speak of the argument the caller
// wrote.
std::string argumentName(const std::string& clip)
{
    if (clip == kOfxImageEffectTransitionSourceFromClipName) return "source_from";
    if (clip == kOfxImageEffectTransitionSourceToClipName) return "source_to";
    return "source";
}

// A still frame in one of the effect's kept images.
class StillFrame : public host::FrameSource {
public:
    explicit StillFrame(std::shared_ptr<const host::Image> image) : image_(std::move(image)) {}
    std::shared_ptr<const host::Image> frameAt(OfxTime) override { return image_; }
    // The range is the single frame 0, though frameAt gives the same image for whatever time the
    // host asks.
    OfxRangeD frameRange() const override { return {0.0, 0.0}; }

private:
    std::shared_ptr<const host::Image> image_;
};

// Needs the GIL. It sorts what the caller gave into a still array or a PythonFrames source, and
// learns the size, depth and channels either way, because the window and the output depth are
// settled before the host renders.
Input openInput(const std::string& clip, const nb::object& given, double time)
{
    Input input;
    input.clip = clip;
    const std::string what = argumentName(clip) + "=";
    InputArray array;
    // Tried first, because a numpy array also passes Python's sequence check and would otherwise
    // be taken for a list of frames.
    if (nb::try_cast(given, array)) {
        input.depth = depthOfArray(array, what);
        // Must come before the shape is read below: it throws unless the array has three
        // dimensions and both sides fit an int.
        input.channels = channelsOfArray(array, what);
        input.height = static_cast<int>(array.shape(0));
        input.width = static_cast<int>(array.shape(1));
        input.still = array;
        return input;
    }
    // Strings and bytes are sequences to Python too, so they are ruled out by name and reach the
    // error below.
    const bool sequence = PySequence_Check(given.ptr()) != 0 && !nb::isinstance<nb::str>(given) &&
                          !nb::isinstance<nb::bytes>(given);
    if (!sequence && PyCallable_Check(given.ptr()) == 0) {
        throw KindError(what +
                        " takes a numpy array, a sequence of arrays or a callable frame -> "
                        "array, not " +
                        std::string(nb::type_name(given.type()).c_str()));
    }
    input.frames = std::make_shared<PythonFrames>(given, argumentName(clip));
    // Calls into Python now, so a bad first frame throws straight to the caller. The converted
    // frame stays in the source's cache, and the host's request for this same time does not call
    // Python again.
    input.first = input.frames->fetchFirst(time);
    input.width = input.first->width();
    input.height = input.first->height();
    input.depth = input.first->depth();
    input.channels = input.frames->firstChannels();
    return input;
}

// The context for the inputs given, or what the effect takes in Python's words.
std::string contextOfInputs(const front::CatalogEntry& entry, front::Inputs inputs)
{
    try {
        // The front end's rules choose the context; the rest of the function only words a refusal,
        // according to the context the effect prefers.
        return front::contextFor(entry, inputs);
    } catch (const front::UsageError&) {
        const std::string own = front::preferredContext(entry);
        if (own == kOfxImageEffectContextFilter) {
            throw KindError(entry.shortName + " is a filter: give it an image with source=");
        }
        if (own == kOfxImageEffectContextTransition) {
            throw KindError(entry.shortName +
                            " is a transition: give it source_from= and source_to=");
        }
        if (own == kOfxImageEffectContextGenerator) {
            throw KindError(entry.shortName +
                            " is a generator: give it no source, only the size of the image to "
                            "make, such as size=(1920, 1080)");
        }
        // The effect prefers a context that is none of the three above, so no choice of arguments
        // would help and the message lists the contexts it has.
        std::vector<std::string> names;
        for (const std::string& context : entry.contexts)
            names.push_back(front::contextName(context));
        throw KindError(entry.shortName + " renders only in the " + front::join(names, ", ") +
                        " context, which vekt cannot drive");
    }
}

// Looks for the name as a case-sensitive part of the device's name, in the order the host lists
// devices. With "RTX" and two such cards, the first listed is taken.
std::optional<host::DeviceInfo> firstDeviceNamed(const std::string& name)
{
    for (host::DeviceInfo& device : host::listDevices()) {
        if (device.name.find(name) != std::string::npos) return std::move(device);
    }
    return std::nullopt;
}

// The source text goes straight after the quoted name, such as " (VEKT_OPENCL_DEVICE)" when the
// name came from the environment, and is empty when it came from an argument.
std::string noDeviceNamed(const std::string& name, const std::string& source)
{
    std::vector<std::string> names;
    for (const host::DeviceInfo& device : host::listDevices()) names.push_back(device.name);
    return "no OpenCL device's name contains \"" + name + "\"" + source +
           (names.empty() ? "; this machine has no OpenCL device with image support"
                          : "; the devices are: " + front::join(names, ", "));
}

// Why a window of this size cannot be rendered, as vekt-render says it of an image; nullopt
// when it can.
std::optional<std::string> windowProblem(long long width, long long height,
                                         const host::ComputeContext* device)
{
    // The sides come as long long so that their product cannot overflow: 65536 x 65536 is already
    // 4294967296, beyond an int.
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width > host::kLargestWindowSide || height > host::kLargestWindowSide ||
        width * height > host::kLargestWindowPixels) {
        return "it is " + size + " pixels, and the largest image is " +
               std::to_string(host::kLargestWindowSide) + " pixels a side and " +
               std::to_string(host::kLargestWindowPixels) + " pixels in all";
    }
    // Without a device to render on, only the host's own limits above apply.
    if (device == nullptr) return std::nullopt;
    if (auto beyond = host::beyondLargestImage(device->info(), width, height)) {
        return "it is " + size + " pixels, " + *beyond;
    }
    return std::nullopt;
}

// Holds the effect's turn to render for one call.
class RenderTurn {
public:
    RenderTurn(std::mutex& mutex, std::atomic<std::thread::id>& renderingThread,
               const std::string& name)
        : lock_(mutex, std::defer_lock), renderingThread_(renderingThread)
    {
        // A source callable that renders with this same effect would wait for itself.
        if (renderingThread_.load() == std::this_thread::get_id()) {
            throw std::runtime_error(name +
                                     " cannot render while giving a frame to its own render");
        }
        {
            // The GIL is let go while waiting, because the render that holds the lock may need it
            // to fetch a frame from Python; keeping it here would leave both threads waiting for
            // each other.
            nb::gil_scoped_release released;
            lock_.lock();
        }
        // Written only once the lock is held, so the stored id belongs to the thread whose turn it
        // is.
        renderingThread_ = std::this_thread::get_id();
    }
    RenderTurn(const RenderTurn&) = delete;
    RenderTurn& operator=(const RenderTurn&) = delete;
    // The body runs before lock_ is destroyed, so the id is cleared while the mutex is still held.
    // Cleared after the unlock, it could wipe the id of the next thread to take its turn.
    ~RenderTurn() { renderingThread_ = std::thread::id(); }

private:
    std::unique_lock<std::mutex> lock_;
    std::atomic<std::thread::id>& renderingThread_;
};

// The order of the clips is fixed, so for a transition the front input is source_from. Its depth
// and channel count then decide those of the result, while the size must be the same for both.
std::vector<Input> openInputs(const RenderCall& call)
{
    std::vector<Input> inputs;
    for (const char* clip :
         {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectTransitionSourceFromClipName,
          kOfxImageEffectTransitionSourceToClipName}) {
        if (const auto found = call.inputs.find(clip); found != call.inputs.end()) {
            inputs.push_back(openInput(clip, found->second, call.time));
        }
    }
    for (const Input& input : inputs) {
        if (input.width != inputs.front().width || input.height != inputs.front().height) {
            throw ShapeError("source_from= and source_to= must be of one size, not " +
                             std::to_string(inputs.front().width) + "x" +
                             std::to_string(inputs.front().height) + " and " +
                             std::to_string(input.width) + "x" + std::to_string(input.height));
        }
    }
    return inputs;
}

// The depth asked for, else the first input's, else bytes.
host::PixelDepth depthFor(const RenderCall& call, const std::vector<Input>& inputs)
{
    // A source_from of uint16 and a source_to of float32 render as Short when no depth is asked
    // for, since the first input decides.
    if (!call.depth) return inputs.empty() ? host::PixelDepth::Byte : inputs.front().depth;
    if (const auto named = depthFromText(*call.depth)) return *named;
    throw ShapeError("depth= takes byte, short, half or float (or uint8, uint16, float16, "
                     "float32, float64), not \"" +
                     *call.depth + "\"");
}

// The OpenCL form asked for, else the host's own choice.
host::OpenCLForm openCLFormFor(const RenderCall& call)
{
    if (!call.openCL) return host::OpenCLForm::Preferred;
    if (*call.openCL == "images") return host::OpenCLForm::Images;
    if (*call.openCL == "buffers") return host::OpenCLForm::Buffers;
    throw KindError("opencl= takes \"images\" or \"buffers\", not \"" + *call.openCL + "\"");
}

// Checks only that the object is a writable array. Its type and shape are compared with the
// rendered image in copyImageToArray.
std::optional<OutputArray> outputOf(const RenderCall& call)
{
    if (!call.out) return std::nullopt;
    OutputArray given;
    if (!nb::try_cast(*call.out, given)) throw KindError("out= takes a writable numpy array");
    return given;
}

}  // namespace

Registry::Registry(std::filesystem::path packagedPlugins)
    : packagedPlugins_(std::move(packagedPlugins))
{
}

// The environment is read only when the host is first made, so changing the variable later has no
// effect here. An empty value counts as unset, and a name that fits no device throws before a host
// exists, which leaves the next call free to try again.
host::Host& Registry::host()
{
    if (host_) return *host_;
    const char* wanted = std::getenv("VEKT_OPENCL_DEVICE");
    host::HostOptions options;
    if (wanted != nullptr && *wanted != '\0') {
        if (!firstDeviceNamed(wanted))
            throw ShapeError(noDeviceNamed(wanted, " (VEKT_OPENCL_DEVICE)"));
        options.deviceName = wanted;
    }
    host_ = std::make_unique<host::Host>(options);
    return *host_;
}

void Registry::chooseDevice(const std::string& name)
{
    // The device is looked up before anything changes, so an unknown name leaves both the
    // environment and the host as they were.
    const std::optional<host::DeviceInfo> chosen = firstDeviceNamed(name);
    if (!chosen) throw ShapeError(noDeviceNamed(name, ""));
    if (host_) {
        const host::ComputeContext* compute = host_->compute();
        // Devices are compared by handle and not by name, so a different part of the same device's
        // name is accepted and changes nothing.
        if (compute != nullptr && compute->device() == chosen->device) return;
        throw ShapeError("vekt renders on one OpenCL device a process, and this one already "
                         "renders on " +
                         (compute != nullptr ? compute->deviceName() : std::string("none")) +
                         ": choose the device with device= on the first Effect, or with "
                         "VEKT_OPENCL_DEVICE");
    }
    host::HostOptions options;
    options.deviceName = name;
    // The plug-ins choose their own device, when they render without the host's, by the same
    // rule.
    setenv("VEKT_OPENCL_DEVICE", name.c_str(), 1);
    host_ = std::make_unique<host::Host>(options);
}

front::PluginCatalog& Registry::catalog(const std::vector<std::filesystem::path>& extra)
{
    std::vector<std::filesystem::path> folders = extra;
    std::vector<std::filesystem::path> standard = host::standardPluginFolders();
    // The packaged folder goes just before the last standard one, so the standard list must not be
    // empty. With extra {A} and standard {P, S}, the search order is A, P, packaged, S.
    standard.insert(standard.end() - 1, packagedPlugins_);
    folders.insert(folders.end(), standard.begin(), standard.end());
    // The full ordered list is the key, so the same folders in another order make another catalog.
    // If making one throws, the entry stays null and the next call tries again.
    auto& catalog = catalogs_[folders];
    if (!catalog) catalog = std::make_unique<front::PluginCatalog>(host(), folders);
    return *catalog;
}

// The entry is held by reference and must outlive the effect. Sharing the registry keeps its host
// and catalogs alive for as long as an effect uses them.
Effect::Effect(std::shared_ptr<Registry> registry, const front::CatalogEntry& entry)
    : registry_(std::move(registry)), entry_(entry)
{
}

Effect::~Effect()
{
    // The instances are cleared by hand because members are destroyed after this body, when the
    // lock has already been let go. The registry is declared first and so goes last, after the
    // mutex it owns is released.
    std::lock_guard lock(registry_->mutex());
    instances_.clear();
}

nb::list Effect::params()
{
    nb::list rows;
    const std::string context = front::preferredContext(entry_);
    // An effect without a preferred context has nothing to describe and gives an empty list, not
    // an error.
    if (context.empty()) return rows;
    std::unique_lock lock(registry_->mutex());
    const OfxStatus status = entry_.plugin->describeInContext(context);
    const host::EffectObject* described = entry_.plugin->contextDescriptor(context);
    // A default reply counts as success, as it does for creating an instance; a missing descriptor
    // is a failure whatever the status says.
    if ((status != kOfxStatOK && status != kOfxStatReplyDefault) || described == nullptr) {
        throw RenderFailure(entry_.identifier + " failed to describe itself in the " +
                                front::contextName(context) + " context (" +
                                host::statusName(status) + ")",
                            "");
    }
    std::vector<const host::Param*> params;
    for (const auto& param : described->params().params()) {
        if (front::takesValue(*param)) params.push_back(param.get());
    }
    // Python objects are made only once the lock is let go: making one may collect an Effect,
    // whose destruction takes the lock.
    lock.unlock();
    for (const host::Param* param : params) rows.append(describeParam(*param));
    return rows;
}

// Called during the effect's turn, which protects instances_, while the registry's mutex covers
// the plug-in call. The instance is kept for later renders in the same context.
host::Instance& Effect::instanceFor(const std::string& context)
{
    auto& instance = instances_[context];
    if (!instance) {
        std::lock_guard lock(registry_->mutex());
        instance = entry_.plugin->createInstance(context);
        if (instance->createStatus() != kOfxStatOK &&
            instance->createStatus() != kOfxStatReplyDefault) {
            const std::string status = host::statusName(instance->createStatus());
            // Emptying the slot makes the next render try again; otherwise it would find the
            // failed instance and use it. The status text is taken first because the instance is
            // gone after this.
            instance.reset();
            throw RenderFailure(entry_.shortName + " could not make an instance (" + status + ")",
                                "");
        }
    }
    return *instance;
}

// Runs during the effect's turn and without the GIL. A use count of one means that only the slot
// holds the image, so its pixels may be overwritten or the image replaced without touching a frame
// in use.
std::shared_ptr<host::Image> Effect::stillImage(const std::string& clip, host::PixelDepth depth,
                                                int width, int height)
{
    for (std::shared_ptr<host::Image>& kept : stills_[clip]) {
        const bool fits =
            kept && kept->depth() == depth && kept->width() == width && kept->height() == height;
        if (fits && kept.use_count() == 1) return kept;
        // An empty slot, or a free one of the wrong size or depth, is filled with a new image.
        // After a change from 1920x1080 to 1280x720, each slot is replaced as it comes up.
        if (!kept || kept.use_count() == 1) {
            kept = std::make_shared<host::Image>(depth, host::Bounds{0, 0, width, height});
            return kept;
        }
    }
    // Both still held elsewhere: a new one, which the next frame may reuse.
    stills_[clip][0] = std::make_shared<host::Image>(depth, host::Bounds{0, 0, width, height});
    return stills_[clip][0];
}

nb::object Effect::render(const RenderCall& call)
{
    // Declared first and therefore destroyed last, so the turn covers everything up to the
    // returned array, including the release of the inputs.
    const RenderTurn turn(mutex_, renderingThread_, entry_.shortName);
    // The context is settled before any input is opened, so a wrong combination of arguments fails
    // without calling the caller's frame source.
    host::Instance& instance = instanceFor(contextOfInputs(entry_, inputsOf(call)));
    applySettings(instance, call.settings);
    std::vector<Input> inputs = openInputs(call);
    const host::Bounds window = windowFor(call, inputs);
    const host::PixelDepth depth = depthFor(call, inputs);
    const std::optional<OutputArray> out = outputOf(call);
    const host::OpenCLForm form = openCLFormFor(call);

    host::Host& host = instance.plugin().host();
    // Counted after the instance is made and just before rendering, so that what was said or
    // failed earlier is not blamed on this render.
    const HostMarks before{host.programs().failures(), host.messages().size()};
    host::RenderOutcome outcome = renderFrame(instance, inputs, window, depth, call.time, form);
    for (const Input& input : inputs) {
        // Comes before checkOutcome: a frame that failed in Python reaches the host as a null
        // image, and the caller should see the Python exception and not the render failure that
        // follows from it.
        if (input.frames) input.frames->rethrowProblem();
    }
    checkOutcome(outcome, before, call.time);
    // A plug-in may render at a depth of its own choosing; the caller gets the one asked for.
    host::Image output = outcome.output.depth() == depth ? std::move(outcome.output)
                                                         : convertedImage(outcome.output, depth);
    if (out) {
        // The call is const and the copy needs a mutable array handle; both handles refer to the
        // same pixels, so the caller gets back the very object passed as out=.
        OutputArray filled = *out;
        copyImageToArray(output, filled);
        return *call.out;
    }
    // The result has as many channels as the first input, so a three-channel source gives a
    // three-channel array; a generator's has four.
    return arrayFromImage(std::move(output), inputs.empty() ? 4 : inputs.front().channels);
}

void Effect::applySettings(host::Instance& instance, const std::vector<Setting>& settings)
{
    // The instance outlives the call, so without this a value set in one render would carry over
    // into the next.
    for (const auto& param : instance.object().params().params()) param->resetToDefault();
    for (const Setting& setting : settings) {
        // Settings are applied in the order given. An unknown name and an unusable value become
        // different exceptions, so that Python can tell them apart.
        try {
            front::applySetting(instance.object().params(),
                                {setting.name, setting.time, setting.value});
        } catch (const front::UnknownParameterError& error) {
            throw UnknownName(error.what(), UnknownName::Kind::Parameter);
        } catch (const front::ParameterError& error) {
            throw ShapeError(error.what());
        }
    }
}

// Takes the size from the inputs or from size=, and refuses both together or neither. The checks
// run before the host renders, so an image too large is refused with a reason.
host::Bounds Effect::windowFor(const RenderCall& call, const std::vector<Input>& inputs)
{
    if (!inputs.empty() && call.size) {
        throw KindError("size= is for generators; " + entry_.shortName +
                        " renders at the size of its input");
    }
    if (inputs.empty() && !call.size) {
        throw KindError(entry_.shortName +
                        " is a generator: give the size of the image to make, such as "
                        "size=(1920, 1080)");
    }
    const auto [width, height] =
        inputs.empty() ? *call.size : std::pair{inputs.front().width, inputs.front().height};
    if (width <= 0 || height <= 0) {
        throw ShapeError("size= must be two positive numbers, not (" + std::to_string(width) +
                         ", " + std::to_string(height) + ")");
    }
    // The device's image limits matter only to an effect that renders with OpenCL; for others the
    // pointer is null and just the host's limits are checked.
    const host::ComputeContext* device =
        entry_.plugin->rendersWithOpenCL() ? entry_.plugin->host().compute() : nullptr;
    if (const auto problem = windowProblem(width, height, device)) {
        throw ShapeError(entry_.shortName + " cannot render this image: " + *problem);
    }
    return {0, 0, width, height};
}

host::RenderOutcome Effect::renderFrame(host::Instance& instance, std::vector<Input>& inputs,
                                        host::Bounds window, host::PixelDepth depth, double time,
                                        host::OpenCLForm form)
{
    // Python sources take the GIL back for themselves when the host asks for a frame. From here to
    // the return nothing may touch a Python object directly.
    nb::gil_scoped_release released;
    instance.setDepth(depth);
    for (Input& input : inputs) {
        if (input.still) {
            std::shared_ptr<host::Image> image =
                stillImage(input.clip, input.depth, input.width, input.height);
            // Reads the numpy memory without the GIL; the array handle in the input keeps that
            // memory alive meanwhile.
            copyArrayToImage(*input.still, *image);
            // The source shares the image with the effect's slot, so the slot counts as in use
            // until the clip is disconnected after the render.
            instance.connect(input.clip, std::make_shared<StillFrame>(std::move(image)));
        } else {
            instance.connect(input.clip, input.frames);
        }
    }
    instance.setProjectWindow(
        {0.0, 0.0, static_cast<double>(window.x2), static_cast<double>(window.y2)});
    host::RenderRequest request;
    request.time = time;
    request.window = window;
    request.openCLForm = form;
    host::RenderOutcome outcome = instance.render(request);
    // The sources go now, so that no frame is kept past the call.
    for (const Input& input : inputs) instance.connect(input.clip, nullptr);
    return outcome;
}

void Effect::checkOutcome(const host::RenderOutcome& outcome, const HostMarks& before, double time)
{
    host::Host& host = entry_.plugin->host();
    const std::string& name = entry_.label;
    // Tested before the status, so a program that failed to build is reported with its log even if
    // the effect went on to return success.
    if (host.programs().failures() != before.failedBuilds) {
        throw RenderFailure("the OpenCL program of " + name + " did not build",
                            host.programs().lastBuildLog());
    }
    if (outcome.status == kOfxStatOK) return;
    std::string message = name + " could not render frame " + front::numberText(time) + " (" +
                          host::statusName(outcome.status) + ")";
    // The first error said names the cause, such as an image the host could not make; what
    // the effect says after it follows from it.
    const auto cause = std::find_if(
        outcome.messages.begin(), outcome.messages.end(), [](const host::HostMessage& said) {
            return said.type == kOfxMessageError || said.type == kOfxMessageFatal;
        });
    // The host's list is the fallback when the outcome holds no error. It is used only if it has
    // grown: with 3 messages before and 5 now, the fifth is quoted, and with 3 still, none is.
    const auto said = host.messages();
    if (cause != outcome.messages.end()) {
        message += ": " + cause->text;
    } else if (said.size() > before.messages) {
        message += ": " + said.back().text;
    }
    // The missing device is added to whatever cause was found, since it may be the real reason an
    // OpenCL effect failed.
    if (host.compute() == nullptr && entry_.plugin->rendersWithOpenCL()) {
        message += "; no OpenCL device: " + host.computeError();
    }
    throw RenderFailure(message, "");
}

}  // namespace vekt::python
