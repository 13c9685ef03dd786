// The clip-preferences action: the host offers each clip's components, depth and pixel aspect
// ratio and applies what it can honour of the effect's answers.
#include <algorithm>

#include "host/host.h"
#include "host/instance.h"
#include "host/plugin.h"
#include "openfx/image_effect.h"

namespace vekt::host {

namespace {

using T = PropertyType;

std::string componentsOf(const Clip& clip)
{
    return clip.alphaOnly() ? kOfxImageComponentAlpha : kOfxImageComponentRGBA;
}

// Fills the out arguments with the clips' present state before the plug-in sees them. A property
// the plug-in leaves alone therefore reads back as the current value, and honouring it changes
// nothing.
PropertySet preferenceArguments(const EffectObject& effect)
{
    PropertySet out;
    for (const auto& clip : effect.clips()) {
        // Per-clip properties are named by the prefix followed directly by the clip's name;
        // applyClipPreferences must build the same names to read the answers.
        out.declare(kOfxImageClipPropComponents + clip->name(), T::String, 1,
                    {componentsOf(*clip)});
        out.declare(kOfxImageClipPropDepth + clip->name(), T::String, 1,
                    {std::string(depthName(clip->depth()))});
        out.declare(kOfxImageClipPropPAR + clip->name(), T::Double, 1, {clip->pixelAspectRatio()});
    }
    out.declare(kOfxImageEffectPropFrameRate, T::Double, 1, {25.0});
    out.declare(kOfxImageClipPropFieldOrder, T::String, 1, {std::string(kOfxImageFieldNone)});
    out.declare(kOfxImageEffectPropPreMultiplication, T::String, 1,
                {std::string(kOfxImageUnPreMultiplied)});
    out.declare(kOfxImageClipPropContinuousSamples, T::Int, 1, {0});
    out.declare(kOfxImageEffectFrameVarying, T::Int, 1, {0});
    return out;
}

bool listed(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Images are RGBA or alpha only; other components, and those the clip does not support, are
// not honoured.
void honourComponents(Clip& clip, const std::string& components)
{
    const bool known =
        components == kOfxImageComponentRGBA || components == kOfxImageComponentAlpha;
    // Each clip carries its own list of supported components, whereas depths are checked against
    // the effect's list.
    if (known &&
        listed(clip.properties().getStrings(kOfxImageEffectPropSupportedComponents), components)) {
        clip.setAlphaOnly(components == kOfxImageComponentAlpha);
    }
}

void honourDepth(Clip& clip, const std::string& depth, const std::vector<std::string>& supported)
{
    const auto known = depthFromName(depth);
    // Both tests must pass: the name has to map to a depth, and the effect has to list it.
    // Otherwise the clip keeps its depth.
    if (known && listed(supported, depth)) clip.setDepth(*known);
}

}  // namespace

// Offers the clips' state, runs the action, then takes over components and, where allowed, depths.
// Pixel aspect ratio, frame rate, field order and the other offered values are not read back.
ClipPreferencesAnswer Instance::applyClipPreferences()
{
    // Cleared before the action, so that a mark set while the plug-in runs is not lost.
    preferencesStale_ = false;
    PropertySet outArgs = preferenceArguments(*object_);
    const OfxStatus status =
        plugin_.action(kOfxImageEffectActionGetClipPreferences, handle(), nullptr, &outArgs);
    // With any other status, the default reply included, the clips stay as they were.
    if (status == kOfxStatOK) {
        const PropertySet& effect = object_->properties();
        // Depth answers count only if host and effect both support clips of differing depths.
        const bool severalDepths =
            plugin_.host().options().multipleClipDepths &&
            effect.getInt(kOfxImageEffectPropSupportsMultipleClipDepths) != 0;
        const auto depths = effect.getStrings(kOfxImageEffectPropSupportedPixelDepths);
        for (const auto& clip : object_->clips()) {
            honourComponents(*clip, outArgs.getString(kOfxImageClipPropComponents + clip->name()));
            if (severalDepths) {
                honourDepth(*clip, outArgs.getString(kOfxImageClipPropDepth + clip->name()),
                            depths);
            }
        }
    }
    describeUnmapped();
    ClipPreferencesAnswer answer{status, {}};
    // Read from the clips rather than from the out arguments, so the answer shows what took
    // effect: a clip at float whose requested depth was refused is still reported as float.
    for (const auto& clip : object_->clips()) {
        answer.clips[clip->name()] = {componentsOf(*clip), clip->depth()};
    }
    return answer;
}

}  // namespace vekt::host
