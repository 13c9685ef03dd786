/*
 * Builds an effect instance from a plug-in's context descriptor, keeps the depth and connection
 * properties of its clips up to date, and runs its renders. Connecting a clip or changing the
 * depth marks the clip preferences stale, and the next render or query of the output depth applies
 * them before going on. A render covers its window in one piece or tile by tile, and each piece
 * takes the same path: build the arguments, set up an ActiveRender, send the render action, then
 * collect the output and messages. One mutex guards the kept output buffer and another the
 * persistent message.
 */
#include "host/instance.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "host/host.h"
#include "host/plugin.h"
#include "host/render_state.h"
#include "host/schemas.h"
#include "openfx/image_effect.h"
#include "openfx/opencl.h"

namespace vekt::host {

namespace {

ParamSet instanceParams(const ParamSet& descriptorParams)
{
    ParamSet params(descriptorParams);
    for (const auto& param : params.params()) param->resetToDefault();
    return params;
}

// Works on a copy, so declaring the instance's properties leaves the descriptor as it was for
// later instances.
PropertySet instanceProperties(const EffectObject& descriptor, const std::string& context)
{
    PropertySet properties = descriptor.properties();
    declareInstanceProperties(properties, context);
    return properties;
}

// True for a list holding alpha and nothing else; a clip that lists alpha beside RGBA, or lists
// nothing, is not alpha-only.
bool supportsOnlyAlpha(const PropertySet& clipProperties)
{
    const auto components = clipProperties.getStrings(kOfxImageEffectPropSupportedComponents);
    return components.size() == 1 && components.front() == kOfxImageComponentAlpha;
}

}  // namespace

// Throws PluginError when the plug-in has no descriptor for the context. A create action that
// fails does not throw: its status is kept for the caller to read from createStatus().
Instance::Instance(Plugin& plugin, std::string context)
    : plugin_(plugin), context_(std::move(context))
{
    const EffectObject* descriptor = plugin.contextDescriptor(context_);
    if (descriptor == nullptr) {
        throw PluginError(plugin.identifier() + " not described in " + context_);
    }
    object_ = std::make_unique<EffectObject>(plugin.host(), EffectObject::Kind::Instance,
                                             instanceProperties(*descriptor, context_),
                                             instanceParams(descriptor->params()));
    object_->setInstance(this);
    object_->properties().assign(kOfxImageEffectPropPluginHandle,
                                 {static_cast<void*>(handleOf(plugin.descriptor()))});
    for (const auto& definition : descriptor->clips()) {
        PropertySet properties = definition->properties();
        declareClipInstanceProperties(properties);
        Clip& clip = object_->addClip(definition->name(), std::move(properties));
        clip.setAlphaOnly(supportsOnlyAlpha(clip.properties()));
        clip.connect(nullptr);
    }
    // Needs the clips added above, since it walks them, and comes before the create action so that
    // the plug-in finds depths and unmapped properties already set.
    setDepth(PixelDepth::Float);
    createStatus_ = plugin_.action(kOfxActionCreateInstance, handle(), nullptr, nullptr);
}

// The action goes out in the destructor's body, while object_ still exists, because the handle
// passed refers to it.
Instance::~Instance()
{
    plugin_.action(kOfxActionDestroyInstance, handle(), nullptr, nullptr);
}

Clip& Instance::clip(std::string_view name)
{
    Clip* clip = object_->findClip(name);
    if (clip == nullptr) {
        throw PluginError(plugin_.identifier() + " has no clip " + std::string(name) + " in " +
                          context_);
    }
    return *clip;
}

Param& Instance::param(std::string_view name)
{
    Param* param = object_->params().find(name);
    if (param == nullptr) {
        throw PluginError(plugin_.identifier() + " has no parameter " + std::string(name));
    }
    return *param;
}

// A null source disconnects the clip. The unmapped properties depend on whether there is a source,
// so they are written again after the change.
void Instance::connect(std::string_view clipName, std::shared_ptr<FrameSource> source)
{
    clip(clipName).connect(std::move(source));
    describeUnmapped();
    preferencesStale_ = true;
}

void Instance::describeUnmapped()
{
    for (const auto& clip : object_->clips()) {
        const bool output = clip->isOutput();
        const bool connected = output || clip->source() != nullptr;
        // An input reports the depth asked of setDepth, not the one its clip was given: with Half
        // asked of an effect that supports only Float, the clip is at Float but its unmapped depth
        // is Half.
        const PixelDepth depth = output ? clip->depth() : inputDepth_;
        const char* components = !connected         ? kOfxImageComponentNone
                                 : clip->alphaOnly() ? kOfxImageComponentAlpha
                                                     : kOfxImageComponentRGBA;
        PropertySet& properties = clip->properties();
        properties.assign(kOfxImageClipPropUnmappedPixelDepth,
                          {std::string(connected ? depthName(depth) : kOfxBitDepthNone)});
        properties.assign(kOfxImageClipPropUnmappedComponents, {std::string(components)});
    }
}

// May send the clip-preferences action to the plug-in first, as the preferences can change the
// output clip's depth.
PixelDepth Instance::outputDepth()
{
    if (preferencesStale_) applyClipPreferences();
    return clip(kOfxImageEffectOutputClipName).depth();
}

void Instance::setDepth(PixelDepth depth)
{
    std::vector<PixelDepth> supported;
    for (const std::string& name :
         object_->properties().getStrings(kOfxImageEffectPropSupportedPixelDepths)) {
        // Names that depthFromName does not know are skipped; if none remain, the requested depth
        // is used unchanged.
        if (const auto known = depthFromName(name)) supported.push_back(*known);
    }
    // Sorting and the search below compare enumerators, so PixelDepth must stay declared from
    // shallowest to deepest.
    std::sort(supported.begin(), supported.end());
    // The shallowest supported depth that loses nothing, else the deepest there is.
    PixelDepth chosen = depth;
    if (!supported.empty()) {
        // With Byte and Float supported, Short finds Float; with Byte and Short supported, Float
        // finds nothing and falls back to Short.
        const auto deeper = std::lower_bound(supported.begin(), supported.end(), depth);
        chosen = deeper != supported.end() ? *deeper : supported.back();
    }
    for (const auto& clip : object_->clips()) clip->setDepth(chosen);
    inputDepth_ = depth;
    // Must follow both assignments: the output's unmapped depth is read from its clip, the inputs'
    // from inputDepth_.
    describeUnmapped();
    preferencesStale_ = true;
}

void Instance::setOutputPixelAspectRatio(double ratio)
{
    clip(kOfxImageEffectOutputClipName).setPixelAspectRatio(ratio);
    object_->properties().assign(kOfxImageEffectPropProjectPixelAspectRatio, {ratio});
}

namespace {

PropertySet renderArguments(const RenderRequest& request, bool openCL, ComputeContext* compute,
                            ContextProperty contextProperty, bool offered)
{
    using T = PropertyType;
    const Bounds& w = request.window;
    PropertySet in;
    in.declare(kOfxPropTime, T::Double, 1, {request.time}, true);
    in.declare(kOfxImageEffectPropFieldToRender, T::String, 1, {std::string(kOfxImageFieldNone)},
               true);
    in.declare(kOfxImageEffectPropRenderWindow, T::Int, 4, {w.x1, w.y1, w.x2, w.y2}, true);
    in.declare(kOfxImageEffectPropRenderScale, T::Double, 2, {1.0, 1.0}, true);
    in.declare(kOfxImageEffectPropSequentialRenderStatus, T::Int, 1, {0}, true);
    in.declare(kOfxImageEffectPropInteractiveRenderStatus, T::Int, 1, {0}, true);
    // A host without OpenCL renders has no word for them.
    if (!offered) return in;
    in.declare(kOfxImageEffectPropOpenCLEnabled, T::Int, 1, {openCL ? 1 : 0}, true);
    // Stays null for a render in host memory, even when the host has a device.
    void* queue = openCL && compute != nullptr ? compute->queue() : nullptr;
    in.declare(kOfxImageEffectPropOpenCLCommandQueue, T::Pointer, 1, {queue}, true);
    // Absent leaves the property undeclared, while Null declares it with a null pointer, so a
    // plug-in can meet either form. Given also yields null when the render does not use OpenCL.
    if (contextProperty != ContextProperty::Absent) {
        const bool given =
            contextProperty == ContextProperty::Given && openCL && compute != nullptr;
        void* context = given ? compute->context() : nullptr;
        in.declare(kOfxImageEffectPropOpenCLContext, T::Pointer, 1, {context}, true);
    }
    return in;
}

}  // namespace

// The smallest range covering all connected sources, gaps included: 1 to 10 and 15 to 20 give 1 to
// 20. With nothing connected it is 0 to 0.
OfxRangeD Instance::frameRange() const
{
    std::optional<OfxRangeD> range;
    for (const auto& clip : object_->clips()) {
        if (clip->source() == nullptr) continue;
        const OfxRangeD frames = clip->source()->frameRange();
        range = range
                    ? OfxRangeD{std::min(range->min, frames.min), std::max(range->max, frames.max)}
                    : frames;
    }
    return range.value_or(OfxRangeD{0.0, 0.0});
}

RenderOutcome Instance::render(const RenderRequest& request)
{
    const std::optional<ImageExtent>& tile = plugin_.host().options().tileSize;
    // The tile's sides must be positive because they are the loop steps in renderTiled. An empty
    // window would give no tiles, so it goes to renderWhole, which still sends the action.
    const bool tiled =
        tile && tile->width > 0 && tile->height > 0 && !request.window.empty() &&
        plugin_.descriptor().properties().getInt(kOfxImageEffectPropSupportsTiles) != 0;
    return tiled ? renderTiled(request, *tile) : renderWhole(request);
}

RenderOutcome Instance::renderTiled(const RenderRequest& request, const ImageExtent& tile)
{
    const Bounds& window = request.window;
    RenderOutcome whole{kOfxStatOK, Image(), {}, std::nullopt, std::nullopt};
    // The counters are long long so that stepping past a window edge near the largest int cannot
    // overflow. A window from 0 to 100 with tiles 64 wide gives 0 to 64, then 64 to 100, the last
    // cut off at the window's edge.
    for (long long y = window.y1; y < window.y2; y += tile.height) {
        for (long long x = window.x1; x < window.x2; x += tile.width) {
            RenderRequest piece = request;
            // Each piece is read back into an image of its own size.
            piece.spareOutput = nullptr;
            piece.window = {static_cast<int>(x), static_cast<int>(y),
                            static_cast<int>(std::min<long long>(x + tile.width, window.x2)),
                            static_cast<int>(std::min<long long>(y + tile.height, window.y2))};
            RenderOutcome part = renderWhole(piece);
            // The first status other than OK is kept, and the remaining tiles are still rendered.
            // The build log likewise comes from the first tile that has one, whereas the
            // persistent message is the one standing after the last tile.
            if (whole.status == kOfxStatOK) whole.status = part.status;
            for (HostMessage& said : part.messages) whole.messages.push_back(std::move(said));
            whole.persistentMessage = std::move(part.persistentMessage);
            if (part.failedBuildLog && !whole.failedBuildLog) {
                whole.failedBuildLog = std::move(part.failedBuildLog);
            }
            if (!request.readOutput || part.output.bounds().empty()) continue;
            // Allocated at the first tile that returns pixels, since the depth and component count
            // are taken from that tile's output.
            if (whole.output.bounds().empty()) {
                whole.output = Image(part.output.depth(), window, part.output.components());
            }
            // Rows are copied one at a time because the whole image's rows can be longer than the
            // tile's. Both images are addressed in canvas coordinates, so the same x and y fit
            // both; a tile 36 pixels wide in RGBA Float copies 576 bytes per row.
            const std::size_t row = part.output.rowBytes();
            for (int py = piece.window.y1; py < piece.window.y2; ++py) {
                std::memcpy(whole.output.pixel(piece.window.x1, py),
                            part.output.pixel(piece.window.x1, py), row);
            }
        }
    }
    return whole;
}

RenderOutcome Instance::renderWhole(const RenderRequest& request)
{
    if (preferencesStale_) applyClipPreferences();
    currentTime_ = request.time;
    Host& host = plugin_.host();
    ComputeContext* compute = request.compute != nullptr ? request.compute : host.compute();
    const bool offered = host.options().offersOpenCL;
    // OpenCL needs the host to offer it, the request to ask for it and the plug-in to support it;
    // otherwise the render runs in host memory.
    const bool openCL = offered && request.openCL && plugin_.rendersWithOpenCL();
    PropertySet inArgs =
        renderArguments(request, openCL, compute, host.options().openCLContext, offered);
    PropertySet outArgs;

    // Must exist before the action and outlast it: suite calls such as compileProgram find the
    // render through ActiveRender::current(), and the results are taken from it afterwards.
    ActiveRender active(*this, request, openCL, compute);
    const OfxStatus status =
        plugin_.action(kOfxImageEffectActionRender, handle(), &inArgs, &outArgs);
    // Braced initialisers run left to right, so the output is taken before the messages and build
    // log are collected. This happens whatever status the action returned.
    RenderOutcome outcome{status, active.takeOutput(), active.takeMessages(), std::nullopt,
                          active.failedBuildLog()};
    outcome.persistentMessage = persistentMessage();
    return outcome;
}

// Hands the kept buffer over by moving it out under the lock, so two renders at once cannot get
// the same one; the second allocates its own. Bounds must match in position as well as size, so an
// equally large window elsewhere does not reuse it.
Image Instance::outputBuffer(PixelDepth depth, const Bounds& bounds, int components)
{
    std::lock_guard lock(outputBufferMutex_);
    if (outputBuffer_ && outputBuffer_->depth() == depth && outputBuffer_->bounds() == bounds &&
        outputBuffer_->components() == components) {
        Image reused = std::move(*outputBuffer_);
        // A moved-from optional still holds a value, so it is emptied explicitly.
        outputBuffer_.reset();
        return reused;
    }
    // Frees the buffer of the wrong shape before the new one is allocated, so both are not held at
    // once.
    outputBuffer_.reset();
    return Image(depth, bounds, components);
}

// Keeps one buffer at most; a later one replaces it.
void Instance::keepOutputBuffer(Image image)
{
    std::lock_guard lock(outputBufferMutex_);
    outputBuffer_ = std::move(image);
}

void Instance::setPersistentMessage(HostMessage message)
{
    std::lock_guard lock(messageMutex_);
    persistentMessage_ = std::move(message);
}

void Instance::clearPersistentMessage()
{
    std::lock_guard lock(messageMutex_);
    persistentMessage_.reset();
}

// Returns a copy made under the lock, which stays valid if the effect then sets or clears its
// message.
std::optional<HostMessage> Instance::persistentMessage() const
{
    std::lock_guard lock(messageMutex_);
    return persistentMessage_;
}

}  // namespace vekt::host
