// What the effect tells the host around a render: clip preferences, its region of definition,
// the regions it needs of its inputs and its time domain.
#include <string>

#include "timeslice/actions.h"
#include "timeslice/effect_names.h"
#include "timeslice/suites.h"
#include "timeslice/time_slice_instance.h"

namespace vekt::timeslice {
namespace {

// The per-clip property: its prefix followed by the clip's name.
std::string ofClip(const char* prefix, const char* clip)
{
    return std::string(prefix) + clip;
}

// Only the General context has a mask; it counts when the host says it is connected.
bool maskConnected(OfxImageEffectHandle effect, const TimeSliceInstance* record)
{
    if (record == nullptr || !record->general) return false;
    OfxImageClipHandle mask = nullptr;
    OfxPropertySetHandle properties = nullptr;
    if (gSuites.imageEffect->clipGetHandle(effect, kMaskClip, &mask, &properties) != kOfxStatOK) {
        return false;
    }
    int connected = 0;
    gSuites.property->propGetInt(properties, kOfxImageClipPropConnected, 0, &connected);
    return connected != 0;
}

void preferClip(OfxPropertySetHandle outArgs, const char* clip, const char* components)
{
    gSuites.property->propSetString(outArgs, ofClip(kOfxImageClipPropComponents, clip).c_str(), 0,
                                    components);
    if (hostSupportsMultipleClipDepths != 0) {
        gSuites.property->propSetString(outArgs, ofClip(kOfxImageClipPropDepth, clip).c_str(), 0,
                                        kOfxBitDepthByte);
    }
}

}  // namespace

OfxStatus clipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs)
{
    const TimeSliceInstance* record = instanceOf(effect);
    preferClip(outArgs, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    if (maskConnected(effect, record)) preferClip(outArgs, kMaskClip, kOfxImageComponentAlpha);
    return kOfxStatOK;
}

// The output's region is the source's at the same time; the grid does not change it. Without a
// source clip (General and Transition contexts), or when the host gives no region for it, the
// host's own rule answers: the union of the transition's two sources, or the project window.
OfxStatus regionOfDefinition(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs)
{
    const TimeSliceInstance* record = instanceOf(effect);
    OfxTime time = 0.0;
    gSuites.property->propGetDouble(inArgs, kOfxPropTime, 0, &time);
    if (record == nullptr || record->sourceClip == nullptr) return kOfxStatReplyDefault;
    OfxRectD region{};
    if (gSuites.imageEffect->clipGetRegionOfDefinition(record->sourceClip, time, &region) !=
        kOfxStatOK) {
        return kOfxStatReplyDefault;
    }
    const double corners[4] = {region.x1, region.y1, region.x2, region.y2};
    gSuites.property->propSetDoubleN(outArgs, kOfxImageEffectPropRegionOfDefinition, 4, corners);
    return kOfxStatOK;
}

// The region asked of the output is asked unchanged of "Source", in every context, although the
// render fetches whole source images.
OfxStatus regionsOfInterest(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs)
{
    double region[4] = {0.0, 0.0, 0.0, 0.0};
    gSuites.property->propGetDoubleN(inArgs, kOfxImageEffectPropRegionOfInterest, 4, region);
    const std::string source = ofClip(kOfxImageClipPropRoI, kOfxImageEffectSimpleSourceClipName);
    gSuites.property->propSetDoubleN(outArgs, source.c_str(), 4, region);
    if (maskConnected(effect, instanceOf(effect))) {
        const std::string mask = ofClip(kOfxImageClipPropRoI, kMaskClip);
        gSuites.property->propSetDoubleN(outArgs, mask.c_str(), 4, region);
    }
    return kOfxStatOK;
}

// The effect spans the source clip's frame range unchanged; the cells' time offsets do not
// widen it. Without a source clip, or without a range for it, the host's own rule answers.
OfxStatus timeDomain(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs)
{
    const TimeSliceInstance* record = instanceOf(effect);
    if (record == nullptr || record->sourceClip == nullptr) return kOfxStatReplyDefault;
    OfxPropertySetHandle source = nullptr;
    gSuites.imageEffect->clipGetPropertySet(record->sourceClip, &source);
    double range[2] = {0.0, 0.0};
    if (gSuites.property->propGetDoubleN(source, kOfxImageEffectPropFrameRange, 2, range) !=
        kOfxStatOK) {
        return kOfxStatReplyDefault;
    }
    gSuites.property->propSetDoubleN(outArgs, kOfxImageEffectPropFrameRange, 2, range);
    return kOfxStatOK;
}

}  // namespace vekt::timeslice
