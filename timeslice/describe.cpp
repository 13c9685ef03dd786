// Describe and describe in context: the effect's descriptor, the clips of its three contexts and
// its parameters.

#include "openfx/corvane.h"
#include "timeslice/actions.h"
#include "timeslice/effect_names.h"
#include "timeslice/suites.h"

namespace vekt::timeslice {
namespace {

// One row of the parameter table, which describeInContext turns into one host parameter. min and
// max bound the value, while displayMin and displayMax only set the span a slider shows: Frame
// Spacing shows 1 to 10 but accepts -60 to 60.
struct IntegerParam {
    // createInstance looks the parameter up by this same name, so both sides use the constant from
    // effect_names.h.
    const char* scriptName;
    const char* label;
    int defaultValue;
    int min;
    int max;
    int displayMin;
    int displayMax;
    const char* hint;
};

// Spacing may go below its display range: zero and negative spacings are legal values.
constexpr IntegerParam kIntegerParams[] = {
    {kFrameSpacing, "Frame Spacing", 1, -60, 60, 1, 10,
     "frames from one cell to the next, left to right along a row, then up a row"},
    {kFrameOffset, "Frame Offset", 0, -60, 60, -10, 10,
     "frames from the frame rendered to the first cell's, the bottom-left one"},
    {kOutputColumns, "Output Columns", 4, 1, kMostCellsAcross, 1, kMostCellsAcross,
     "cells across; each row fills from left to right"},
    {kOutputRows, "Output Rows", 4, 1, kMostCellsAcross, 1, kMostCellsAcross,
     "cells up; rows fill from the bottom up, the image's origin being its lower-left corner"},
};

// The formula restates cellTimeOffset in the render and has to change with it. With the defaults
// and F = 100, column 2 of row 1 shows 100 + 0 + (1 x 4 + 2) x 1 = 106. In a transition c is
// halved, rounding down, so columns 2 and 3 of row 1 both show frame 105, one from each source.
constexpr const char* kDescription =
    "Tiles the output with Output Columns x Output Rows cells, each a down-scaled frame of the "
    "source. Rendering frame F, the cell in column c and row r (both from 0) shows frame "
    "F + Frame Offset + (r x Output Columns + c) x Frame Spacing, so the default 4 x 4 grid "
    "reads the 16 frames F to F + 15. Cells fill left to right along a row and rows from the "
    "bottom up, the image's origin being its lower-left corner. In a transition, columns "
    "alternate between the two sources.";

// Returns the new clip's property set, owned by the host, so that a caller can add to it, as the
// mask does to become optional.
OfxPropertySetHandle defineClip(OfxImageEffectHandle effect, const char* name,
                                const char* components)
{
    OfxPropertySetHandle clip = nullptr;
    gSuites.imageEffect->clipDefine(effect, name, &clip);
    gSuites.property->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, components);
    return clip;
}

// paramDefine has to come first, because it yields the property set that the remaining calls fill.
void defineIntegerParam(OfxParamSetHandle params, const IntegerParam& param)
{
    const OfxPropertySuiteV1& p = *gSuites.property;
    OfxPropertySetHandle properties = nullptr;
    gSuites.parameter->paramDefine(params, kOfxParamTypeInteger, param.scriptName, &properties);
    p.propSetString(properties, kOfxPropLabel, 0, param.label);
    p.propSetInt(properties, kOfxParamPropDefault, 0, param.defaultValue);
    p.propSetInt(properties, kOfxParamPropMin, 0, param.min);
    p.propSetInt(properties, kOfxParamPropMax, 0, param.max);
    p.propSetInt(properties, kOfxParamPropDisplayMin, 0, param.displayMin);
    p.propSetInt(properties, kOfxParamPropDisplayMax, 0, param.displayMax);
    p.propSetString(properties, kOfxParamPropHint, 0, param.hint);
}

}  // namespace

OfxStatus describe(OfxImageEffectHandle effect)
{
    // Comes before anything else because the rest of describe calls through gSuites. A missing
    // required suite ends the action here, with nothing yet written to the descriptor.
    if (const OfxStatus status = fetchTimeSliceSuites(); status != kOfxStatOK) return status;
    const OfxPropertySuiteV1& p = *gSuites.property;
    // A host that does not answer leaves what an earlier describe learnt.
    p.propGetInt(gHost->host, kOfxImageEffectPropSupportsMultipleClipDepths, 0,
                 &hostSupportsMultipleClipDepths);

    OfxPropertySetHandle properties = nullptr;
    gSuites.imageEffect->getPropertySet(effect, &properties);
    p.propSetInt(properties, kOfxImageEffectPluginPropFieldRenderTwiceAlways, 0, 0);
    // This states what the effect accepts. The host's own answer, read above, is a separate matter
    // and decides whether clipPreferences sets a depth for each clip.
    p.propSetInt(properties, kOfxImageEffectPropSupportsMultipleClipDepths, 0, 1);
    p.propSetInt(properties, kOfxCorvaneImageEffectHidden, 0, 1);
    // Byte is the one depth declared because drawCell copies four bytes per pixel; the render
    // treats an image of another depth as missing.
    p.propSetString(properties, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
    p.propSetString(properties, kOfxPropLabel, 0, "Time Slice");
    p.propSetString(properties, kOfxImageEffectPluginPropGrouping, 0, "Vekt\\Diagnostics");
    // The three contexts are entries 0, 1 and 2 of one property. describeInContext and
    // createInstance branch on the same names, so a new context needs a branch in both.
    p.propSetString(properties, kOfxImageEffectPropSupportedContexts, 0,
                    kOfxImageEffectContextFilter);
    p.propSetString(properties, kOfxImageEffectPropSupportedContexts, 1,
                    kOfxImageEffectContextGeneral);
    p.propSetString(properties, kOfxImageEffectPropSupportedContexts, 2,
                    kOfxImageEffectContextTransition);
    p.propSetString(properties, kOfxPropPluginDescription, 0, kDescription);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs)
{
    // Stays null if the host does not answer; sameName then matches no context, and only the
    // output clip and the integer parameters are defined.
    char* context = nullptr;
    gSuites.property->propGetString(inArgs, kOfxImageEffectPropContext, 0, &context);

    defineClip(effect, kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
    if (sameName(context, kOfxImageEffectContextFilter)) {
        defineClip(effect, kOfxImageEffectSimpleSourceClipName, kOfxImageComponentRGBA);
    }
    if (sameName(context, kOfxImageEffectContextTransition)) {
        defineClip(effect, kOfxImageEffectTransitionSourceFromClipName, kOfxImageComponentRGBA);
        defineClip(effect, kOfxImageEffectTransitionSourceToClipName, kOfxImageComponentRGBA);
    }
    // General gets a mask in place of a source clip. Being optional, the mask may be left
    // unconnected, which maskConnected checks before any preference or region is set for it.
    if (sameName(context, kOfxImageEffectContextGeneral)) {
        const OfxPropertySetHandle mask = defineClip(effect, kMaskClip, kOfxImageComponentAlpha);
        gSuites.property->propSetInt(mask, kOfxImageClipPropOptional, 0, 1);
    }

    // The four integer parameters exist in every context, so createInstance looks them up without
    // checking which one it is in.
    OfxParamSetHandle params = nullptr;
    gSuites.imageEffect->getParamSet(effect, &params);
    for (const IntegerParam& param : kIntegerParams) defineIntegerParam(params, param);
    if (sameName(context, kOfxImageEffectContextTransition)) {
        // The host drives it; the effect never reads its value.
        OfxPropertySetHandle transition = nullptr;
        gSuites.parameter->paramDefine(params, kOfxParamTypeDouble,
                                       kOfxImageEffectTransitionParamName, &transition);
        // Secret keeps the parameter out of the user interface.
        gSuites.property->propSetInt(transition, kOfxParamPropSecret, 0, 1);
    }
    return kOfxStatOK;
}

}  // namespace vekt::timeslice
