/*
 * Keeps a clip's typed state in step with the properties an effect reads, and turns objects into
 * the opaque handles of the C interface and back. Connecting a source carries its frame range and
 * pixel aspect ratio into the clip's property set, while the depth and component setters update a
 * member and its property together. The setters check that a property is declared before writing
 * it, so one class serves clips with different property sets.
 */
#include "host/effect_object.h"

#include "openfx/image_effect.h"

namespace vekt::host {

Clip::Clip(EffectObject& owner, std::string name, PropertySet properties)
    : owner_(owner), name_(std::move(name)), properties_(std::move(properties))
{
}

bool Clip::isOutput() const
{
    return name_ == kOfxImageEffectOutputClipName;
}

void Clip::connect(std::shared_ptr<FrameSource> source)
{
    source_ = std::move(source);
    // Without this property the clip takes the source but publishes nothing about it.
    if (!properties_.has(kOfxImageClipPropConnected)) return;
    // The output counts as connected even without a source, so connecting null leaves 1 there and
    // 0 on an input.
    properties_.assign(kOfxImageClipPropConnected, {source_ != nullptr || isOutput() ? 1 : 0});
    if (source_ == nullptr) {
        // A disconnected clip keeps no frames of the source it had.
        properties_.reset(kOfxImageEffectPropFrameRange);
        properties_.reset(kOfxImageEffectPropUnmappedFrameRange);
        return;
    }
    // Both ranges get the same values, as the host does not remap a clip's frames. The range is
    // read once here, so frames added to the source later do not show until it is connected again.
    const OfxRangeD range = source_->frameRange();
    properties_.assign(kOfxImageEffectPropFrameRange, {range.min, range.max});
    properties_.assign(kOfxImageEffectPropUnmappedFrameRange, {range.min, range.max});
    setPixelAspectRatio(source_->pixelAspectRatio());
}

void Clip::setDepth(PixelDepth depth)
{
    // The member is set even where the property is not declared, because depth() answers from the
    // member.
    depth_ = depth;
    if (properties_.has(kOfxImageEffectPropPixelDepth)) {
        properties_.assign(kOfxImageEffectPropPixelDepth, {std::string(depthName(depth))});
    }
}

void Clip::setAlphaOnly(bool alphaOnly)
{
    alphaOnly_ = alphaOnly;
    if (properties_.has(kOfxImageEffectPropComponents)) {
        properties_.assign(
            kOfxImageEffectPropComponents,
            {std::string(alphaOnly ? kOfxImageComponentAlpha : kOfxImageComponentRGBA)});
    }
}

double Clip::pixelAspectRatio() const
{
    // Unlike depth and components, the ratio lives in the property alone; a clip that does not
    // declare it counts as having square pixels.
    return properties_.has(kOfxImagePropPixelAspectRatio)
               ? properties_.getDouble(kOfxImagePropPixelAspectRatio)
               : 1.0;
}

void Clip::setPixelAspectRatio(double ratio)
{
    if (properties_.has(kOfxImagePropPixelAspectRatio)) {
        properties_.assign(kOfxImagePropPixelAspectRatio, {ratio});
    }
}

EffectObject::EffectObject(Host& host, Kind kind, PropertySet properties, ParamSet params)
    : host_(host), kind_(kind), properties_(std::move(properties)), params_(std::move(params))
{
}

Clip* EffectObject::findClip(std::string_view name) const
{
    for (const auto& clip : clips_) {
        if (clip->name() == name) return clip.get();
    }
    return nullptr;
}

Clip& EffectObject::addClip(std::string name, PropertySet properties)
{
    clips_.push_back(std::make_unique<Clip>(*this, std::move(name), std::move(properties)));
    return *clips_.back();
}

OfxImageEffectHandle handleOf(EffectObject& object)
{
    return reinterpret_cast<OfxImageEffectHandle>(&object);
}

EffectObject* effectOf(OfxImageEffectHandle handle)
{
    // Nothing is checked here: the handle must come from handleOf and its object must still exist.
    // Null stays null.
    return reinterpret_cast<EffectObject*>(handle);
}

OfxImageClipHandle handleOf(Clip& clip)
{
    return reinterpret_cast<OfxImageClipHandle>(&clip);
}

Clip* clipOf(OfxImageClipHandle handle)
{
    return reinterpret_cast<Clip*>(handle);
}

}  // namespace vekt::host
