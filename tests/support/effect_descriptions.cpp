/*
 * Builds the expectation tables that table-driven tests read. Small builders turn plain values
 * into argument bytes and ordered property lists, where a list's order stands for the order of the
 * plug-in's calls. Each RegisterEffect object runs a describing function and appends the result to
 * one shared list, which the lookups search or hand out. Registration has to be finished before a
 * caller keeps a reference from a lookup, because a growing list may move its elements.
 */
#include "tests/support/effect_descriptions.h"

#include <bit>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "openfx/corvane.h"
#include "openfx/image_effect.h"
#include "openfx/opencl.h"
#include "openfx/param.h"

namespace vekt::testing {

namespace {

// The value's object representation, copied with memcpy, so T must be trivially copyable; a 4-byte
// float gives four bytes in the machine's own order.
template <typename T>
std::vector<std::byte> bytesOf(const T& value)
{
    std::vector<std::byte> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

PropertyExpectation text(const std::string& name, const std::string& value)
{
    return {name, {value}};
}

// Marks the property as written by one call for all its values; text() and the plain braces below
// leave the form at EachIndex.
PropertyExpectation all(const std::string& name, std::vector<double> values)
{
    Values converted(values.begin(), values.end());
    return {name, converted, SetForm::AllAtOnce};
}

// A function-local static is built on the first call, so a RegisterEffect in another translation
// unit can append before this one's own statics are initialised.
std::vector<EffectDescription>& registry()
{
    static std::vector<EffectDescription> descriptions;
    return descriptions;
}

}  // namespace

ArgumentExpectation floatArgument(unsigned index, float value)
{
    return {index, bytesOf(value), "float"};
}

ArgumentExpectation intArgument(unsigned index, int value)
{
    return {index, bytesOf(value), "int"};
}

ArgumentExpectation floatsArgument(unsigned index, std::vector<float> values)
{
    std::vector<std::byte> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    // One value is a plain "float"; more take the vector name, so four values give 16 bytes and
    // "float4".
    return {index, bytes, values.size() == 1 ? "float" : "float" + std::to_string(values.size())};
}

std::vector<PropertyExpectation> gpuDescriptor(const std::string& label, const std::string& grouping,
                                               const std::string& secondContext, bool hidden,
                                               bool supportsTiles)
{
    std::vector<PropertyExpectation> properties = {
        {kOfxImageEffectPluginPropFieldRenderTwiceAlways, {0}},
        {kOfxImageEffectPropSupportsMultipleClipDepths, {1}},
    };
    // Listed only for a hidden effect, and at this place, since the list follows the order of the
    // calls.
    if (hidden) properties.push_back({kOfxCorvaneImageEffectHidden, {1}});
    properties.push_back({kOfxImageEffectPropSupportedPixelDepths,
                          {std::string(kOfxBitDepthByte), std::string(kOfxBitDepthShort),
                           std::string(kOfxBitDepthHalf), std::string(kOfxBitDepthFloat)}});
    properties.push_back(text(kOfxPropLabel, label));
    properties.push_back(text(kOfxImageEffectPluginPropGrouping, grouping));
    properties.push_back({kOfxImageEffectPropSupportedContexts,
                          {std::string(kOfxImageEffectContextGeneral), secondContext}});
    properties.push_back(text(kOfxImageEffectPropOpenCLSupported, "true"));
    properties.push_back(text(kOfxImageEffectPropOpenCLRenderSupported, "true"));
    if (!supportsTiles) properties.push_back({kOfxImageEffectPropSupportsTiles, {0}});
    return properties;
}

ParamExpectation doubleParam(const std::string& scriptName, const std::string& label, double min,
                             double max, double defaultValue)
{
    return {scriptName, kOfxParamTypeDouble,
            {text(kOfxPropLabel, label),
             {kOfxParamPropMin, {min}},
             {kOfxParamPropDisplayMin, {min}},
             {kOfxParamPropMax, {max}},
             {kOfxParamPropDisplayMax, {max}},
             {kOfxParamPropDefault, {defaultValue}}}};
}

ParamExpectation double2DParam(const std::string& scriptName, const std::string& label,
                               std::pair<double, double> min, std::pair<double, double> max,
                               std::pair<double, double> defaultValue)
{
    return {scriptName, kOfxParamTypeDouble2D,
            {text(kOfxPropLabel, label),
             all(kOfxParamPropMin, {min.first, min.second}),
             all(kOfxParamPropDisplayMin, {min.first, min.second}),
             all(kOfxParamPropMax, {max.first, max.second}),
             all(kOfxParamPropDisplayMax, {max.first, max.second}),
             all(kOfxParamPropDefault, {defaultValue.first, defaultValue.second})}};
}

ParamExpectation rgbParam(const std::string& scriptName, const std::string& label,
                          std::vector<double> defaultValue)
{
    return {scriptName, kOfxParamTypeRGB,
            {text(kOfxPropLabel, label), all(kOfxParamPropDefault, std::move(defaultValue))}};
}

ParamExpectation rgbaParam(const std::string& scriptName, const std::string& label,
                           std::vector<double> defaultValue)
{
    return {scriptName, kOfxParamTypeRGBA,
            {text(kOfxPropLabel, label), all(kOfxParamPropDefault, std::move(defaultValue))}};
}

ParamExpectation choiceParam(const std::string& scriptName, const std::string& label,
                             std::vector<std::string> options, int defaultIndex)
{
    // Each option is one value at its own index, and the default is an index into them.
    Values values(options.begin(), options.end());
    return {scriptName, kOfxParamTypeChoice,
            {text(kOfxPropLabel, label),
             {kOfxParamPropChoiceOption, values},
             {kOfxParamPropDefault, {defaultIndex}}}};
}

ParamExpectation booleanParam(const std::string& scriptName, const std::string& label,
                              bool defaultValue)
{
    // The conditional turns the bool into the int 0 or 1, so the expected value is built from an
    // int and not from a bool.
    return {scriptName, kOfxParamTypeBoolean,
            {text(kOfxPropLabel, label), {kOfxParamPropDefault, {defaultValue ? 1 : 0}}}};
}

ParamExpectation transitionParam()
{
    return withHint({kOfxImageEffectTransitionParamName, kOfxParamTypeDouble,
                     {text(kOfxPropLabel, kOfxImageEffectTransitionParamName)}},
                    "how far the transition has gone: 0 shows SourceFrom, 1 SourceTo");
}

ParamExpectation withHint(ParamExpectation param, const std::string& hint)
{
    param.properties.push_back(text(kOfxParamPropHint, hint));
    return param;
}

ParamExpectation asAngle(ParamExpectation param)
{
    // Appended at the end, so the angle mark must be applied before the hint:
    // withHint(asAngle(...), ...) lists the double type first, the reverse nesting lists it last.
    param.properties.push_back(text(kOfxParamPropDoubleType, kOfxParamDoubleTypeAngle));
    return param;
}

const std::vector<EffectDescription>& effectDescriptions()
{
    return registry();
}

const EffectDescription& effectDescription(const std::string& deliverable)
{
    for (const EffectDescription& description : registry()) {
        if (description.deliverable == deliverable) return description;
    }
    throw std::out_of_range("no description of " + deliverable);
}

std::string nameOfEffect(const ::testing::TestParamInfo<EffectDescription>& info)
{
    return testNameOf(info.param.deliverable);
}

std::string testNameOf(const std::string& deliverable)
{
    // find gives npos when there is no dot, and npos + 1 wraps to 0, so the whole name is kept;
    // "vekt.Invert" becomes "Invert".
    std::string name = deliverable.substr(deliverable.find('.') + 1);
    for (char& c : name) {
        // isalnum is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast. GoogleTest wants parameter names of letters, digits and underscores.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

RegisterEffect::RegisterEffect(EffectDescription (*describe)())
{
    // The describing function runs at once, so for a namespace-scope object it runs during static
    // initialisation, in no fixed order between translation units.
    registry().push_back(describe());
}

}  // namespace vekt::testing
