// Create and destroy instance: the TimeSliceInstance record's whole life.
#include "timeslice/time_slice_instance.h"

#include <new>

#include "timeslice/actions.h"
#include "timeslice/effect_names.h"
#include "timeslice/suites.h"

namespace vekt::timeslice {
namespace {

// Gives null when the host has no clip of that name; acquireImage treats a null clip as a missing
// image.
OfxImageClipHandle clipNamed(OfxImageEffectHandle effect, const char* name)
{
    OfxImageClipHandle clip = nullptr;
    gSuites.imageEffect->clipGetHandle(effect, name, &clip, nullptr);
    return clip;
}

OfxParamHandle paramNamed(OfxParamSetHandle params, const char* name)
{
    OfxParamHandle param = nullptr;
    gSuites.parameter->paramGetHandle(params, name, &param, nullptr);
    return param;
}

}  // namespace

// The host's instance data property is the only link from an effect handle to its record, so each
// action asks for it afresh. The result is null until createInstance has stored the record, and
// callers must check. The pointer is borrowed: destroyInstance alone frees it.
TimeSliceInstance* instanceOf(OfxImageEffectHandle effect)
{
    OfxPropertySetHandle properties = nullptr;
    gSuites.imageEffect->getPropertySet(effect, &properties);
    void* record = nullptr;
    gSuites.property->propGetPointer(properties, kOfxPropInstanceData, 0, &record);
    return static_cast<TimeSliceInstance*>(record);
}

OfxStatus createInstance(OfxImageEffectHandle effect)
{
    OfxPropertySetHandle properties = nullptr;
    OfxParamSetHandle params = nullptr;
    gSuites.imageEffect->getPropertySet(effect, &properties);
    gSuites.imageEffect->getParamSet(effect, &params);
    // The nothrow form turns a failed allocation into a status here, before anything is stored on
    // the instance.
    auto* record = new (std::nothrow) TimeSliceInstance{};
    if (record == nullptr) return kOfxStatErrMemory;

    char* context = nullptr;
    gSuites.property->propGetString(properties, kOfxImageEffectPropContext, 0, &context);
    // At most one of the three flags is true, and none when the host gives no context.
    record->general = sameName(context, kOfxImageEffectContextGeneral);
    record->filter = sameName(context, kOfxImageEffectContextFilter);
    record->transition = sameName(context, kOfxImageEffectContextTransition);

    record->frameSpacing = paramNamed(params, kFrameSpacing);
    record->frameOffset = paramNamed(params, kFrameOffset);
    record->outputColumns = paramNamed(params, kOutputColumns);
    record->outputRows = paramNamed(params, kOutputRows);
    // Clips are looked up only in the contexts for which describeInContext defined them. A null
    // sourceClip makes regionOfDefinition and timeDomain leave the answer to the host.
    if (record->filter) record->sourceClip = clipNamed(effect, kOfxImageEffectSimpleSourceClipName);
    if (record->transition) {
        record->fromClip = clipNamed(effect, kOfxImageEffectTransitionSourceFromClipName);
        record->toClip = clipNamed(effect, kOfxImageEffectTransitionSourceToClipName);
        record->transitionParam = paramNamed(params, kOfxImageEffectTransitionParamName);
    }
    record->outputClip = clipNamed(effect, kOfxImageEffectOutputClipName);
    if (record->general) record->maskClip = clipNamed(effect, kMaskClip);

    // Stored last, once the record is complete. From here the property holds the only pointer to
    // it.
    gSuites.property->propSetPointer(properties, kOfxPropInstanceData, 0, record);
    return kOfxStatOK;
}

// Has to be the instance's last action, since the record is gone afterwards. Deleting null does
// nothing, which covers an instance whose record was never stored.
OfxStatus destroyInstance(OfxImageEffectHandle effect)
{
    // The property is left as it is: the host discards the instance.
    delete instanceOf(effect);
    return kOfxStatOK;
}

}  // namespace vekt::timeslice
