/*
 * Answers the preview page: which effects and inputs there are, one rendered frame, or one source
 * frame. The constructor settles the list of usable effects, and each effect's instance is made on
 * first use and then kept, so render() resets its parameters every time. A render passes from
 * checks through settings, input frames and clip connections to renderFrame(), and displayed()
 * turns the result into top-down 8-bit RGBA. render() and source() take the same lock, because
 * they share the decoded frames.
 */
#include "cli/preview/preview_renderer.h"

#include <cfloat>
#include <chrono>
#include <climits>
#include <cstring>

#include "cli/contexts.h"
#include "cli/file_error.h"
#include "cli/frame_render.h"
#include "cli/image_module.h"
#include "cli/image_size.h"
#include "cli/param_text.h"
#include "cli/parameters.h"
#include "cli/pixel_rows.h"
#include "cli/text.h"
#include "host/opencl.h"
#include "openfx/image_effect.h"
#include "openfx/param.h"

namespace vekt::cli::preview {

namespace {

using nlohmann::json;

// Applies to the size asked of a generator, and is tighter than the 16384 that parseSize() lets
// through.
constexpr int kLargestPreviewSide = 4096;
constexpr std::size_t kMostSettings = 256;
// 4096 x 4096: 64 MB a frame as the page gets it.
constexpr std::size_t kLargestShownPixels = std::size_t{4096} * 4096;
// Decoded input frames kept between requests: a few frames of a sequence, or a few stills.
constexpr std::size_t kDecodedBytesKept = 256u << 20;
constexpr std::size_t kDecodedFramesKept = 16;

// The type as the page builds a control for it.
std::string controlKind(const host::Param& param)
{
    static const std::map<std::string, std::string> kinds = {
        {kOfxParamTypeInteger, "integer"},   {kOfxParamTypeDouble, "double"},
        {kOfxParamTypeBoolean, "boolean"},   {kOfxParamTypeChoice, "choice"},
        {kOfxParamTypeRGBA, "rgba"},         {kOfxParamTypeRGB, "rgb"},
        {kOfxParamTypeDouble2D, "double2d"}, {kOfxParamTypeInteger2D, "integer2d"},
        {kOfxParamTypeDouble3D, "double3d"}, {kOfxParamTypeInteger3D, "integer3d"},
        {kOfxParamTypeString, "string"},
    };
    const auto found = kinds.find(param.type());
    // A type not in the table gives an empty kind, which makes description() leave the parameter
    // out.
    return found != kinds.end() ? found->second : "";
}

// A bound as numbers, null where it is open (the type's own limit) or not given.
json bound(const host::Param& param, const char* property)
{
    const host::PropertySet& properties = param.properties();
    // A missing property gives a single null, whereas a present one gives a list with an entry per
    // component: integer minimums of 0 and INT_MIN become [0, null].
    if (!properties.has(property)) return nullptr;
    json values = json::array();
    if (param.holdsIntegers()) {
        for (int value : properties.getInts(property)) {
            values.push_back(value == INT_MIN || value == INT_MAX ? json(nullptr) : json(value));
        }
    } else {
        for (double value : properties.getDoubles(property)) {
            // Written as inequalities so that infinities count as open too; JSON has no number for
            // them.
            values.push_back(value <= -DBL_MAX || value >= DBL_MAX ? json(nullptr) : json(value));
        }
    }
    return values;
}

json describeParam(const host::Param& param)
{
    const host::PropertySet& properties = param.properties();
    json described = {
        {"name", param.name()},
        {"label", label(param)},
        {"kind", controlKind(param)},
        {"min", bound(param, kOfxParamPropMin)},
        {"max", bound(param, kOfxParamPropMax)},
        {"displayMin", bound(param, kOfxParamPropDisplayMin)},
        {"displayMax", bound(param, kOfxParamPropDisplayMax)},
        {"choices", choiceOptions(param)},
        {"hint", properties.has(kOfxParamPropHint) ? properties.getString(kOfxParamPropHint) : ""},
    };
    if (param.holdsString()) {
        described["default"] = properties.getString(kOfxParamPropDefault);
    } else {
        // bound() serves for the default as well, so a numeric default reaches the page as a list
        // even when it holds one value.
        described["default"] = bound(param, kOfxParamPropDefault);
    }
    return described;
}

// Quoted for a POSIX shell when it holds anything but plain characters.
std::string shellWord(const std::string& word)
{
    // An empty word is not plain: unquoted, it would vanish from the command line and shift the
    // words after it.
    const bool plain = !word.empty() &&
                       word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789_-.,/:=+@%") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Every `step`th pixel of every `step`th row: the pixels shown are pixels of the frame.
host::Image sampled(const host::Image& image, int step)
{
    const host::Bounds& bounds = image.bounds();
    // Sizes round up so that the last partial step still gives a pixel: width 5 at step 2 gives 3
    // columns, read from 0, 2 and 4, all inside the image.
    host::Image fewer(image.depth(),
                      {0, 0, (image.width() + step - 1) / step, (image.height() + step - 1) / step},
                      image.components());
    const std::size_t pixelBytes = image.bytesPerPixel();
    for (int y = 0; y < fewer.height(); ++y) {
        for (int x = 0; x < fewer.width(); ++x) {
            // The source may start away from the origin, so its corner is added; the smaller image
            // starts at 0, 0.
            std::memcpy(fewer.pixel(x, y),
                        image.pixel(bounds.x1 + x * step, bounds.y1 + y * step), pixelBytes);
        }
    }
    return fewer;
}

DisplayFrame displayed(const host::Image& full, bool straightAlpha)
{
    // A frame larger than kLargestShownPixels is shown at a whole fraction of its size, so that
    // what a page reader holds stays bounded whatever the file's size.
    int step = 1;
    // Finds the smallest step that fits: 8192x4096 is twice the limit, and step 2 brings it to
    // 4096x2048. The sides are widened before multiplying, since their product could overflow an
    // int.
    while (static_cast<std::size_t>((full.width() + step - 1) / step) *
               static_cast<std::size_t>((full.height() + step - 1) / step) >
           kLargestShownPixels) {
        ++step;
    }
    // Each stage keeps its result in a named image and then picks a reference to that or to its
    // input. A stage that is not needed copies no pixels, and the references stay valid to the end
    // of the function.
    const host::Image fewer = step > 1 ? sampled(full, step) : host::Image();
    const host::Image& image = step > 1 ? fewer : full;
    // 8-bit RGBA, as most frames are, goes out as it is, a row at a time.
    const bool ready = image.depth() == host::PixelDepth::Byte && image.components() == 4;
    const host::Image converted =
        ready ? host::Image() : host::convert(image, host::PixelDepth::Byte);
    const host::Image& rgba = ready ? image : converted;
    // Colours multiplied by alpha are shown as a PNG file of them holds them, so that the page
    // shows exactly what `vekt-render render -o x.png` writes.
    const bool unpremultiply = !straightAlpha && rgba.components() == 4 && !isOpaque(rgba);
    const host::Image straight = unpremultiply ? unpremultipliedAsPngHolds(rgba) : host::Image();
    const host::Image& bytes = unpremultiply ? straight : rgba;
    DisplayFrame frame{bytes.width(), bytes.height(), {}};
    frame.rgba.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
    const host::Bounds& bounds = bytes.bounds();
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
    std::size_t at = 0;
    // Host rows run upwards, so the walk starts at y2 - 1 to put the top row first, as the page
    // expects.
    for (int y = bounds.y2 - 1; y >= bounds.y1; --y) {
        if (bytes.components() == 4) {
            std::memcpy(&frame.rgba[at], bytes.pixel(bounds.x1, y), rowBytes);
            at += rowBytes;
            continue;
        }
        // Without four components, the pixel's first byte is taken as grey and made opaque: 100
        // becomes 100, 100, 100, 255.
        for (int x = bounds.x1; x < bounds.x2; ++x) {
            const auto grey = *reinterpret_cast<const std::uint8_t*>(bytes.pixel(x, y));
            for (int c = 0; c < 3; ++c) frame.rgba[at++] = grey;
            frame.rgba[at++] = 255;
        }
    }
    return frame;
}

// The number of inputs a request must bring. Any context other than transition and generator
// counts as having one source.
std::size_t inputsOf(const std::string& context)
{
    if (context == kOfxImageEffectContextTransition) return 2;
    if (context == kOfxImageEffectContextGenerator) return 0;
    return 1;
}

}  // namespace

PreviewRenderer::PreviewRenderer(Session& session, const AllowedFiles& files,
                                 CommandOptions command)
    : session_(session),
      files_(files),
      command_(std::move(command)),
      decoded_(kDecodedBytesKept, kDecodedFramesKept)
{
    for (const CatalogEntry& entry : session_.catalog().entries()) {
        // An effect is left out, without an error, when it has no context to use, fails to
        // describe itself there, or ends up without a descriptor. Later code relies on this and
        // uses the descriptor unchecked.
        const std::string context = preferredContext(entry);
        if (context.empty()) continue;
        const OfxStatus status = entry.plugin->describeInContext(context);
        // In OpenFX, the default reply means that the plug-in did not act on the call, which is
        // not a failure.
        if (status != kOfxStatOK && status != kOfxStatReplyDefault) continue;
        if (entry.plugin->contextDescriptor(context) == nullptr) continue;
        // Keeps a pointer into the catalogue, so the session's entries must stay in place as long
        // as this object.
        effects_.push_back({&entry, context});
    }
}

json PreviewRenderer::description()
{
    json effects = json::array();
    for (const Effect& effect : effects_) {
        json params = json::array();
        for (const auto& param :
             effect.entry->plugin->contextDescriptor(effect.context)->params().params()) {
            // Leaves out parameters that hold no value, secret ones, and types for which there is
            // no control.
            if (!takesValue(*param) || isSecret(*param) || controlKind(*param).empty()) continue;
            params.push_back(describeParam(*param));
        }
        effects.push_back({
            {"name", effect.entry->shortName},
            {"label", effect.entry->label},
            {"group", effect.entry->group},
            {"context", contextName(effect.context)},
            {"hidden", effect.entry->hidden},
            {"openCL", effect.entry->plugin->rendersWithOpenCL()},
            {"params", params},
        });
    }
    json inputs = json::array();
    for (const InputChoice& choice : files_.choices()) {
        inputs.push_back(
            {{"name", choice.name}, {"shown", choice.shown}, {"frames", choice.frames}});
    }
    // Without waiting for a render: the device and the program cache do not change under it.
    const host::ComputeContext* compute = session_.host().compute();
    // With no compute context, the device text carries the reason instead, so the page can still
    // show its effects and inputs.
    return {
        {"programsBuilt", session_.host().programs().builds()},
        {"effects", effects},
        {"inputs", inputs},
        {"device", compute != nullptr ? compute->deviceName() + " (" + compute->platformName() + ")"
                                      : "none: " + session_.host().computeError()},
    };
}

// Names are matched exactly, case included, and the first match wins.
const PreviewRenderer::Effect& PreviewRenderer::effect(const std::string& name) const
{
    for (const Effect& effect : effects_) {
        if (effect.entry->shortName == name) return effect;
    }
    throw BadRequest("no effect is called \"" + name + "\"");
}

host::Instance& PreviewRenderer::instance(const Effect& effect)
{
    // The first lookup adds an empty slot, which is filled at once. Should creation throw, the
    // slot stays empty and the next request tries again. The slot is shared state, so callers must
    // hold the rendering lock, as render() does.
    auto& kept = instances_[effect.entry->identifier];
    if (!kept) kept = effect.entry->plugin->createInstance(effect.context);
    return *kept;
}

PreviewResult PreviewRenderer::render(const PreviewRequest& request)
{
    // One request at a time: the kept instances are changed in place below, so two renders of the
    // same effect would mix their settings and inputs.
    const std::lock_guard lock(rendering_);
    const Effect& chosen = effect(request.effect);
    const std::size_t wanted = inputsOf(chosen.context);
    // Checked first because later steps rely on it: the clip table has two names, and
    // commandLine() tells the forms apart by the count alone.
    if (request.inputs.size() != wanted) {
        throw BadRequest(chosen.entry->shortName + " takes " + std::to_string(wanted) +
                         (wanted == 1 ? " input" : " inputs") + ", not " +
                         std::to_string(request.inputs.size()));
    }
    host::Bounds size;
    if (wanted == 0) {
        // Only a generator needs a size, since the others take theirs from the first input.
        // 5000x100 passes parseSize() and is refused by the check after it.
        size = parseSize(request.size, "size");
        if (size.width() > kLargestPreviewSide || size.height() > kLargestPreviewSide) {
            throw BadRequest("a preview is at most " + std::to_string(kLargestPreviewSide) +
                             " pixels on a side");
        }
    }
    if (request.settings.size() > kMostSettings) throw BadRequest("too many settings");

    // A copy, because a transition may gain a setting below; the same list is later passed to
    // commandLine(), so the command shown includes it.
    std::vector<std::string> settings = request.settings;
    if (chosen.context == kOfxImageEffectContextTransition) {
        // The name is compared without regard to case, so a differently written one still counts
        // as given. Without it, the preview shows the transition half-way.
        const bool given = std::any_of(settings.begin(), settings.end(), [](const auto& text) {
            return equalsIgnoringCase(parseSetting(text).name, kOfxImageEffectTransitionParamName);
        });
        if (!given) settings.push_back(std::string(kOfxImageEffectTransitionParamName) + "=0.5");
    }
    host::Instance& shown = instance(chosen);
    host::ParamSet& params = shown.object().params();
    // The instance still holds the values of the previous request; without this, a setting the
    // page no longer sends would stay in force.
    for (const auto& param : params.params()) param->resetToDefault();
    for (const std::string& text : settings) {
        const ParameterSetting setting = parseSetting(text);
        // Only plain values are taken, because the reset and the single frame shown leave no use
        // for keys.
        if (setting.time) throw BadRequest("the preview takes values, not keys: " + text);
        applySetting(params, setting);
    }

    std::vector<std::shared_ptr<PreviewInput>> inputs;
    for (const std::string& name : request.inputs) {
        inputs.push_back(std::make_shared<PreviewInput>(files_, name, decoded_));
    }
    const bool sequence = std::any_of(inputs.begin(), inputs.end(),
                                      [](const auto& files) { return files->isSequence(); });
    // Stills are read as frame 0 whatever the page asks. One sequence among the inputs is enough
    // for the requested frame to apply to all of them.
    const int frame = sequence ? request.frame : 0;
    std::vector<DecodedFrame> shownFrames;
    for (const auto& files : inputs) {
        // Tested before loading, so that a gap in a sequence is reported as a bad request naming
        // the file, not as a read error.
        if (!files->hasFrame(frame)) {
            throw BadRequest(files->path().filename().string() + " has no frame " +
                             std::to_string(frame));
        }
        shownFrames.push_back(files->load(frame));
    }

    // The first input sets the depth of the whole render, also for a transition whose second input
    // differs; a generator renders in 8 bits.
    const host::PixelDepth depth =
        shownFrames.empty() ? host::PixelDepth::Byte : shownFrames.front().depth;
    shown.setDepth(depth);
    // In the order of the request's inputs: the image the transition starts from, then the one it
    // goes to. A single input goes to the simple source clip instead.
    const char* clips[] = {kOfxImageEffectTransitionSourceFromClipName,
                           kOfxImageEffectTransitionSourceToClipName};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        shown.connect(inputs.size() == 1 ? kOfxImageEffectSimpleSourceClipName : clips[i],
                      inputs[i]);
    }
    // The render area follows the first input's bounds, which need not start at 0, or the size
    // asked of a generator.
    const host::Bounds window = shownFrames.empty() ? size : shownFrames.front().image->bounds();
    shown.setProjectWindow({static_cast<double>(window.x1), static_cast<double>(window.y1),
                            static_cast<double>(window.x2), static_cast<double>(window.y2)});
    session_.announceDevice(*chosen.entry);

    // Lets the render ask what went wrong while reading inputs; the first input with something to
    // say wins. It refers to the local list, so it must not outlive this call.
    const InputProblem problem = [&]() -> std::optional<std::string> {
        for (const auto& files : inputs) {
            if (auto said = files->problem()) return said;
        }
        return std::nullopt;
    };
    // A steady clock, so a change of the system time cannot distort the result. The frames loaded
    // above and the conversion for display below are outside the measured span.
    const auto start = std::chrono::steady_clock::now();
    const host::Image output = [&] {
        // The instance keeps its inputs connected, but not their frames.
        struct Releasing {
            std::vector<std::shared_ptr<PreviewInput>>& inputs;
            // Runs when the lambda is left, by return or by exception, so a failed render does not
            // keep its decoded frames either. On return, the output is complete before this
            // happens.
            ~Releasing()
            {
                for (const auto& files : inputs) files->release();
            }
        } releasing{inputs};
        return renderFrame(shown, frame, window, problem);
    }();
    const auto took = std::chrono::steady_clock::now() - start;

    PreviewResult result;
    // A generator's colours are straight, as the file written of them holds them.
    result.frame = displayed(output, shownFrames.empty() || shownFrames.front().straightAlpha);
    result.renderMilliseconds = std::chrono::duration<double, std::milli>(took).count();
    // The output's own depth is passed, since it decides the kind of file the command names.
    result.command = commandLine(chosen, request, inputs, settings, output.depth());
    return result;
}

DisplayFrame PreviewRenderer::source(const std::string& name, int frame)
{
    // Waits for a running render, since both use the decoded frames.
    const std::lock_guard lock(rendering_);
    PreviewInput files(files_, name, decoded_);
    const int at = files.isSequence() ? frame : 0;
    if (!files.hasFrame(at)) {
        throw BadRequest(files.path().filename().string() + " has no frame " + std::to_string(at));
    }
    // Held in a local so that the image outlives its conversion.
    const DecodedFrame read = files.load(at);
    return displayed(*read.image, read.straightAlpha);
}

// Writes out the command that renders the same picture outside the preview, as one line to paste
// into a shell.
std::string PreviewRenderer::commandLine(const Effect& effect, const PreviewRequest& request,
                                         const std::vector<std::shared_ptr<PreviewInput>>& inputs,
                                         const std::vector<std::string>& settings,
                                         host::PixelDepth depth) const
{
    std::vector<std::string> words = {"vekt-render", "render", effect.entry->shortName};
    if (inputs.size() == 1) {
        words.insert(words.end(), {"-i", inputs[0]->path().string()});
    } else if (inputs.size() == 2) {
        words.insert(words.end(),
                     {"--from", inputs[0]->path().string(), "--to", inputs[1]->path().string()});
    } else {
        words.insert(words.end(), {"--size", request.size});
    }
    // Half and float results are named as an EXR file, which can hold them; integer depths go to
    // PNG.
    const bool wide = depth == host::PixelDepth::Half || depth == host::PixelDepth::Float;
    words.insert(words.end(), {"-o", wide ? "preview.exr" : "preview.png"});
    const bool sequence = std::any_of(inputs.begin(), inputs.end(),
                                      [](const auto& files) { return files->isSequence(); });
    // For stills the page's frame number was not used, so the command leaves it out.
    if (sequence) words.insert(words.end(), {"--frames", std::to_string(request.frame)});
    for (const std::string& setting : settings) words.insert(words.end(), {"--set", setting});
    for (const auto& folder : command_.pluginPaths) {
        // Made absolute, so that the command also works from another folder.
        words.insert(words.end(), {"--plugin-path", std::filesystem::absolute(folder).string()});
    }
    if (!command_.device.empty()) words.insert(words.end(), {"--device", command_.device});
    std::string line;
    // Words are quoted one by one and only then joined, so a space within a path or value does not
    // split it: Title=two words becomes 'Title=two words'.
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + shellWord(word);
    return line;
}

}  // namespace vekt::cli::preview
