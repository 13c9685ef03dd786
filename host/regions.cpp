// The region-of-definition, regions-of-interest, time-domain and frames-needed actions, with the
// rules the host applies where an effect replies default, and the clips' own regions of definition.
#include <algorithm>

#include "host/instance.h"
#include "host/plugin.h"
#include "openfx/image_effect.h"

namespace vekt::host {

namespace {

using T = PropertyType;

OfxRectD unite(const OfxRectD& a, const OfxRectD& b)
{
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

bool isOptional(const Clip& clip)
{
    return clip.properties().getInt(kOfxImageClipPropOptional) != 0;
}

OfxRectD projectWindow(const PropertySet& instance)
{
    const auto offset = instance.getDoubles(kOfxImageEffectPropProjectOffset);
    const auto size = instance.getDoubles(kOfxImageEffectPropProjectSize);
    return {offset[0], offset[1], offset[0] + size[0], offset[1] + size[1]};
}

// Filter and paint take their "Source", transitions the union of both sources, generators the
// project window; the general rule, which covers all three, is the union of "Source" and every
// input that is not optional, or the project window when none of them has a frame.
OfxRectD defaultRegionOfDefinition(EffectObject& effect, OfxTime time)
{
    std::optional<OfxRectD> region;
    for (const auto& clip : effect.clips()) {
        if (clip->isOutput()) continue;
        if (isOptional(*clip) && clip->name() != kOfxImageEffectSimpleSourceClipName) continue;
        if (const auto own = clipRegionOfDefinition(*clip, time)) {
            region = region ? unite(*region, *own) : *own;
        }
    }
    return region.value_or(projectWindow(effect.properties()));
}

// The union of the frame ranges of the connected inputs that are not optional; without any,
// the effect's own duration from frame 0.
OfxRangeD defaultTimeDomain(const EffectObject& effect)
{
    std::optional<OfxRangeD> range;
    for (const auto& clip : effect.clips()) {
        if (clip->isOutput() || clip->source() == nullptr || isOptional(*clip)) continue;
        const OfxRangeD own = clip->source()->frameRange();
        range =
            range ? OfxRangeD{std::min(range->min, own.min), std::max(range->max, own.max)} : own;
    }
    const double duration =
        effect.properties().getDouble(kOfxImageEffectInstancePropEffectDuration);
    return range.value_or(OfxRangeD{0.0, std::max(duration - 1.0, 0.0)});
}

PropertySet timeArguments(OfxTime time)
{
    PropertySet in;
    in.declare(kOfxPropTime, T::Double, 1, {time}, true);
    in.declare(kOfxImageEffectPropRenderScale, T::Double, 2, {1.0, 1.0}, true);
    return in;
}

OfxRectD rectangleIn(const PropertySet& set, const std::string& name)
{
    const auto corners = set.getDoubles(name);
    return {corners[0], corners[1], corners[2], corners[3]};
}

std::vector<PropertyValue> valuesOf(const OfxRectD& rect)
{
    return {rect.x1, rect.y1, rect.x2, rect.y2};
}

}  // namespace

std::optional<OfxRectD> clipRegionOfDefinition(Clip& clip, OfxTime time)
{
    if (clip.isOutput()) {
        Instance* instance = clip.owner().instance();
        if (instance == nullptr) return std::nullopt;
        return instance->regionOfDefinition(time).region;
    }
    if (clip.source() == nullptr) return std::nullopt;
    const auto frame = clip.source()->frameAt(time);
    if (frame == nullptr) return std::nullopt;
    // Canonical coordinates: pixels, with x scaled by the pixel aspect ratio.
    const double aspect = clip.pixelAspectRatio();
    const Bounds& b = frame->bounds();
    return OfxRectD{b.x1 * aspect, static_cast<double>(b.y1), b.x2 * aspect,
                    static_cast<double>(b.y2)};
}

void Instance::setProjectWindow(const OfxRectD& window)
{
    PropertySet& properties = object_->properties();
    properties.assign(kOfxImageEffectPropProjectOffset, {window.x1, window.y1});
    properties.assign(kOfxImageEffectPropProjectSize,
                      {window.x2 - window.x1, window.y2 - window.y1});
    properties.assign(kOfxImageEffectPropProjectExtent, {window.x2, window.y2});
    for (const auto& param : object_->params().params()) param->placeDefault(window);
}

RegionAnswer Instance::regionOfDefinition(OfxTime time)
{
    const OfxRectD fallback = defaultRegionOfDefinition(*object_, time);
    // An effect asking for its output's region while it answers for it gets the host's rule.
    if (definingRegion_) return {kOfxStatReplyDefault, fallback};
    PropertySet inArgs = timeArguments(time);
    PropertySet outArgs;
    outArgs.declare(kOfxImageEffectPropRegionOfDefinition, T::Double, 4, valuesOf(fallback));
    definingRegion_ = true;
    const OfxStatus status =
        plugin_.action(kOfxImageEffectActionGetRegionOfDefinition, handle(), &inArgs, &outArgs);
    definingRegion_ = false;
    if (status != kOfxStatOK) return {status, fallback};
    return {status, rectangleIn(outArgs, kOfxImageEffectPropRegionOfDefinition)};
}

RegionsOfInterestAnswer Instance::regionsOfInterest(OfxTime time, const OfxRectD& outputRegion)
{
    PropertySet inArgs = timeArguments(time);
    inArgs.declare(kOfxImageEffectPropRegionOfInterest, T::Double, 4, valuesOf(outputRegion), true);
    PropertySet outArgs;
    for (const auto& clip : object_->clips()) {
        if (clip->isOutput()) continue;
        outArgs.declare(kOfxImageClipPropRoI + clip->name(), T::Double, 4, valuesOf(outputRegion));
    }
    const OfxStatus status =
        plugin_.action(kOfxImageEffectActionGetRegionsOfInterest, handle(), &inArgs, &outArgs);
    RegionsOfInterestAnswer answer{status, {}};
    for (const auto& clip : object_->clips()) {
        if (clip->isOutput()) continue;
        answer.regions[clip->name()] =
            status == kOfxStatOK ? rectangleIn(outArgs, kOfxImageClipPropRoI + clip->name())
                                 : outputRegion;
    }
    return answer;
}

TimeDomainAnswer Instance::timeDomain()
{
    const OfxRangeD fallback = defaultTimeDomain(*object_);
    PropertySet outArgs;
    outArgs.declare(kOfxImageEffectPropFrameRange, T::Double, 2, {fallback.min, fallback.max});
    const OfxStatus status =
        plugin_.action(kOfxImageEffectActionGetTimeDomain, handle(), nullptr, &outArgs);
    if (status != kOfxStatOK) return {status, fallback};
    const auto range = outArgs.getDoubles(kOfxImageEffectPropFrameRange);
    return {status, {range[0], range[1]}};
}

FramesNeededAnswer Instance::framesNeeded(OfxTime time)
{
    PropertySet inArgs = timeArguments(time);
    PropertySet outArgs;
    for (const auto& clip : object_->clips()) {
        if (clip->isOutput()) continue;
        outArgs.declare(kOfxImageClipPropFrameRange + clip->name(), T::Double, 0, {time, time});
    }
    const OfxStatus status =
        plugin_.action(kOfxImageEffectActionGetFramesNeeded, handle(), &inArgs, &outArgs);
    FramesNeededAnswer answer{status, {}};
    for (const auto& clip : object_->clips()) {
        if (clip->isOutput()) continue;
        std::vector<OfxRangeD>& ranges = answer.frames[clip->name()];
        if (status != kOfxStatOK) {
            ranges.push_back({time, time});
            continue;
        }
        // Pairs of first and last frame; an unpaired value at the end is no range.
        const auto values = outArgs.getDoubles(kOfxImageClipPropFrameRange + clip->name());
        for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
            ranges.push_back({values[i], values[i + 1]});
        }
    }
    return answer;
}

}  // namespace vekt::host
