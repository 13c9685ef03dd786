/*
 * Builds the property sets that describe the host, effects, clips, images and parameters, each
 * with its types, dimensions, defaults and read-only marks. Fixed sets are written as tables that
 * declareAll feeds row by row to PropertySet::declare. Some functions return a fresh set, while
 * others add to a set the caller owns. Parameters are assembled in layers:
 * paramDescriptorProperties looks up the type's shape, then adds the common, interactive, value
 * and type-specific properties that apply. The only state kept between calls is the constant shape
 * table, so each set starts from the same defaults for the same arguments.
 */
#include "host/schemas.h"

#include <cfloat>
#include <climits>
#include <initializer_list>
#include <map>

#include "openfx/corvane.h"
#include "openfx/image_effect.h"
#include "openfx/opencl.h"
#include "openfx/param.h"

namespace vekt::host {

namespace {

using T = PropertyType;
using Values = std::vector<PropertyValue>;

// One row of a property table. It is an aggregate filled by position, so reordering its fields
// would change the meaning of the rows below. The name is a borrowed pointer, which suits the
// string constants used here. A row that stops after its defaults leaves readOnly false.
struct Declaration {
    const char* name;
    PropertyType type;
    int dimension;  // 0: grows as values are set
    Values defaults;
    bool readOnly = false;
};

// Declares the rows in the order written, adding to whatever the set already holds. The rows and
// their default values live until the call's full expression ends, so references to them hold
// throughout the loop.
void declareAll(PropertySet& set, std::initializer_list<Declaration> declarations)
{
    for (const Declaration& d : declarations) {
        set.declare(d.name, d.type, d.dimension, d.defaults, d.readOnly);
    }
}

// Makes a property value that owns its characters, by way of std::string. The argument must be a
// null-terminated string and not null, as the std::string constructor requires.
PropertyValue text(const char* value)
{
    return std::string(value);
}

// Turns a list of C strings into string values, keeping their order, for properties that hold
// several. For example, the RGBA and alpha component names become a list of two values, RGBA
// first.
Values texts(std::initializer_list<const char*> values)
{
    Values result;
    for (const char* value : values) result.push_back(text(value));
    return result;
}

// Gives the last field of a Declaration, and the last argument of declare, a readable name in
// place of a bare true.
constexpr bool kReadOnly = true;

}  // namespace

// Describes this host to plug-ins. The rows are read-only, and only two capabilities change them:
// multipleClipDepths selects 1 or 0, and openCL selects the text "true" or "false" for both OpenCL
// properties, so that the two cannot disagree. The animation flags say what the host can do, not
// what a parameter starts with: choices may animate here, yet valueShapes leaves their animation
// off until the plug-in turns it on.
PropertySet hostProperties(const HostCapabilities& capabilities)
{
    PropertySet set;
    // Dimension 0 lets version numbers have as many parts as needed: the API version lists two, 1
    // and 5, and the host's own version three.
    declareAll(set, {
        {kOfxPropAPIVersion, T::Int, 0, {1, 5}, kReadOnly},
        {kOfxPropType, T::String, 1, {text(kOfxTypeImageEffectHost)}, kReadOnly},
        {kOfxPropName, T::String, 1, {text("com.vekt.render")}, kReadOnly},
        {kOfxPropLabel, T::String, 1, {text("Vekt Render")}, kReadOnly},
        {kOfxPropVersion, T::Int, 0, {1, 0, 0}, kReadOnly},
        {kOfxPropVersionLabel, T::String, 1, {text("1.0")}, kReadOnly},
        {kOfxImageEffectHostPropIsBackground, T::Int, 1, {1}, kReadOnly},
        {kOfxImageEffectPropSupportsOverlays, T::Int, 1, {0}, kReadOnly},
        {kOfxImageEffectPropSupportsMultiResolution, T::Int, 1, {0}, kReadOnly},
        {kOfxImageEffectPropSupportsTiles, T::Int, 1, {1}, kReadOnly},
        {kOfxImageEffectPropTemporalClipAccess, T::Int, 1, {1}, kReadOnly},
        {kOfxImageEffectPropSupportedComponents, T::String, 0,
         texts({kOfxImageComponentRGBA, kOfxImageComponentAlpha}), kReadOnly},
        {kOfxImageEffectPropSupportedContexts, T::String, 0,
         texts({kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral,
                kOfxImageEffectContextTransition, kOfxImageEffectContextGenerator}),
         kReadOnly},
        {kOfxImageEffectPropSupportedPixelDepths, T::String, 0,
         texts({kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthHalf, kOfxBitDepthFloat}),
         kReadOnly},
        {kOfxImageEffectPropSupportsMultipleClipDepths, T::Int, 1,
         {capabilities.multipleClipDepths ? 1 : 0}, kReadOnly},
        {kOfxImageEffectPropSupportsMultipleClipPARs, T::Int, 1, {0}, kReadOnly},
        {kOfxImageEffectPropSetableFrameRate, T::Int, 1, {0}, kReadOnly},
        {kOfxImageEffectPropSetableFielding, T::Int, 1, {0}, kReadOnly},
        {kOfxImageEffectHostPropNativeOrigin, T::String, 1, {text(kOfxHostNativeOriginBottomLeft)},
         kReadOnly},
        {kOfxImageEffectPropOpenCLSupported, T::String, 1,
         {text(capabilities.openCL ? "true" : "false")}, kReadOnly},
        {kOfxImageEffectPropOpenCLRenderSupported, T::String, 1,
         {text(capabilities.openCL ? "true" : "false")}, kReadOnly},
    });
    // What our parameters can do: numbers, choices and booleans animate, texts do not; no
    // parameter has an interface here, and a parameter set has no fixed size or pages to lay
    // out.
    declareAll(set, {
        {kOfxParamHostPropSupportsCustomInteract, T::Int, 1, {0}, kReadOnly},
        {kOfxParamHostPropSupportsStringAnimation, T::Int, 1, {0}, kReadOnly},
        {kOfxParamHostPropSupportsChoiceAnimation, T::Int, 1, {1}, kReadOnly},
        {kOfxParamHostPropSupportsStrChoice, T::Int, 1, {1}, kReadOnly},
        {kOfxParamHostPropSupportsStrChoiceAnimation, T::Int, 1, {0}, kReadOnly},
        {kOfxParamHostPropSupportsBooleanAnimation, T::Int, 1, {1}, kReadOnly},
        {kOfxParamHostPropSupportsCustomAnimation, T::Int, 1, {0}, kReadOnly},
        {kOfxParamHostPropSupportsParametricAnimation, T::Int, 1, {0}, kReadOnly},
        {kOfxParamHostPropMaxParameters, T::Int, 1, {-1}, kReadOnly},
        {kOfxParamHostPropMaxPages, T::Int, 1, {0}, kReadOnly},
        {kOfxParamHostPropPageRowColumnCount, T::Int, 2, {0, 0}, kReadOnly},
        {kOfxPropHostOSHandle, T::Pointer, 1, {}, kReadOnly},
        {kOfxImageEffectPropRenderQualityDraft, T::Int, 1, {0}, kReadOnly},
        {kOfxImageEffectInstancePropSequentialRender, T::Int, 1, {1}, kReadOnly},
    });
    return set;
}

// Supplies the starting description of an effect, which the plug-in then overwrites. Only the type
// and the plug-in's file path are read-only. The other defaults stand for an effect that says
// nothing about itself: CPU rendering is on, every GPU form is off, tiles are supported, and the
// context and pixel depth lists are empty. The OpenGL, CUDA and Metal rows are here although
// hostProperties declares no such support, so a plug-in that describes itself for several hosts
// finds the names it sets.
PropertySet effectDescriptorProperties()
{
    PropertySet set;
    declareAll(set, {
        {kOfxPropType, T::String, 1, {text(kOfxTypeImageEffect)}, kReadOnly},
        {kOfxPropLabel, T::String, 1, {text("")}},
        {kOfxPropShortLabel, T::String, 1, {text("")}},
        {kOfxPropLongLabel, T::String, 1, {text("")}},
        {kOfxPropVersion, T::Int, 0, {}},
        {kOfxPropVersionLabel, T::String, 1, {text("")}},
        {kOfxPropPluginDescription, T::String, 1, {text("")}},
        {kOfxImageEffectPluginPropGrouping, T::String, 1, {text("")}},
        {kOfxImageEffectPropSupportedContexts, T::String, 0, {}},
        {kOfxImageEffectPropSupportedPixelDepths, T::String, 0, {}},
        {kOfxImageEffectPluginPropSingleInstance, T::Int, 1, {0}},
        {kOfxImageEffectPluginRenderThreadSafety, T::String, 1,
         {text(kOfxImageEffectRenderInstanceSafe)}},
        {kOfxImageEffectPluginPropHostFrameThreading, T::Int, 1, {0}},
        {kOfxImageEffectPluginPropOverlayInteractV1, T::Pointer, 1, {}},
        {kOfxImageEffectPropSupportsMultiResolution, T::Int, 1, {1}},
        {kOfxImageEffectPropSupportsTiles, T::Int, 1, {1}},
        {kOfxImageEffectPropTemporalClipAccess, T::Int, 1, {0}},
        {kOfxImageEffectPluginPropFieldRenderTwiceAlways, T::Int, 1, {1}},
        {kOfxImageEffectPropSupportsMultipleClipDepths, T::Int, 1, {0}},
        {kOfxImageEffectPropSupportsMultipleClipPARs, T::Int, 1, {0}},
        {kOfxImageEffectPropOpenCLSupported, T::String, 1, {text("false")}},
        {kOfxImageEffectPropOpenCLRenderSupported, T::String, 1, {text("false")}},
        {kOfxCorvaneImageEffectHidden, T::Int, 1, {0}},
        {kOfxPluginPropFilePath, T::String, 1, {text("")}, kReadOnly},
        {kOfxPropIcon, T::String, 2, {text(""), text("")}},
        {kOfxImageEffectPropClipPreferencesSlaveParam, T::String, 0, {}},
        {kOfxImageEffectPluginPropOverlayInteractV2, T::Pointer, 1, {}},
        {kOfxImageEffectPropOpenGLRenderSupported, T::String, 1, {text("false")}},
        {kOfxImageEffectPropCPURenderSupported, T::String, 1, {text("true")}},
        {kOfxOpenGLPropPixelDepth, T::String, 0, {}},
        {kOfxImageEffectPropCudaRenderSupported, T::String, 1, {text("false")}},
        {kOfxImageEffectPropCudaStreamSupported, T::String, 1, {text("false")}},
        {kOfxImageEffectPropMetalRenderSupported, T::String, 1, {text("false")}},
    });
    return set;
}

// Adds an effect instance's properties to the caller's set, with the context fixed as read-only.
// The plug-in may write three of them: its instance data pointer, the sequential render flag and
// the flag that its parameters need syncing. Project size, offset and extent have two dimensions
// but no defaults here, so their real values have to be set separately. The frame rate of 25 and
// the duration of 1 are likewise only starting values.
void declareInstanceProperties(PropertySet& set, const std::string& context)
{
    declareAll(set, {
        {kOfxPropType, T::String, 1, {text(kOfxTypeImageEffectInstance)}, kReadOnly},
        {kOfxImageEffectPropContext, T::String, 1, {std::string(context)}, kReadOnly},
        {kOfxPropInstanceData, T::Pointer, 1, {}},
        {kOfxPropIsInteractive, T::Int, 1, {0}, kReadOnly},
        {kOfxImageEffectPropProjectSize, T::Double, 2, {}, kReadOnly},
        {kOfxImageEffectPropProjectOffset, T::Double, 2, {}, kReadOnly},
        {kOfxImageEffectPropProjectExtent, T::Double, 2, {}, kReadOnly},
        {kOfxImageEffectPropProjectPixelAspectRatio, T::Double, 1, {1.0}, kReadOnly},
        {kOfxImageEffectInstancePropEffectDuration, T::Double, 1, {1.0}, kReadOnly},
        {kOfxImageEffectInstancePropSequentialRender, T::Int, 1, {0}},
        {kOfxImageEffectPropFrameRate, T::Double, 1, {25.0}, kReadOnly},
        {kOfxImageEffectPropPluginHandle, T::Pointer, 1, {}, kReadOnly},
        {kOfxPropParamSetNeedsSyncing, T::Int, 1, {0}},
        {kOfxImageEffectPropInAnalysis, T::Int, 1, {0}, kReadOnly},
    });
}

// Describes a clip as an effect defines it. The name is read-only and also seeds the three labels,
// which the plug-in may change: a clip named "Source" is labelled "Source" until told otherwise.
// The clip starts as required, not a mask and without access to other times, and its list of
// supported components starts empty for the plug-in to fill.
PropertySet clipDescriptorProperties(const std::string& name)
{
    PropertySet set;
    declareAll(set, {
        {kOfxPropType, T::String, 1, {text(kOfxTypeClip)}, kReadOnly},
        {kOfxPropName, T::String, 1, {name}, kReadOnly},
        {kOfxPropLabel, T::String, 1, {name}},
        {kOfxPropShortLabel, T::String, 1, {name}},
        {kOfxPropLongLabel, T::String, 1, {name}},
        {kOfxImageEffectPropSupportedComponents, T::String, 0, {}},
        {kOfxImageEffectPropTemporalClipAccess, T::Int, 1, {0}},
        {kOfxImageClipPropOptional, T::Int, 1, {0}},
        {kOfxImageClipPropFieldExtraction, T::String, 1, {text(kOfxImageFieldDoubled)}},
        {kOfxImageClipPropIsMask, T::Int, 1, {0}},
        {kOfxImageEffectPropSupportsTiles, T::Int, 1, {1}},
    });
    return set;
}

// Adds what a clip has only once it is part of an instance. None of these names appears in
// clipDescriptorProperties, so both groups can share one set without a name being declared twice.
// Every row is read-only, because these are facts the host reports to the effect. The defaults
// describe an unconnected clip, with no pixel depth and no components, and the frame ranges have
// no values yet.
void declareClipInstanceProperties(PropertySet& set)
{
    declareAll(set, {
        {kOfxImageEffectPropPixelDepth, T::String, 1, {text(kOfxBitDepthNone)}, kReadOnly},
        {kOfxImageEffectPropComponents, T::String, 1, {text(kOfxImageComponentNone)}, kReadOnly},
        {kOfxImageClipPropUnmappedPixelDepth, T::String, 1, {text(kOfxBitDepthNone)}, kReadOnly},
        {kOfxImageClipPropUnmappedComponents, T::String, 1, {text(kOfxImageComponentNone)},
         kReadOnly},
        {kOfxImageEffectPropPreMultiplication, T::String, 1, {text(kOfxImageUnPreMultiplied)},
         kReadOnly},
        {kOfxImagePropPixelAspectRatio, T::Double, 1, {1.0}, kReadOnly},
        {kOfxImageEffectPropFrameRate, T::Double, 1, {25.0}, kReadOnly},
        {kOfxImageEffectPropFrameRange, T::Double, 2, {}, kReadOnly},
        {kOfxImageEffectPropUnmappedFrameRange, T::Double, 2, {}, kReadOnly},
        {kOfxImageEffectPropUnmappedFrameRate, T::Double, 1, {25.0}, kReadOnly},
        {kOfxImageClipPropFieldOrder, T::String, 1, {text(kOfxImageFieldNone)}, kReadOnly},
        {kOfxImageClipPropConnected, T::Int, 1, {0}, kReadOnly},
        {kOfxImageClipPropContinuousSamples, T::Int, 1, {0}, kReadOnly},
    });
}

// Gives the blank property set of an image, wholly read-only to the effect. The data pointer,
// bounds, region of definition and OpenCL image have no defaults, and the row size starts at 0,
// since they depend on the particular image. The render scale starts at 1 in both directions.
PropertySet imageProperties()
{
    PropertySet set;
    declareAll(set, {
        {kOfxPropType, T::String, 1, {text(kOfxTypeImage)}, kReadOnly},
        {kOfxImageEffectPropPixelDepth, T::String, 1, {text(kOfxBitDepthNone)}, kReadOnly},
        {kOfxImageEffectPropComponents, T::String, 1, {text(kOfxImageComponentNone)}, kReadOnly},
        {kOfxImageEffectPropPreMultiplication, T::String, 1, {text(kOfxImageUnPreMultiplied)},
         kReadOnly},
        {kOfxImageEffectPropRenderScale, T::Double, 2, {1.0, 1.0}, kReadOnly},
        {kOfxImagePropPixelAspectRatio, T::Double, 1, {1.0}, kReadOnly},
        {kOfxImagePropData, T::Pointer, 1, {}, kReadOnly},
        {kOfxImagePropBounds, T::Int, 4, {}, kReadOnly},
        {kOfxImagePropRegionOfDefinition, T::Int, 4, {}, kReadOnly},
        {kOfxImagePropRowBytes, T::Int, 1, {0}, kReadOnly},
        {kOfxImagePropField, T::String, 1, {text(kOfxImageFieldNone)}, kReadOnly},
        {kOfxImagePropUniqueIdentifier, T::String, 1, {text("")}, kReadOnly},
        {kOfxImageEffectPropOpenCLImage, T::Pointer, 1, {}, kReadOnly},
    });
    return set;
}

namespace {

// What the value of a parameter type looks like, from which declareValueProperties decides which
// properties to declare. Colours are neither numeric nor floating here although they hold doubles:
// they get their range through a separate test, and no increment or digits.
struct ValueShape {
    PropertyType type;
    int dimension;
    bool numeric;   // has a range
    bool floating;  // has increment, digits and a double type
    bool animates;  // by default
};

// Maps each parameter type that holds a value to its shape. Groups, pages and push buttons are
// left out because they hold none; paramDescriptorProperties handles them by name and refuses any
// other type not found here. Supporting a new value type therefore starts with a row in this
// table.
const std::map<std::string, ValueShape>& valueShapes()
{
    // Built on the first call and shared afterwards; the language makes that initialisation safe
    // between threads. The keys are std::string, so a lookup compares the text of the type and not
    // the address of a constant.
    static const std::map<std::string, ValueShape> shapes = {
        {kOfxParamTypeInteger, {T::Int, 1, true, false, true}},
        {kOfxParamTypeInteger2D, {T::Int, 2, true, false, true}},
        {kOfxParamTypeInteger3D, {T::Int, 3, true, false, true}},
        {kOfxParamTypeDouble, {T::Double, 1, true, true, true}},
        {kOfxParamTypeDouble2D, {T::Double, 2, true, true, true}},
        {kOfxParamTypeDouble3D, {T::Double, 3, true, true, true}},
        {kOfxParamTypeRGB, {T::Double, 3, false, false, true}},
        {kOfxParamTypeRGBA, {T::Double, 4, false, false, true}},
        {kOfxParamTypeBoolean, {T::Int, 1, false, false, false}},
        {kOfxParamTypeChoice, {T::Int, 1, false, false, false}},
        {kOfxParamTypeStrChoice, {T::String, 1, false, false, false}},
        {kOfxParamTypeString, {T::String, 1, false, false, false}},
        {kOfxParamTypeCustom, {T::String, 1, false, false, false}},
    };
    return shapes;
}

// Repeats one value for every dimension of the shape. Callers pass a double and an integer form,
// and the shape's type picks one: with -DBL_MAX and INT_MIN, a two-dimensional integer gets
// INT_MIN twice and a three-dimensional double gets -DBL_MAX three times. String shapes ignore
// both numbers and get empty strings.
Values filled(const ValueShape& shape, double doubleValue, int intValue)
{
    Values values;
    for (int i = 0; i < shape.dimension; ++i) {
        if (shape.type == T::Double) values.emplace_back(doubleValue);
        else if (shape.type == T::Int) values.emplace_back(intValue);
        else values.emplace_back(std::string());
    }
    return values;
}

// Names the components of a parameter with several dimensions, one label for each. The caller asks
// only for dimensions above 1. With the shapes in the table that means 3 or 4 for colours, and 2
// or 3 for the rest, so the number of labels matches the dimension.
Values dimensionLabels(const std::string& type, int dimension)
{
    if (type == kOfxParamTypeRGB || type == kOfxParamTypeRGBA) {
        return dimension == 3 ? texts({"r", "g", "b"}) : texts({"r", "g", "b", "a"});
    }
    return dimension == 2 ? texts({"x", "y"}) : texts({"x", "y", "z"});
}

// What every parameter with an interface of its own may say about it, though no interface is
// shown here.
void declareInteractProperties(PropertySet& set)
{
    // The overlay handle flag is the one read-only row, as it reports that the host offers none;
    // the rest belongs to the plug-in.
    declareAll(set, {
        {kOfxParamPropInteractV1, T::Pointer, 1, {}},
        {kOfxParamPropInteractSize, T::Double, 2, {0.0, 0.0}},
        {kOfxParamPropInteractSizeAspect, T::Double, 1, {1.0}},
        {kOfxParamPropInteractMinimumSize, T::Double, 2, {10.0, 10.0}},
        {kOfxParamPropInteractPreferedSize, T::Int, 2, {10, 10}},
        {kOfxParamPropHasHostOverlayHandle, T::Int, 1, {0}, kReadOnly},
        {kOfxParamPropUseHostOverlayHandle, T::Int, 1, {0}},
    });
}

// What every parameter has, whatever its type.
void declareCommonParamProperties(const std::string& type, const std::string& name,
                                  PropertySet& set)
{
    // Type and name identify the parameter and are read-only. The labels and the script name begin
    // as copies of the name, so a parameter the plug-in never labels still shows something usable.
    declareAll(set, {
        {kOfxPropType, T::String, 1, {text(kOfxTypeParameter)}, kReadOnly},
        {kOfxPropName, T::String, 1, {name}, kReadOnly},
        {kOfxPropLabel, T::String, 1, {name}},
        {kOfxPropShortLabel, T::String, 1, {name}},
        {kOfxPropLongLabel, T::String, 1, {name}},
        {kOfxPropIcon, T::String, 2, {text(""), text("")}},
        {kOfxParamPropType, T::String, 1, {type}, kReadOnly},
        {kOfxParamPropScriptName, T::String, 1, {name}},
        {kOfxParamPropSecret, T::Int, 1, {0}},
        {kOfxParamPropHint, T::String, 1, {text("")}},
        {kOfxParamPropParent, T::String, 1, {text("")}},
        {kOfxParamPropEnabled, T::Int, 1, {1}},
        {kOfxParamPropDataPtr, T::Pointer, 1, {}},
    });
}

// What every parameter but groups and pages has: an interface, undo and evaluation. Buttons
// keep these too, which plug-ins written for hosts that have them set.
void declareInteractiveParamProperties(PropertySet& set)
{
    declareInteractProperties(set);
    declareAll(set, {
        {kOfxParamPropCanUndo, T::Int, 1, {1}},
        {kOfxParamPropEvaluateOnChange, T::Int, 1, {1}},
        {kOfxParamPropPersistant, T::Int, 1, {1}},
        {kOfxParamPropCacheInvalidation, T::String, 1, {text(kOfxParamInvalidateValueChange)}},
        {kOfxParamPropPluginMayWrite, T::Int, 1, {0}},
    });
}

// The default, animation, range and display of a parameter that holds a value.
void declareValueProperties(const std::string& type, const ValueShape& s, PropertySet& set)
{
    // The default has one value per dimension, zero for numbers and an empty string for texts. An
    // RGBA parameter thus starts at four zeros, its alpha included.
    set.declare(kOfxParamPropDefault, s.type, s.dimension, filled(s, 0.0, 0));
    // The shape gives only the starting value, which the plug-in may change. A boolean starts at 0
    // and a double at 1.
    set.declare(kOfxParamPropAnimates, T::Int, 1, {s.animates ? 1 : 0});
    // These two report the state of the parameter, so unlike the animation flag above they are
    // read-only.
    set.declare(kOfxParamPropIsAnimating, T::Int, 1, {0}, kReadOnly);
    set.declare(kOfxParamPropIsAutoKeying, T::Int, 1, {0}, kReadOnly);
    // Colours are not bounded unless the plug-in bounds them; their sliders run from 0 to 1.
    const bool colour = type == kOfxParamTypeRGB || type == kOfxParamTypeRGBA;
    // Booleans, choices and texts skip this block and have no range properties at all.
    if (s.numeric || colour) {
        // The display limits are doubles because only double parameters use them; integer ones
        // take INT_MIN and INT_MAX from the same calls. An RGB parameter ends up with limits of
        // -DBL_MAX and DBL_MAX but a display range of 0 to 1 in each component, while a plain
        // double has the full range for both.
        const double displayMin = colour ? 0.0 : -DBL_MAX;
        const double displayMax = colour ? 1.0 : DBL_MAX;
        // The lowest double is -DBL_MAX. DBL_MIN would be wrong here, being the smallest positive
        // normalised number, although INT_MIN is indeed the lowest integer.
        set.declare(kOfxParamPropMin, s.type, s.dimension, filled(s, -DBL_MAX, INT_MIN));
        set.declare(kOfxParamPropMax, s.type, s.dimension, filled(s, DBL_MAX, INT_MAX));
        set.declare(kOfxParamPropDisplayMin, s.type, s.dimension, filled(s, displayMin, INT_MIN));
        set.declare(kOfxParamPropDisplayMax, s.type, s.dimension, filled(s, displayMax, INT_MAX));
    }
    if (s.floating) {
        set.declare(kOfxParamPropIncrement, T::Double, 1, {1.0});
        set.declare(kOfxParamPropDigits, T::Int, 1, {2});
        set.declare(kOfxParamPropDoubleType, T::String, 1, {text(kOfxParamDoubleTypePlain)});
        set.declare(kOfxParamPropDefaultCoordinateSystem, T::String, 1,
                    {text(kOfxParamCoordinatesCanonical)});
        // Only a single double can stand for a time, so the two- and three-dimensional ones have
        // no time marker.
        if (s.dimension == 1) set.declare(kOfxParamPropShowTimeMarker, T::Int, 1, {0});
    }
    // In the present table every shape of more than one dimension is numeric or a colour. The test
    // on strings keeps component labels away from a string shape of several dimensions, should one
    // be added.
    if (s.dimension > 1 && s.type != T::String) {
        set.declare(kOfxParamPropDimensionLabel, T::String, s.dimension,
                    dimensionLabels(type, s.dimension));
    }
}

// What only parameters of one type have: the options of a choice, a string's mode, a custom
// parameter's interpolation.
void declareTypeOwnProperties(const std::string& type, PropertySet& set)
{
    // A choice holds an integer that selects an option. Both lists have dimension 0, so they grow
    // as the plug-in adds options.
    if (type == kOfxParamTypeChoice) {
        set.declare(kOfxParamPropChoiceOption, T::String, 0, {});
        set.declare(kOfxParamPropChoiceOrder, T::Int, 0, {});
    }
    // This kind of choice holds a string instead of an index, so besides the options shown it
    // needs the list of strings that they stand for.
    if (type == kOfxParamTypeStrChoice) {
        set.declare(kOfxParamPropChoiceOption, T::String, 0, {});
        set.declare(kOfxParamPropChoiceEnum, T::String, 0, {});
    }
    if (type == kOfxParamTypeString) {
        set.declare(kOfxParamPropStringMode, T::String, 1, {text(kOfxParamStringIsSingleLine)});
        set.declare(kOfxParamPropStringFilePathExists, T::Int, 1, {1});
    }
    if (type == kOfxParamTypeCustom) {
        set.declare(kOfxParamPropCustomInterpCallbackV1, T::Pointer, 1, {});
    }
}

}  // namespace

// Fills the set with the properties of a parameter of the given type, and returns whether the type
// is known. Groups and pages leave early with one property of their own, buttons after the
// interactive ones, and parameters with a value go through every layer. A double, for instance,
// gets the common, interactive and value properties, and nothing from declareTypeOwnProperties.
bool paramDescriptorProperties(const std::string& type, const std::string& name,
                               PropertySet& set)
{
    const bool isGroup = type == kOfxParamTypeGroup;
    const bool isPage = type == kOfxParamTypePage;
    const bool isButton = type == kOfxParamTypePushButton;
    const auto shape = valueShapes().find(type);
    // Refuses an unknown type before anything is declared, so a false result leaves the caller's
    // set as it was. It also ensures that, past this point, a missing shape can only mean a group,
    // a page or a button.
    if (shape == valueShapes().end() && !isGroup && !isPage && !isButton) return false;

    declareCommonParamProperties(type, name, set);
    if (isGroup) {
        set.declare(kOfxParamPropGroupOpen, T::Int, 1, {1});
        return true;
    }
    // A page holds a growing list of child names, and has no value, undo or evaluation properties.
    if (isPage) {
        set.declare(kOfxParamPropPageChild, T::String, 0, {});
        return true;
    }
    declareInteractiveParamProperties(set);
    // Buttons have no entry in the shape table, so the iterator is at its end for them. This
    // return must stay ahead of the next line, which reads through it.
    if (isButton) return true;
    declareValueProperties(type, shape->second, set);
    declareTypeOwnProperties(type, set);
    return true;
}

// Describes the parameter set as a whole, as distinct from the parameters in it. The type is
// read-only, while the page order starts empty and grows as the plug-in names its pages.
PropertySet paramSetProperties()
{
    PropertySet set;
    declareAll(set, {
        {kOfxPropType, T::String, 1, {text("OfxTypeParameterSet")}, kReadOnly},
        {kOfxPluginPropParamPageOrder, T::String, 0, {}},
    });
    return set;
}

}  // namespace vekt::host
