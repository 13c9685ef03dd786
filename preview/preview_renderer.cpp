/*
 * Renders effects for the preview page and turns the results into the bytes it shows. render()
 * checks the request and opens its inputs before it takes rendering_; under that lock it loads the
 * frames, sets up the effect's one kept instance and renders. The result and its first input stay
 * behind at full size for pixel() and save(), which read them under the same lock, and
 * framesRendered_ serves as the id of that frame. What the page gets is a copy, thinned out if
 * large, converted to 8-bit RGBA with its top row first, and measured for scopes on request.
 */
#include "preview/preview_renderer.h"

#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>

#include "front/contexts.h"
#include "front/frame_render.h"
#include "front/image_size.h"
#include "front/param_text.h"
#include "front/parameters.h"
#include "front/text.h"
#include "host/opencl.h"
#include "image_files/file_error.h"
#include "image_files/image_module.h"
#include "image_files/pixel_rows.h"
#include "openfx/image_effect.h"
#include "openfx/param.h"

namespace vekt::preview {

namespace {

using nlohmann::json;

// Bounds the size a request gives for an effect without inputs. With inputs, the window is the
// bounds of the first one and this limit is not consulted.
constexpr int kLargestPreviewSide = 4096;
constexpr std::size_t kMostSettings = 256;
// 4096 x 4096: 64 MB a frame as the page gets it.
constexpr std::size_t kLargestShownPixels = std::size_t{4096} * 4096;
// Decoded input frames kept between requests: a few frames of a sequence, or a few stills.
constexpr std::size_t kDecodedBytesKept = 256u << 20;
// Whichever limit is met first lets old frames go. Sixteen 1920 x 1080 frames of 8-bit RGBA come
// to about 127 MB, so there the count decides; 4096 x 4096 ones take 64 MB each, so four fill the
// bytes.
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
    // A type missing from the table gives an empty string, which description() takes as the sign
    // to leave the parameter out.
    const auto found = kinds.find(param.type());
    return found != kinds.end() ? found->second : "";
}

// A bound as numbers, null where it is open (the type's own limit) or not given.
json bound(const host::Param& param, const char* property)
{
    const host::PropertySet& properties = param.properties();
    if (!properties.has(property)) return nullptr;
    // One entry for each number the property holds, so the page can match them to components: a
    // lower bound of 0 for the first and none for the second gives [0, null].
    json values = json::array();
    if (param.holdsIntegers()) {
        for (int value : properties.getInts(property)) {
            values.push_back(value == INT_MIN || value == INT_MAX ? json(nullptr) : json(value));
        }
    } else {
        for (double value : properties.getDoubles(property)) {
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
        {"label", front::label(param)},
        {"kind", controlKind(param)},
        {"min", bound(param, kOfxParamPropMin)},
        {"max", bound(param, kOfxParamPropMax)},
        {"displayMin", bound(param, kOfxParamPropDisplayMin)},
        {"displayMax", bound(param, kOfxParamPropDisplayMax)},
        {"choices", front::choiceOptions(param)},
        {"hint", properties.has(kOfxParamPropHint) ? properties.getString(kOfxParamPropHint) : ""},
    };
    // A string's default is a single text. The others go through bound() and so arrive as an
    // array, even when the parameter has just one number.
    if (param.holdsString()) {
        described["default"] = properties.getString(kOfxParamPropDefault);
    } else {
        described["default"] = bound(param, kOfxParamPropDefault);
    }
    return described;
}

// Quoted for a POSIX shell when it holds anything but plain characters.
std::string shellWord(const std::string& word)
{
    // An empty word has to count as not plain: unquoted it would vanish from the command line and
    // shift the words after it. It comes out as two single quotes.
    const bool plain = !word.empty() &&
                       word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789_-.,/:=+@%") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds an
    // escaped quote and opens them again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Every `step`th pixel of every `step`th row from the top left, as the page counts them: the
// pixels shown are pixels of the frame.
host::Image sampled(const host::Image& image, int step)
{
    const host::Bounds& bounds = image.bounds();
    // The division rounds up so that a remainder still gets its pixel: 10 columns at step 4 give
    // (10 + 3) / 4 = 3, which are columns 0, 4 and 8.
    host::Image fewer(image.depth(),
                      {0, 0, (image.width() + step - 1) / step, (image.height() + step - 1) / step},
                      image.components());
    const std::size_t pixelBytes = image.bytesPerPixel();
    // Images run bottom to top.
    for (int down = 0; down < fewer.height(); ++down) {
        // Counting starts at the top row, y2 - 1. With rows 0 to 9 and step 4 it takes 9, 5 and 1,
        // which never falls below y1 because the height was rounded up in the same way.
        const int row = bounds.y2 - 1 - down * step;
        for (int x = 0; x < fewer.width(); ++x) {
            std::memcpy(fewer.pixel(x, fewer.height() - 1 - down),
                        image.pixel(bounds.x1 + x * step, row), pixelBytes);
        }
    }
    return fewer;
}

// A frame larger than kLargestShownPixels is shown at a whole fraction of its size, so that
// what a page reader holds stays bounded whatever the file's size; `least`, the fraction the
// page asked for, when that is smaller.
int shownStep(const host::Image& full, int least)
{
    // `least` has to be 1 or more, as it divides below. An 8192 x 8192 frame asked for at 1 ends
    // at step 2, since 4096 x 4096 is exactly the limit; asked for at 3 it stays at 3.
    int step = least;
    while (static_cast<std::size_t>((full.width() + step - 1) / step) *
               static_cast<std::size_t>((full.height() + step - 1) / step) >
           kLargestShownPixels) {
        ++step;
    }
    return step;
}

// The frame's own size, and the fraction of it shown.
void markStep(DisplayFrame& frame, const host::Image& full, int step)
{
    frame.step = step;
    frame.frameWidth = full.width();
    frame.frameHeight = full.height();
}

// Each stage makes a new image only when it is needed and otherwise passes on a reference to the
// one before, so that a small, opaque 8-bit RGBA frame is copied just once, into the result.
// Thinning out comes first, so that the later stages work on the pixels shown and not on the whole
// frame.
DisplayFrame asStored(const host::Image& full, bool straightAlpha, int least)
{
    const int step = shownStep(full, least);
    const host::Image fewer = step > 1 ? sampled(full, step) : host::Image();
    const host::Image& image = step > 1 ? fewer : full;
    // 8-bit RGBA, as most frames are, goes out as it is, a row at a time.
    const bool ready = image.depth() == host::PixelDepth::Byte && image.components() == 4;
    const host::Image converted =
        ready ? host::Image() : host::convert(image, host::PixelDepth::Byte);
    const host::Image& rgba = ready ? image : converted;
    // Colours multiplied by alpha are shown as a PNG file of them holds them, so that the page
    // shows exactly what `vekt-render render -o x.png` writes.
    const bool unpremultiply =
        !straightAlpha && rgba.components() == 4 && !image_files::isOpaque(rgba);
    const host::Image straight =
        unpremultiply ? image_files::unpremultipliedAsPngHolds(rgba) : host::Image();
    const host::Image& bytes = unpremultiply ? straight : rgba;
    DisplayFrame frame{.width = bytes.width(), .height = bytes.height()};
    frame.rgba.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
    const host::Bounds& bounds = bytes.bounds();
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
    std::size_t at = 0;
    // Images run bottom to top and the page's rows top to bottom, so this goes from the highest
    // row down while `at` moves forward through the result.
    for (int y = bounds.y2 - 1; y >= bounds.y1; --y) {
        if (bytes.components() == 4) {
            std::memcpy(&frame.rgba[at], bytes.pixel(bounds.x1, y), rowBytes);
            at += rowBytes;
            continue;
        }
        // An image without four components shows its first channel as grey, with full alpha. The
        // conversion above has made that channel a single byte.
        for (int x = bounds.x1; x < bounds.x2; ++x) {
            const auto grey = *reinterpret_cast<const std::uint8_t*>(bytes.pixel(x, y));
            for (int c = 0; c < 3; ++c) frame.rgba[at++] = grey;
            frame.rgba[at++] = 255;
        }
    }
    markStep(frame, full, step);
    return frame;
}

// Straight-alpha RGBA floats, rows top to bottom, of a float or half image.
std::vector<float> straightFloats(const host::Image& image, bool straightAlpha)
{
    const host::Image converted = image.depth() == host::PixelDepth::Float
                                      ? host::Image()
                                      : host::convert(image, host::PixelDepth::Float);
    const host::Image& floats = image.depth() == host::PixelDepth::Float ? image : converted;
    std::vector<float> rgba(static_cast<std::size_t>(floats.width()) * floats.height() * 4);
    const host::Bounds& bounds = floats.bounds();
    std::size_t at = 0;
    for (int y = bounds.y2 - 1; y >= bounds.y1; --y) {
        const auto* row = reinterpret_cast<const float*>(floats.pixel(bounds.x1, y));
        for (int x = 0; x < floats.width(); ++x, at += 4) {
            if (floats.components() != 4) {
                rgba[at] = rgba[at + 1] = rgba[at + 2] = row[x];
                rgba[at + 3] = 1.0f;
                continue;
            }
            const float* pixel = row + 4 * x;
            const float alpha = pixel[3];
            // An alpha of 0 would divide by zero, and one of 1 or more is left alone, so those
            // colours pass unchanged. Otherwise a premultiplied 0.2 at alpha 0.5 becomes 0.4.
            const bool divide = !straightAlpha && alpha > 0.0f && alpha < 1.0f;
            for (int c = 0; c < 3; ++c) rgba[at + c] = divide ? pixel[c] / alpha : pixel[c];
            rgba[at + 3] = alpha;
        }
    }
    return rgba;
}

// `x` and `y` count from the top left of the full frame. Without an image the result stays as
// constructed; outside the frame it has the depth and component count but no values, so a reader
// must not expect one value for each component.
StoredPixel storedPixel(const host::Image* image, int x, int y)
{
    StoredPixel stored;
    if (image == nullptr) return stored;
    const host::Bounds& bounds = image->bounds();
    const int column = bounds.x1 + x;
    const int row = bounds.y2 - 1 - y;  // images run bottom to top, files top to bottom
    stored.depth = image->depth();
    stored.components = image->components();
    if (!bounds.contains(column, row)) return stored;
    // Integer depths are scaled back to the whole numbers of the file, and rounding removes what
    // floating point leaves over: a byte channel read as 0.2 gives 51. Half and float values go
    // out as they are.
    const double scale = image->depth() == host::PixelDepth::Byte    ? 255.0
                         : image->depth() == host::PixelDepth::Short ? 65535.0
                                                                     : 1.0;
    for (int c = 0; c < image->components(); ++c) {
        const double value = image->channel(column, row, c);
        stored.values.push_back(scale == 1.0 ? value : std::round(value * scale));
    }
    return stored;
}

// The last frame and its input are kept for their values and for saving, at their full size,
// up to this much together: a frame of the largest 8-bit size and its input.
constexpr std::size_t kLargestKeptBytes = std::size_t{1} << 30;

constexpr const char* kTooLargeToKeep =
    "the last frame is too large to keep for its values (more than 1 GB with its input)";

void addScopes(DisplayFrame& frame)
{
    frame.scopes = measureScopes(frame.rgba, frame.width, frame.height);
}

// generatedSize() holds each request to this number, and prepared() relies on it: its table of
// clip names has two entries and is indexed by input. An effect taking more inputs needs a longer
// table.
std::size_t inputsOf(const std::string& context)
{
    if (context == kOfxImageEffectContextTransition) return 2;
    if (context == kOfxImageEffectContextGenerator) return 0;
    return 1;
}

}  // namespace

PreviewRenderer::PreviewRenderer(front::Session& session, const AllowedFiles& files,
                                 CommandOptions command, const DisplayTransforms& displays)
    : session_(session), files_(files), command_(std::move(command)),
      decoded_(kDecodedBytesKept, kDecodedFramesKept), displays_(displays)
{
    // Effects are described here once, so that description() can read their parameters at any
    // time. An effect without a context to use, or whose description fails, is left out and later
    // counts as unknown. The entries are kept by address, so the catalogue must not move or drop
    // them while this object lives.
    for (const front::CatalogEntry& entry : session_.catalog().entries()) {
        const std::string context = preferredContext(entry);
        if (context.empty()) continue;
        const OfxStatus status = entry.plugin->describeInContext(context);
        // kOfxStatReplyDefault is no failure: it is how a plugin says that it leaves an action to
        // the host's default.
        if (status != kOfxStatOK && status != kOfxStatReplyDefault) continue;
        if (entry.plugin->contextDescriptor(context) == nullptr) continue;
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
            // Left out are parameters that carry no value, secret ones, and those of a type
            // controlKind() has no name for.
            if (!front::takesValue(*param) || front::isSecret(*param) ||
                controlKind(*param).empty())
                continue;
            params.push_back(describeParam(*param));
        }
        effects.push_back({
            {"name", effect.entry->shortName},
            {"label", effect.entry->label},
            {"group", effect.entry->group},
            {"context", front::contextName(effect.context)},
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
    // nlohmann::json makes an object of a list whose elements are all pairs beginning with a
    // string, so a line added here must keep that shape or the whole answer turns into an array.
    return {
        {"programsBuilt", session_.host().programs().builds()},
        {"effects", effects},
        {"inputs", inputs},
        {"displays", displays_.displays()},
        {"colourConfig", displays_.source()},
        {"device", compute != nullptr ? compute->deviceName() + " (" + compute->platformName() + ")"
                                      : "none: " + session_.host().computeError()},
    };
}

// Float and half frames through the display transform the page chose; the others as stored.
DisplayFrame PreviewRenderer::displayed(const host::Image& full, bool straightAlpha,
                                        const ViewSettings& view, int least) const
{
    const bool wide =
        full.depth() == host::PixelDepth::Half || full.depth() == host::PixelDepth::Float;
    // Without a display chosen, float and half frames take the stored path too, where they are
    // converted to 8 bits directly.
    if (!wide || view.display.empty()) return asStored(full, straightAlpha, least);
    const int step = shownStep(full, least);
    const host::Image fewer = step > 1 ? sampled(full, step) : host::Image();
    const host::Image& image = step > 1 ? fewer : full;
    DisplayFrame frame{.width = image.width(), .height = image.height(), .throughDisplay = true};
    // Only the pixels left after thinning out go through the transform, so at a step above 1 the
    // clipping reported is that of the pixels shown, not of the full frame.
    std::vector<float> floats = straightFloats(image, straightAlpha);
    frame.clipping = displays_.toDisplay(view, floats, frame.rgba);
    markStep(frame, full, step);
    return frame;
}

const PreviewRenderer::Effect& PreviewRenderer::effect(const std::string& name) const
{
    for (const Effect& effect : effects_) {
        if (effect.entry->shortName == name) return effect;
    }
    throw BadRequest("no effect is called \"" + name + "\"");
}

host::Instance& PreviewRenderer::instance(const Effect& effect)
{
    // One instance for each effect, made when first asked for and used again by later renders, so
    // it comes back with the settings and clips of the last one; prepared() has to reset it. If
    // creation throws, the empty entry stays and the next request tries again. render() calls this
    // with rendering_ held, which guards the map.
    auto& kept = instances_[effect.entry->identifier];
    if (!kept) kept = effect.entry->plugin->createInstance(effect.context);
    return *kept;
}

PreviewResult PreviewRenderer::render(const PreviewRequest& request)
{
    const Effect& chosen = effect(request.effect);
    const host::Bounds size = generatedSize(chosen, request);
    const std::vector<std::string> settings = checkedSettings(chosen, request.settings);
    // Opened, and small frames decoded, before the renderer is taken, so that the frames a
    // playing page asks for ahead are decoded on spare cores while the one before renders.
    ReadInputs inputs = openInputs(request);
    std::shared_ptr<const host::Image> output;
    bool converted = false;
    PreviewResult result = [&] {
        // The lock ends with this lambda. Frames that loadAhead() left alone as too large are
        // decoded by loadFrames() inside it, so that two requests do not decode such frames at the
        // same moment.
        const std::lock_guard lock(rendering_);
        loadFrames(inputs);
        PreviewResult rendered = renderRead(chosen, request, settings, inputs, size, output);
        // Large frames are shown one at a time, as they render, so that what their conversions
        // hold stays bounded; small ones on the request's own thread, beside the next render.
        const bool large = output->sizeInBytes() > kLargestFrameAhead ||
                           (!inputs.frames.empty() &&
                            inputs.frames.front().image->sizeInBytes() > kLargestFrameAhead);
        if (large) {
            showFrames(rendered, *output, inputs, request);
            converted = true;
        }
        return rendered;
    }();
    // `output` and `inputs` share ownership of their pixels, so they stay valid here even if the
    // next render has already replaced the last frame.
    if (!converted) showFrames(result, *output, inputs, request);
    // Scopes are measured on the bytes just made for the page, not on the full frame, and so need
    // no lock.
    if (request.scopes) {
        addScopes(result.frame);
        if (result.source) addScopes(*result.source);
    }
    return result;
}

host::Bounds PreviewRenderer::generatedSize(const Effect& chosen,
                                            const PreviewRequest& request) const
{
    const std::size_t wanted = inputsOf(chosen.context);
    if (request.inputs.size() != wanted) {
        throw BadRequest(chosen.entry->shortName + " takes " + std::to_string(wanted) +
                         (wanted == 1 ? " input" : " inputs") + ", not " +
                         std::to_string(request.inputs.size()));
    }
    // Empty bounds stand for a size not yet known: renderRead() then takes the window from the
    // first input. The size in the request is read for generators alone.
    if (wanted != 0) return {};
    const host::Bounds size = front::parseSize(request.size, "size");
    if (size.width() > kLargestPreviewSide || size.height() > kLargestPreviewSide) {
        throw BadRequest("a preview is at most " + std::to_string(kLargestPreviewSide) +
                         " pixels on a side");
    }
    return size;
}

std::vector<std::string>
PreviewRenderer::checkedSettings(const Effect& chosen, const std::vector<std::string>& texts) const
{
    if (texts.size() > kMostSettings) throw BadRequest("too many settings");
    // Each is read before any frame is, so that a wrong one fails at once.
    std::vector<std::string> settings = texts;
    bool transitionGiven = false;
    for (const std::string& text : texts) {
        // The |= matters: it parses each text even after the transition has been found. With ||
        // the rest would be skipped, and a malformed one would fail only once the frames had been
        // read.
        transitionGiven |= front::equalsIgnoringCase(front::parseSetting(text).name,
                                                     kOfxImageEffectTransitionParamName);
    }
    // A transition is shown half way unless told otherwise.
    if (chosen.context == kOfxImageEffectContextTransition && !transitionGiven) {
        // Added to the list itself, so that the render and the command line shown for it both
        // carry the value.
        settings.push_back(std::string(kOfxImageEffectTransitionParamName) + "=0.5");
    }
    return settings;
}

PreviewRenderer::ReadInputs PreviewRenderer::openInputs(const PreviewRequest& request)
{
    ReadInputs read;
    for (const std::string& name : request.inputs) {
        read.files.push_back(std::make_shared<PreviewInput>(files_, name, decoded_));
    }
    const bool sequence = std::any_of(read.files.begin(), read.files.end(),
                                      [](const auto& files) { return files->isSequence(); });
    // Stills alone are read as frame 0, whatever number the page sends. One sequence among the
    // inputs is enough to make the number count, and a still beside it accepts any number.
    read.frame = sequence ? request.frame : 0;
    for (const auto& files : read.files) {
        if (!files->hasFrame(read.frame)) {
            throw BadRequest(files->path().filename().string() + " has no frame " +
                             std::to_string(read.frame));
        }
        // This may wait for room in the decoding budget, which is why it happens before rendering_
        // is taken: a render under way is not held up by it.
        files->loadAhead(read.frame);
    }
    // The rate comes from the first input only, and on request, because it means opening the file
    // once more to read its header.
    if (request.frameRate && !read.files.empty()) {
        read.framesPerSecond = read.files.front()->framesPerSecond(read.frame);
    }
    return read;
}

void PreviewRenderer::loadFrames(ReadInputs& inputs)
{
    // Keeps the order of the files, so that front() is the first input everywhere: its bounds set
    // the window, its depth the instance's, and its alpha the way the output is read.
    for (const auto& files : inputs.files) inputs.frames.push_back(files->load(inputs.frame));
}

// The effect's instance with the settings' values, connected to the inputs.
host::Instance& PreviewRenderer::prepared(const Effect& chosen,
                                          const std::vector<std::string>& settings,
                                          const ReadInputs& inputs, const host::Bounds& window,
                                          std::set<host::Param*>& keyed)
{
    host::Instance& shown = instance(chosen);
    host::ParamSet& params = shown.object().params();
    // The instance still has the values of the last request. Without this, a setting the page no
    // longer sends would go on acting.
    for (const auto& param : params.params()) param->resetToDefault();
    for (const std::string& text : settings) {
        const front::ParameterSetting setting = front::parseSetting(text);
        front::applySetting(params, setting);
        // A setting with a time sets a key, so the value at the frame rendered may be none of
        // those given; renderRead() reports it. The set takes a parameter with several keys once.
        if (setting.time) keyed.insert(&front::findParameter(params, setting.name));
    }
    // The first input's depth is used for the whole render; a generator, which has none, works in
    // 8 bits.
    shown.setDepth(inputs.frames.empty() ? host::PixelDepth::Byte : inputs.frames.front().depth);
    const char* clips[] = {kOfxImageEffectTransitionSourceFromClipName,
                           kOfxImageEffectTransitionSourceToClipName};
    // A single input goes to the simple source clip. Of two, the first is the one the transition
    // starts from and the second the one it goes to, the order in which commandLine() writes
    // --from and --to.
    for (std::size_t i = 0; i < inputs.files.size(); ++i) {
        shown.connect(inputs.files.size() == 1 ? kOfxImageEffectSimpleSourceClipName : clips[i],
                      inputs.files[i]);
    }
    shown.setProjectWindow({static_cast<double>(window.x1), static_cast<double>(window.y1),
                            static_cast<double>(window.x2), static_cast<double>(window.y2)});
    session_.announceDevice(*chosen.entry);
    return shown;
}

std::shared_ptr<const host::Image>
PreviewRenderer::renderOutput(host::Instance& shown, ReadInputs& inputs, const host::Bounds& window)
{
    // Called back by the frame render rather than read now, since a clip meets a missing or
    // unreadable frame only while the effect runs. The first input with something to say is the
    // one reported.
    const front::InputProblem problem = [&]() -> std::optional<std::string> {
        for (const auto& files : inputs.files) {
            if (auto said = files->problem()) return said;
        }
        return std::nullopt;
    };
    // The instance keeps its inputs connected, but not their frames.
    struct Releasing {
        std::vector<std::shared_ptr<PreviewInput>>& inputs;
        ~Releasing()
        {
            for (const auto& files : inputs) files->release();
        }
    } releasing{inputs.files};
    return std::make_shared<const host::Image>(
        front::renderFrame(shown, inputs.frame, window, problem));
}

PreviewResult PreviewRenderer::renderRead(const Effect& chosen, const PreviewRequest& request,
                                          const std::vector<std::string>& settings,
                                          ReadInputs& inputs, const host::Bounds& size,
                                          std::shared_ptr<const host::Image>& output)
{
    const host::Bounds window =
        inputs.frames.empty() ? size : inputs.frames.front().image->bounds();
    std::set<host::Param*> keyed;
    host::Instance& shown = prepared(chosen, settings, inputs, window, keyed);
    // A large frame kept is let go of before the next renders, so that two are never held.
    if (lastResult_ != nullptr && isLarge(*lastResult_)) forgetLast();
    // The time covers the render itself, with neither the loading of frames before it nor the
    // conversion for the page after it.
    const auto start = std::chrono::steady_clock::now();
    output = renderOutput(shown, inputs, window);
    const auto took = std::chrono::steady_clock::now() - start;

    PreviewResult result;
    const bool straightAlpha = straightOutput(inputs);
    result.framesPerSecond = inputs.framesPerSecond;
    // Raised only once a render has succeeded and under rendering_, so the number belongs to the
    // frame remember() is given next. A render that throws leaves the number as it was.
    result.frameId = ++framesRendered_;
    remember(output, inputs.frames.empty() ? nullptr : inputs.frames.front().image, straightAlpha);
    result.renderMilliseconds = std::chrono::duration<double, std::milli>(took).count();
    result.command = commandLine(chosen, request, inputs.files, settings, output->depth());
    for (const host::Param* param : keyed) {
        result.keyedValues[param->name()] = front::valueText(*param, param->valueAt(inputs.frame));
    }
    return result;
}

// A generator's colours are straight, as the file written of them holds them.
bool PreviewRenderer::straightOutput(const ReadInputs& inputs)
{
    return inputs.frames.empty() || inputs.frames.front().straightAlpha;
}

// Runs under rendering_ for large frames and without it for small ones, so it must work from its
// arguments and not from lastResult_, which another render may be replacing.
void PreviewRenderer::showFrames(PreviewResult& result, const host::Image& output,
                                 const ReadInputs& inputs, const PreviewRequest& request) const
{
    result.frame = displayed(output, straightOutput(inputs), request.view, request.step);
    if (request.withSource && !inputs.frames.empty()) {
        const DecodedFrame& first = inputs.frames.front();
        result.source = displayed(*first.image, first.straightAlpha, request.view, request.step);
    }
}

bool PreviewRenderer::isLarge(const host::Image& frame)
{
    // Counts pixels, while render() judges by bytes: a 4096 x 4096 RGBA float frame is 256 MB,
    // large enough there to be shown under the lock, but not large here.
    return static_cast<std::size_t>(frame.width()) * frame.height() > kLargestShownPixels;
}

void PreviewRenderer::remember(std::shared_ptr<const host::Image> result,
                               std::shared_ptr<const host::Image> source, bool straightAlpha)
{
    const std::size_t bytes = result->sizeInBytes() + (source ? source->sizeInBytes() : 0);
    // A frame that is not large is kept whatever its input takes. A large one must fit together
    // with its input: 8192 x 8192 RGBA floats are exactly 1 GB, so such a frame is kept alone but
    // not beside an input.
    const bool keep = !isLarge(*result) || bytes <= kLargestKeptBytes;
    lastResult_ = keep ? std::move(result) : nullptr;
    lastSource_ = keep ? std::move(source) : nullptr;
    lastTooLarge_ = !keep;
    lastStraightAlpha_ = straightAlpha;
}

void PreviewRenderer::forgetLast()
{
    lastResult_ = nullptr;
    lastSource_ = nullptr;
    // renderRead() calls this for a large frame. If the render after it fails, pixel() and save()
    // then give the size as the reason instead of claiming that nothing was rendered.
    lastTooLarge_ = true;
}

void checkSavedName(const std::string& fileName)
{
    constexpr std::size_t kLongestSavedName = 128;
    // No slash is among the characters allowed, so save() cannot be led to another folder by the
    // name, and the rule on the first character excludes "." and "..".
    const bool plain =
        !fileName.empty() && fileName.size() <= kLongestSavedName && fileName.front() != '.' &&
        fileName.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                   "0123456789._-") == std::string::npos;
    if (!plain) {
        throw BadRequest("a frame is saved under a plain file name of at most 128 letters, digits, "
                         "'.', '_' and '-', not beginning with '.'");
    }
    // The last extension counts, in lower case: FRAME.PNG passes and frame.png.txt does not.
    const std::string extension =
        front::lower(std::filesystem::path(fileName).extension().string());
    if (extension != ".png" && extension != ".exr" && extension != ".tif" && extension != ".tiff") {
        throw BadRequest("a frame is saved as .png, .exr, .tif or .tiff");
    }
}

std::filesystem::path PreviewRenderer::save(const std::string& beside, const std::string& fileName,
                                            std::uint64_t frameId)
{
    namespace fs = std::filesystem;
    checkSavedName(fileName);
    // Held until the file is written, so that the frame compared with `frameId` is the one saved
    // and no render replaces it halfway.
    const std::lock_guard lock(rendering_);
    if (lastTooLarge_) throw BadRequest(kTooLargeToKeep);
    if (lastResult_ == nullptr) throw BadRequest("no frame has been rendered yet");
    // If the page shows frame 7 and another render has made 8, saving would write a picture its
    // reader has not seen.
    if (frameId != framesRendered_) {
        throw Conflict("another frame has been rendered since the one shown; save again");
    }
    // The input's own folder, found as reading it finds it: inside the folders named.
    const fs::path input = files_.resolve(beside);
    std::error_code error;
    // When the resolved path itself names nothing on disk, its parent folder is used instead.
    // canonical() follows links, so the frame lands beside the real file and not beside a link to
    // it.
    const fs::path real =
        fs::canonical(fs::exists(input, error) ? input : input.parent_path(), error);
    if (error) throw image_files::FileError(input.filename().string() + " does not exist");
    const fs::path folder = fs::is_directory(real, error) ? real : real.parent_path();
    const fs::path target = folder / fileName;
    // symlink_status() looks at a link itself, so a link whose target is gone still counts as a
    // file that is there; exists() on the path would report it as absent.
    if (fs::exists(fs::symlink_status(target, error))) {
        throw Conflict(fileName + " is there already: the preview replaces no file");
    }
    // The file type may not hold the depth of the frame, so the frame is converted to the depth
    // the file will have, and only if the two differ.
    const host::PixelDepth depth = image_files::depthHeld(target, lastResult_->depth());
    const host::Image converted =
        depth == lastResult_->depth() ? host::Image() : host::convert(*lastResult_, depth);
    image_files::writeImage(target, depth == lastResult_->depth() ? *lastResult_ : converted,
                            lastStraightAlpha_);
    return target;
}

PixelValues PreviewRenderer::pixel(int x, int y)
{
    const std::lock_guard lock(rendering_);
    if (lastTooLarge_) throw BadRequest(kTooLargeToKeep);
    if (lastResult_ == nullptr) throw BadRequest("no frame has been rendered yet");
    PixelValues values;
    values.frameId = framesRendered_;
    values.width = lastResult_->width();
    values.height = lastResult_->height();
    // Both are read at the same place, counted from the top left of the full-size frame, so a page
    // showing a thinned-out frame must multiply by its step first. For a generator the source is
    // null and stays without values.
    values.result = storedPixel(lastResult_.get(), x, y);
    values.source = storedPixel(lastSource_.get(), x, y);
    return values;
}

DisplayFrame PreviewRenderer::source(const std::string& name, int frame, const ViewSettings& view,
                                     bool scopes)
{
    PreviewInput files(files_, name, decoded_);
    const int at = files.isSequence() ? frame : 0;
    if (!files.hasFrame(at)) {
        throw BadRequest(files.path().filename().string() + " has no frame " + std::to_string(at));
    }
    files.loadAhead(at);
    DisplayFrame shown = [&] {
        // Large frames read and frames converted one at a time, as renders are, so that what
        // they hold stays bounded.
        const std::lock_guard lock(rendering_);
        // Nothing here touches the last frame or its id, so looking at an input leaves pixel() and
        // save() with the last render. The step of 1 shows the input whole unless it is above the
        // limit for shown pixels.
        const DecodedFrame read = files.load(at);
        return displayed(*read.image, read.straightAlpha, view, 1);
    }();
    if (scopes) addScopes(shown);
    return shown;
}

std::string PreviewRenderer::commandLine(const Effect& effect, const PreviewRequest& request,
                                         const std::vector<std::shared_ptr<PreviewInput>>& inputs,
                                         const std::vector<std::string>& settings,
                                         host::PixelDepth depth) const
{
    std::vector<std::string> words = {"vekt-render", "render", effect.entry->shortName};
    // The number of inputs alone tells the cases apart: one for a filter, two for a transition,
    // none for a generator, which needs its size written out.
    if (inputs.size() == 1) {
        words.insert(words.end(), {"-i", inputs[0]->path().string()});
    } else if (inputs.size() == 2) {
        words.insert(words.end(),
                     {"--from", inputs[0]->path().string(), "--to", inputs[1]->path().string()});
    } else {
        words.insert(words.end(), {"--size", request.size});
    }
    const bool wide = depth == host::PixelDepth::Half || depth == host::PixelDepth::Float;
    // Half and float results are named as EXR because PNG holds only integer samples.
    words.insert(words.end(), {"-o", wide ? "preview.exr" : "preview.png"});
    const bool sequence = std::any_of(inputs.begin(), inputs.end(),
                                      [](const auto& files) { return files->isSequence(); });
    if (sequence) words.insert(words.end(), {"--frames", std::to_string(request.frame)});
    for (const std::string& setting : settings) words.insert(words.end(), {"--set", setting});
    for (const auto& folder : command_.pluginPaths) {
        // Made absolute so that the command still finds the plugins when it is run from another
        // folder.
        words.insert(words.end(), {"--plugin-path", std::filesystem::absolute(folder).string()});
    }
    if (!command_.device.empty()) words.insert(words.end(), {"--device", command_.device});
    std::string line;
    // Quoting comes last and word by word, so a path with spaces stays one argument while the
    // spaces between words still part them.
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + shellWord(word);
    return line;
}

}  // namespace vekt::preview
