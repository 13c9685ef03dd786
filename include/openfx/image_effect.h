/* The image-effect API: actions, contexts, pixel formats, clips, images and the suite. */
#ifndef OPENFX_IMAGE_EFFECT_H
#define OPENFX_IMAGE_EFFECT_H

#include "openfx/core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The string ends in capital "API", unlike the macro's name. It goes into OfxPlugin's `pluginApi`,
   with the version below in `apiVersion`; a host passes over plug-ins whose pair it does not know. */
#define kOfxImageEffectPluginApi "OfxImageEffectPluginAPI"
#define kOfxImageEffectPluginApiVersion 1

#define kOfxImageEffectSuite "OfxImageEffectSuite"

/* Actions. */
#define kOfxImageEffectActionDescribeInContext "OfxImageEffectActionDescribeInContext"
#define kOfxImageEffectActionRender "OfxImageEffectActionRender"
/* The region actions work in opposite directions: this one says how far the output reaches, the
   next which part of each input is needed to render a given part of the output. */
#define kOfxImageEffectActionGetRegionOfDefinition "OfxImageEffectActionGetRegionOfDefinition"
#define kOfxImageEffectActionGetRegionsOfInterest "OfxImageEffectActionGetRegionsOfInterest"
#define kOfxImageEffectActionGetClipPreferences "OfxImageEffectActionGetClipPreferences"
#define kOfxImageEffectActionGetTimeDomain "OfxImageEffectActionGetTimeDomain"
/* Lets an effect that would change nothing skip its render: it names a clip and a time in the out
   arguments, and the host uses that image instead. */
#define kOfxImageEffectActionIsIdentity "OfxImageEffectActionIsIdentity"
#define kOfxImageEffectActionGetFramesNeeded "OfxImageEffectActionGetFramesNeeded"
/* The begin and end actions bracket a run of renders, so resources set up in the first can serve
   each frame and be let go in the second. */
#define kOfxImageEffectActionBeginSequenceRender "OfxImageEffectActionBeginSequenceRender"
#define kOfxImageEffectActionEndSequenceRender "OfxImageEffectActionEndSequenceRender"

/* Contexts. */
#define kOfxImageEffectContextGenerator "OfxImageEffectContextGenerator"
/* The context decides which clips and parameters an effect must define: a filter has "Source" and
   "Output", a transition "SourceFrom", "SourceTo" and the "Transition" parameter, a retimer
   "Source" and "SourceTime". */
#define kOfxImageEffectContextFilter "OfxImageEffectContextFilter"
#define kOfxImageEffectContextTransition "OfxImageEffectContextTransition"
#define kOfxImageEffectContextPaint "OfxImageEffectContextPaint"
#define kOfxImageEffectContextGeneral "OfxImageEffectContextGeneral"
#define kOfxImageEffectContextRetimer "OfxImageEffectContextRetimer"

/* Pixel depths and components. */
#define kOfxBitDepthNone "OfxBitDepthNone"
/* The depth fixes the value of white as well as the component size: 255 for byte, 65535 for short,
   1.0 for half and float. */
#define kOfxBitDepthByte "OfxBitDepthByte"
#define kOfxBitDepthShort "OfxBitDepthShort"
#define kOfxBitDepthHalf "OfxBitDepthHalf"
#define kOfxBitDepthFloat "OfxBitDepthFloat"
#define kOfxImageComponentNone "OfxImageComponentNone"
#define kOfxImageComponentRGBA "OfxImageComponentRGBA"
#define kOfxImageComponentRGB "OfxImageComponentRGB"
#define kOfxImageComponentAlpha "OfxImageComponentAlpha"

/* Premultiplication and fields. */
#define kOfxImageOpaque "OfxImageOpaque"
/* This string and the next write "Premultiplied" with a small m and add "Alpha", so they cannot be
   derived from the macro names. */
#define kOfxImagePreMultiplied "OfxImageAlphaPremultiplied"
#define kOfxImageUnPreMultiplied "OfxImageAlphaUnPremultiplied"
/* The field strings drop the word "Image" from the macro names: "OfxFieldNone", not
   "OfxImageFieldNone". */
#define kOfxImageFieldNone "OfxFieldNone"
#define kOfxImageFieldLower "OfxFieldLower"
#define kOfxImageFieldUpper "OfxFieldUpper"
#define kOfxImageFieldBoth "OfxFieldBoth"
/* Single and doubled are ways to hand over one field of an interlaced frame: from 1080 lines,
   single gives an image of 540, doubled repeats each of those lines to keep 1080. */
#define kOfxImageFieldSingle "OfxFieldSingle"
#define kOfxImageFieldDoubled "OfxFieldDoubled"

/* Render thread safety. */
#define kOfxImageEffectPluginRenderThreadSafety "OfxImageEffectPluginRenderThreadSafety"
/* From strictest to freest: one render at a time over all instances, one at a time per instance,
   or any number at once, even on the same instance. */
#define kOfxImageEffectRenderUnsafe "OfxImageEffectRenderUnsafe"
#define kOfxImageEffectRenderInstanceSafe "OfxImageEffectRenderInstanceSafe"
#define kOfxImageEffectRenderFullySafe "OfxImageEffectRenderFullySafe"

/* Native origins of the host's images. */
#define kOfxImageEffectHostPropNativeOrigin "OfxImageEffectHostPropNativeOrigin"
/* The values of the three origins keep the leading "k" in the string itself, unlike nearly all
   other strings here. */
#define kOfxHostNativeOriginBottomLeft "kOfxImageEffectHostPropNativeOriginBottomLeft"
#define kOfxHostNativeOriginTopLeft "kOfxImageEffectHostPropNativeOriginTopLeft"
#define kOfxHostNativeOriginCenter "kOfxImageEffectHostPropNativeOriginCenter"

/* Clip and parameter names the contexts prescribe. */
#define kOfxImageEffectOutputClipName "Output"
#define kOfxImageEffectSimpleSourceClipName "Source"
#define kOfxImageEffectTransitionSourceFromClipName "SourceFrom"
#define kOfxImageEffectTransitionSourceToClipName "SourceTo"
/* A double parameter the host drives from 0 (all of "SourceFrom") to 1 (all of "SourceTo"). */
#define kOfxImageEffectTransitionParamName "Transition"
#define kOfxImageEffectRetimerParamName "SourceTime"

/* Host properties. */
#define kOfxImageEffectHostPropIsBackground "OfxImageEffectHostPropIsBackground"
#define kOfxImageEffectPropSupportsOverlays "OfxImageEffectPropSupportsOverlays"
#define kOfxImageEffectPropSupportsMultipleClipPARs "OfxImageEffectPropSupportsMultipleClipPARs"
#define kOfxImageEffectPropSetableFrameRate "OfxImageEffectPropSetableFrameRate"
#define kOfxImageEffectPropSetableFielding "OfxImageEffectPropSetableFielding"

/* Effect descriptor and instance properties. */
#define kOfxImageEffectPropClipPreferencesSlaveParam "OfxImageEffectPropClipPreferencesSlaveParam"
#define kOfxImageEffectPropPluginHandle "OfxImageEffectPropPluginHandle"
#define kOfxImageEffectPropRenderQualityDraft "OfxImageEffectPropRenderQualityDraft"
#define kOfxImageEffectPropInAnalysis "OfxImageEffectPropInAnalysis"
/* The render-support properties for OpenGL, CPU, CUDA and Metal hold strings such as "true" and
   "false", not ints, so they must be read and set with the string calls. */
#define kOfxImageEffectPropOpenGLRenderSupported "OfxImageEffectPropOpenGLRenderSupported"
#define kOfxImageEffectPropCPURenderSupported "OfxImageEffectPropCPURenderSupported"
#define kOfxOpenGLPropPixelDepth "OfxOpenGLPropPixelDepth"
#define kOfxImageEffectPropCudaRenderSupported "OfxImageEffectPropCudaRenderSupported"
#define kOfxImageEffectPropCudaStreamSupported "OfxImageEffectPropCudaStreamSupported"
#define kOfxImageEffectPropMetalRenderSupported "OfxImageEffectPropMetalRenderSupported"
/* Holds a pointer to the overlay's own entry point function, of the same type as the plug-in's
   `mainEntry`, not a string or flag. */
#define kOfxImageEffectPluginPropOverlayInteractV2 "OfxImageEffectPluginPropOverlayInteractV2"
#define kOfxImageEffectPluginPropGrouping "OfxImageEffectPluginPropGrouping"
#define kOfxImageEffectPluginPropSingleInstance "OfxImageEffectPluginPropSingleInstance"
/* An int: 1 allows the host to split one frame among threads by calling render for several windows
   at once, so it matters only for an effect declared fully safe. */
#define kOfxImageEffectPluginPropHostFrameThreading "OfxImageEffectPluginPropHostFrameThreading"
/* The backslash must stay the last character of its line, or the macro would be empty and the
   string on the next line a stray token. */
#define kOfxImageEffectPluginPropFieldRenderTwiceAlways \
    "OfxImageEffectPluginPropFieldRenderTwiceAlways"
#define kOfxImageEffectPluginPropOverlayInteractV1 "OfxImageEffectPluginPropOverlayInteractV1"
#define kOfxImageEffectPropSupportedContexts "OfxImageEffectPropSupportedContexts"
#define kOfxImageEffectPropContext "OfxImageEffectPropContext"
/* A property with several values: index 0 holds the first supported depth, index 1 the second, and
   so on. Contexts and components are listed the same way. */
#define kOfxImageEffectPropSupportedPixelDepths "OfxImageEffectPropSupportedPixelDepths"
#define kOfxImageEffectPropSupportedComponents "OfxImageEffectPropSupportedComponents"
/* The string has no "Supports", unlike the macro's name; spelling it out by hand would name a
   different property. */
#define kOfxImageEffectPropSupportsMultipleClipDepths "OfxImageEffectPropMultipleClipDepths"
#define kOfxImageEffectPropSupportsMultiResolution "OfxImageEffectPropSupportsMultiResolution"
/* With 0, the effect is asked for whole images instead of parts of them. */
#define kOfxImageEffectPropSupportsTiles "OfxImageEffectPropSupportsTiles"
#define kOfxImageEffectPropTemporalClipAccess "OfxImageEffectPropTemporalClipAccess"
#define kOfxImageEffectPropPixelDepth "OfxImageEffectPropPixelDepth"
#define kOfxImageEffectPropComponents "OfxImageEffectPropComponents"
#define kOfxImageEffectPropPreMultiplication "OfxImageEffectPropPreMultiplication"
#define kOfxImageEffectPropFrameRate "OfxImageEffectPropFrameRate"
#define kOfxImageEffectPropFrameRange "OfxImageEffectPropFrameRange"
#define kOfxImageEffectPropFrameStep "OfxImageEffectPropFrameStep"
#define kOfxImageEffectPropUnmappedFrameRange "OfxImageEffectPropUnmappedFrameRange"
#define kOfxImageEffectPropUnmappedFrameRate "OfxImageEffectPropUnmappedFrameRate"
#define kOfxImageEffectPropProjectSize "OfxImageEffectPropProjectSize"
#define kOfxImageEffectPropProjectOffset "OfxImageEffectPropProjectOffset"
#define kOfxImageEffectPropProjectExtent "OfxImageEffectPropProjectExtent"
/* The string leaves out "Project". The ratio of an image itself has its own key,
   kOfxImagePropPixelAspectRatio. */
#define kOfxImageEffectPropProjectPixelAspectRatio "OfxImageEffectPropPixelAspectRatio"
#define kOfxImageEffectInstancePropEffectDuration "OfxImageEffectInstancePropEffectDuration"
#define kOfxImageEffectInstancePropSequentialRender "OfxImageEffectInstancePropSequentialRender"
#define kOfxImageEffectPropSequentialRenderStatus "OfxImageEffectPropSequentialRenderStatus"
#define kOfxImageEffectPropInteractiveRenderStatus "OfxImageEffectPropInteractiveRenderStatus"
#define kOfxImageEffectFrameVarying "OfxImageEffectFrameVarying"

/* Render and region arguments. */
#define kOfxImageEffectPropRenderWindow "OfxImageEffectPropRenderWindow"
/* Two doubles, across and down. They turn canonical coordinates into pixels, along with the pixel
   aspect ratio horizontally: x = 100 at scale 0.5 and ratio 2 is pixel 100 * 0.5 / 2 = 25. */
#define kOfxImageEffectPropRenderScale "OfxImageEffectPropRenderScale"
#define kOfxImageEffectPropFieldToRender "OfxImageEffectPropFieldToRender"
/* Four doubles in canonical coordinates, whereas the render window is four ints in pixels;
   comparing them needs the render scale and pixel aspect ratio first. */
#define kOfxImageEffectPropRegionOfDefinition "OfxImageEffectPropRegionOfDefinition"
#define kOfxImageEffectPropRegionOfInterest "OfxImageEffectPropRegionOfInterest"

/* Clip properties. */
#define kOfxImageClipPropOptional "OfxImageClipPropOptional"
#define kOfxImageClipPropIsMask "OfxImageClipPropIsMask"
#define kOfxImageClipPropConnected "OfxImageClipPropConnected"
#define kOfxImageClipPropFieldExtraction "OfxImageClipPropFieldExtraction"
#define kOfxImageClipPropFieldOrder "OfxImageClipPropFieldOrder"
/* The unmapped properties describe the clip as it was before the host converted it to the depth
   and components the effect receives. */
#define kOfxImageClipPropUnmappedPixelDepth "OfxImageClipPropUnmappedPixelDepth"
#define kOfxImageClipPropUnmappedComponents "OfxImageClipPropUnmappedComponents"
#define kOfxImageClipPropContinuousSamples "OfxImageClipPropContinuousSamples"

/* Per-clip names in clip preferences, regions of interest and frames needed: the prefix
   followed by the clip's name. */
#define kOfxImageClipPropComponents "OfxImageClipPropComponents_"
/* The underscore belongs to the prefix: the depth of the clip "Source" is set under
   "OfxImageClipPropDepth_Source". */
#define kOfxImageClipPropDepth "OfxImageClipPropDepth_"
#define kOfxImageClipPropPAR "OfxImageClipPropPAR_"
#define kOfxImageClipPropPreferredColourspaces "OfxImageClipPropPreferredColourspaces_"
#define kOfxImageClipPropRoI "OfxImageClipPropRoI_"
#define kOfxImageClipPropFrameRange "OfxImageClipPropFrameRange_"

/* Image properties. */
#define kOfxImagePropData "OfxImagePropData"
/* Four ints, x1, y1, x2, y2, in pixels. The data pointer is the address of pixel (x1, y1), so
   offsets start there, not at (0, 0): with bounds from (10, 20), RGBA float pixels and 8192 bytes
   a row, pixel (12, 21) lies at 1 * 8192 + 2 * 16 = 8224. */
#define kOfxImagePropBounds "OfxImagePropBounds"
#define kOfxImagePropRegionOfDefinition "OfxImagePropRegionOfDefinition"
/* The step from one row to the next one up. It can exceed the pixels' own size through padding and
   is negative when the rows are stored top first, so keep the arithmetic signed. */
#define kOfxImagePropRowBytes "OfxImagePropRowBytes"
#define kOfxImagePropField "OfxImagePropField"
#define kOfxImagePropUniqueIdentifier "OfxImagePropUniqueIdentifier"
#define kOfxImagePropPixelAspectRatio "OfxImagePropPixelAspectRatio"

/* A table of functions the host fills in and the plug-in calls. Both sides find an entry by its
   position, so inserting, removing or reordering members breaks plug-ins already built. */
typedef struct OfxImageEffectSuiteV1 {
    OfxStatus (*getPropertySet)(OfxImageEffectHandle imageEffect, OfxPropertySetHandle *propHandle);
    OfxStatus (*getParamSet)(OfxImageEffectHandle imageEffect, OfxParamSetHandle *paramSet);
    /* Belongs to describing an effect in a context; instances then find the clip by the same name
       through `clipGetHandle`. */
    OfxStatus (*clipDefine)(OfxImageEffectHandle imageEffect, const char *name,
                            OfxPropertySetHandle *propertySet);
    OfxStatus (*clipGetHandle)(OfxImageEffectHandle imageEffect, const char *name,
                               OfxImageClipHandle *clip, OfxPropertySetHandle *propertySet);
    OfxStatus (*clipGetPropertySet)(OfxImageClipHandle clip, OfxPropertySetHandle *propHandle);
    /* Gives a property set, not pixels: address, bounds and row bytes are read from it. Each image
       obtained must go back through `clipReleaseImage`, after which its pixels must not be
       touched. A failure can just mean there is no image at that time. */
    OfxStatus (*clipGetImage)(OfxImageClipHandle clip, OfxTime time, const OfxRectD *region,
                              OfxPropertySetHandle *imageHandle);
    OfxStatus (*clipReleaseImage)(OfxPropertySetHandle imageHandle);
    OfxStatus (*clipGetRegionOfDefinition)(OfxImageClipHandle clip, OfxTime time,
                                           OfxRectD *bounds);
    /* Returns a flag rather than an OfxStatus: nonzero asks the effect to stop. A render that
       polls it must still release its images before returning. */
    int (*abort)(OfxImageEffectHandle imageEffect);
    /* Gives a handle, not an address. The order is alloc, lock for the pointer, use, unlock, free;
       a pointer kept past the unlock may no longer be valid. */
    OfxStatus (*imageMemoryAlloc)(OfxImageEffectHandle instanceHandle, size_t nBytes,
                                  OfxImageMemoryHandle *memoryHandle);
    OfxStatus (*imageMemoryFree)(OfxImageMemoryHandle memoryHandle);
    OfxStatus (*imageMemoryLock)(OfxImageMemoryHandle memoryHandle, void **returnedPtr);
    OfxStatus (*imageMemoryUnlock)(OfxImageMemoryHandle memoryHandle);
} OfxImageEffectSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
