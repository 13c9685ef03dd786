/*
 * Tells the host what the effect is, using the constant tables in kEffect. describe has to run
 * first, because it fetches the host suites and all the other functions here call the host through
 * gSuites. It then writes the descriptor's own properties. describeInContext defines the clips and
 * passes each entry of the parameter table to defineParam, which creates the parameter according
 * to its kind and then adds the optional strings. The results go into property sets that the host
 * hands out.
 */
#include "framework/describe.h"

#include "framework/host_suites.h"
#include "openfx/corvane.h"
#include "openfx/opencl.h"

namespace vekt {

namespace {

// The position here is the property index written in describe, whose loop bound of 4 must change
// together with this list.
constexpr const char* kSupportedDepths[] = {kOfxBitDepthByte, kOfxBitDepthShort,
                                            kOfxBitDepthHalf, kOfxBitDepthFloat};

// The step shared by all parameter kinds: the host creates the parameter and returns its property
// set through the pointer, and the caller adds range and default to that set.
OfxPropertySetHandle defineRaw(OfxParamSetHandle paramSet, const char* type,
                               const char* scriptName, const char* label)
{
    OfxPropertySetHandle properties = nullptr;
    gSuites.parameter->paramDefine(paramSet, type, scriptName, &properties);
    gSuites.property->propSetString(properties, kOfxPropLabel, 0, label);
    return properties;
}

// Writes indices 0 to count - 1 in one call, so values must point to at least count doubles.
void setDoubles(OfxPropertySetHandle properties, const char* name, const double* values, int count)
{
    gSuites.property->propSetDoubleN(properties, name, count, values);
}

}  // namespace

OfxStatus describe(OfxImageEffectHandle descriptor)
{
    // Nothing below works without the suites, so a failure goes back to the host before the
    // descriptor is touched.
    const OfxStatus suites = fetchHostSuites();
    if (suites != kOfxStatOK) return suites;

    const OfxPropertySuiteV1& props = *gSuites.property;
    OfxPropertySetHandle properties = nullptr;
    gSuites.imageEffect->getPropertySet(descriptor, &properties);
    props.propSetInt(properties, kOfxImageEffectPluginPropFieldRenderTwiceAlways, 0, 0);
    props.propSetInt(properties, kOfxImageEffectPropSupportsMultipleClipDepths, 0, 1);
    // Written only for a hidden effect; otherwise the property keeps whatever the host gave it.
    if (kEffect.hidden) props.propSetInt(properties, kOfxCorvaneImageEffectHidden, 0, 1);
    for (int i = 0; i < 4; ++i) {
        props.propSetString(properties, kOfxImageEffectPropSupportedPixelDepths, i,
                            kSupportedDepths[i]);
    }
    props.propSetString(properties, kOfxPropLabel, 0, kEffect.label);
    props.propSetString(properties, kOfxImageEffectPluginPropGrouping, 0, kEffect.grouping);
    // Index 0 is the same for each effect and index 1 is its own: Linear Wipe lists the general
    // and transition contexts, Solid Color the general and generator ones.
    props.propSetString(properties, kOfxImageEffectPropSupportedContexts, 0,
                        kOfxImageEffectContextGeneral);
    props.propSetString(properties, kOfxImageEffectPropSupportedContexts, 1,
                        kEffect.secondContext);
    // These two take the string "true", unlike the integer flags around them.
    props.propSetString(properties, kOfxImageEffectPropOpenCLSupported, 0, "true");
    props.propSetString(properties, kOfxImageEffectPropOpenCLRenderSupported, 0, "true");
    if (!kEffect.supportsTiles) props.propSetInt(properties, kOfxImageEffectPropSupportsTiles, 0, 0);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle descriptor)
{
    // The context is not consulted, so an effect has the same clips and parameters in both
    // contexts it lists. Each clip accepts RGBA only.
    for (const char* clip : kEffect.clips) {
        OfxPropertySetHandle properties = nullptr;
        gSuites.imageEffect->clipDefine(descriptor, clip, &properties);
        gSuites.property->propSetString(properties, kOfxImageEffectPropSupportedComponents, 0,
                                        kOfxImageComponentRGBA);
    }
    OfxParamSetHandle paramSet = nullptr;
    gSuites.imageEffect->getParamSet(descriptor, &paramSet);
    for (const ParamDefinition& param : kEffect.params) defineParam(paramSet, param);
    return kOfxStatOK;
}

// Returns the property set so that the caller can add to it. Sharpen's "Amount", for example, gets
// 0 and 1 for both ranges and 0.5 as its default.
OfxPropertySetHandle defineDoubleParam(OfxParamSetHandle paramSet, const char* scriptName,
                                       const char* label, double min, double max,
                                       double defaultValue)
{
    const OfxPropertySuiteV1& props = *gSuites.property;
    OfxPropertySetHandle properties = defineRaw(paramSet, kOfxParamTypeDouble, scriptName, label);
    props.propSetDouble(properties, kOfxParamPropMin, 0, min);
    props.propSetDouble(properties, kOfxParamPropDisplayMin, 0, min);
    props.propSetDouble(properties, kOfxParamPropMax, 0, max);
    props.propSetDouble(properties, kOfxParamPropDisplayMax, 0, max);
    props.propSetDouble(properties, kOfxParamPropDefault, 0, defaultValue);
    return properties;
}

namespace {

// Defines the parameter with its label, range and default; returns its properties.
OfxPropertySetHandle defineValues(OfxParamSetHandle paramSet, const ParamDefinition& param)
{
    const OfxPropertySuiteV1& props = *gSuites.property;
    switch (param.kind) {
    case ParamKind::Double:
        return defineDoubleParam(paramSet, param.scriptName, param.label, param.min[0],
                                 param.max[0], param.defaults[0]);
    case ParamKind::Double2D: {
        OfxPropertySetHandle properties =
            defineRaw(paramSet, kOfxParamTypeDouble2D, param.scriptName, param.label);
        setDoubles(properties, kOfxParamPropMin, param.min.data(), 2);
        setDoubles(properties, kOfxParamPropDisplayMin, param.min.data(), 2);
        setDoubles(properties, kOfxParamPropMax, param.max.data(), 2);
        setDoubles(properties, kOfxParamPropDisplayMax, param.max.data(), 2);
        setDoubles(properties, kOfxParamPropDefault, param.defaults.data(), 2);
        return properties;
    }
    // Colours get no range: rgbParam leaves min and max at zero, and writing those would limit the
    // colour to 0. Only three of the four default slots are sent, for Sepia 0.65, 0.65 and 0.0.
    case ParamKind::Rgb: {
        OfxPropertySetHandle properties =
            defineRaw(paramSet, kOfxParamTypeRGB, param.scriptName, param.label);
        setDoubles(properties, kOfxParamPropDefault, param.defaults.data(), 3);
        return properties;
    }
    case ParamKind::Rgba: {
        OfxPropertySetHandle properties =
            defineRaw(paramSet, kOfxParamTypeRGBA, param.scriptName, param.label);
        setDoubles(properties, kOfxParamPropDefault, param.defaults.data(), 4);
        return properties;
    }
    // The option's index is the parameter's value, so reordering a table changes what a stored
    // index selects. Test Pattern's default of 5 is its sixth entry, "SMPTE Bars (NTSC)".
    case ParamKind::Choice: {
        OfxPropertySetHandle properties =
            defineRaw(paramSet, kOfxParamTypeChoice, param.scriptName, param.label);
        for (std::size_t i = 0; i < param.options.size(); ++i) {
            props.propSetString(properties, kOfxParamPropChoiceOption, static_cast<int>(i),
                                param.options[i]);
        }
        props.propSetInt(properties, kOfxParamPropDefault, 0, param.intDefault);
        return properties;
    }
    case ParamKind::Boolean: {
        OfxPropertySetHandle properties =
            defineRaw(paramSet, kOfxParamTypeBoolean, param.scriptName, param.label);
        props.propSetInt(properties, kOfxParamPropDefault, 0, param.intDefault);
        return properties;
    }
    // transitionParam() sets no range or default, so the zeros in those fields must not reach the
    // host as a range of 0 to 0.
    case ParamKind::Transition:
        return defineRaw(paramSet, kOfxParamTypeDouble, param.scriptName, param.label);
    }
    // Reached only if kind holds none of the listed values; defineParam then adds nothing.
    return nullptr;
}

}  // namespace

// Hint and double type are added here, after the kind's own properties, so they work alike for all
// kinds. Linear Wipe's "Angle" gets both strings, its "Feather" only the hint.
void defineParam(OfxParamSetHandle paramSet, const ParamDefinition& param)
{
    OfxPropertySetHandle properties = defineValues(paramSet, param);
    if (properties == nullptr) return;
    if (param.doubleType != nullptr) {
        gSuites.property->propSetString(properties, kOfxParamPropDoubleType, 0, param.doubleType);
    }
    if (param.hint != nullptr) {
        gSuites.property->propSetString(properties, kOfxParamPropHint, 0, param.hint);
    }
}

}  // namespace vekt
