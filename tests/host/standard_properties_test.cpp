// Every property the OpenFX standard says each object carries is there, with the standard's
// type and dimension, so that a plug-in reading or writing any of them (as plug-ins built on the
// standard's support library do, failing when one is missing) finds it. The tables below are
// the standard's lists per object, written out here, not taken from the host's schemas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/param.h"
#include "host/schemas.h"
#include "openfx/image_effect.h"
#include "openfx/opencl.h"
#include "openfx/param.h"
#include "openfx/property.h"

namespace vekt::host {
namespace {

using T = PropertyType;

// Compares live property sets with hand-written tables. Each table row is one Expected, and
// expectDeclared looks every row up in a set built by the schema functions. The check runs one
// way: a set may carry more than its table lists and still pass. The effect test grows one set
// from descriptor to instance, while the parameter test joins shared tables with rows for each
// kind. The other two tests look at values, one by driving the parameter suite against the host's
// claims, the other by reading defaults from new sets.
struct Expected {
    const char* name;
    PropertyType type;
    int dimension;  // 0: any number of values
};

// Works on the declarations in the set, not on values, so a property that has no value yet can
// still pass.
void expectDeclared(const PropertySet& set, const std::vector<Expected>& expected,
                    const std::string& object)
{
    for (const Expected& property : expected) {
        // Every failure in this round of the loop is printed with the object and the property,
        // which the bare comparisons of type and dimension would not show.
        SCOPED_TRACE(object + ": " + property.name);
        const auto found = set.properties().find(property.name);
        // ASSERT returns from this function, so the end iterator is never dereferenced below. The
        // first missing name ends the check of this table, but the calling test goes on to its
        // next one.
        ASSERT_NE(found, set.properties().end()) << "missing";
        EXPECT_EQ(found->second.type, property.type);
        // The match is exact, 0 included: a property fixed at one value fails where the table says
        // any number, and the reverse fails too.
        EXPECT_EQ(found->second.fixedDimension, property.dimension);
    }
}

// The two version properties take any number of ints, while their label is a single string. OpenCL
// support is told by strings, unlike the int flags around it, so an int declaration under the
// right name would still fail.
const std::vector<Expected> kHost = {
    {kOfxPropAPIVersion, T::Int, 0},
    {kOfxPropType, T::String, 1},
    {kOfxPropName, T::String, 1},
    {kOfxPropLabel, T::String, 1},
    {kOfxPropVersion, T::Int, 0},
    {kOfxPropVersionLabel, T::String, 1},
    {kOfxPropHostOSHandle, T::Pointer, 1},
    {kOfxImageEffectHostPropIsBackground, T::Int, 1},
    {kOfxImageEffectPropSupportsOverlays, T::Int, 1},
    {kOfxImageEffectPropSupportsMultiResolution, T::Int, 1},
    {kOfxImageEffectPropSupportsTiles, T::Int, 1},
    {kOfxImageEffectPropTemporalClipAccess, T::Int, 1},
    {kOfxImageEffectPropSupportsMultipleClipDepths, T::Int, 1},
    {kOfxImageEffectPropSupportsMultipleClipPARs, T::Int, 1},
    {kOfxImageEffectPropSetableFrameRate, T::Int, 1},
    {kOfxImageEffectPropSetableFielding, T::Int, 1},
    {kOfxImageEffectInstancePropSequentialRender, T::Int, 1},
    {kOfxParamHostPropSupportsStringAnimation, T::Int, 1},
    {kOfxParamHostPropSupportsCustomInteract, T::Int, 1},
    {kOfxParamHostPropSupportsChoiceAnimation, T::Int, 1},
    {kOfxParamHostPropSupportsStrChoice, T::Int, 1},
    {kOfxParamHostPropSupportsStrChoiceAnimation, T::Int, 1},
    {kOfxParamHostPropSupportsBooleanAnimation, T::Int, 1},
    {kOfxParamHostPropSupportsCustomAnimation, T::Int, 1},
    {kOfxParamHostPropSupportsParametricAnimation, T::Int, 1},
    {kOfxParamHostPropMaxParameters, T::Int, 1},
    {kOfxParamHostPropMaxPages, T::Int, 1},
    {kOfxParamHostPropPageRowColumnCount, T::Int, 2},
    {kOfxImageEffectPropSupportedComponents, T::String, 0},
    {kOfxImageEffectPropSupportedContexts, T::String, 0},
    {kOfxImageEffectPropSupportedPixelDepths, T::String, 0},
    {kOfxImageEffectHostPropNativeOrigin, T::String, 1},
    {kOfxImageEffectPropRenderQualityDraft, T::Int, 1},
    {kOfxImageEffectPropOpenCLSupported, T::String, 1},
    {kOfxImageEffectPropOpenCLRenderSupported, T::String, 1},
};

// Lists that a plug-in fills by appending, such as contexts, pixel depths and clip preference
// parameters, have dimension 0. The overlay entries are pointers because they hold the address of
// an entry point.
const std::vector<Expected> kEffectDescriptor = {
    {kOfxPropType, T::String, 1},
    {kOfxPropLabel, T::String, 1},
    {kOfxPropShortLabel, T::String, 1},
    {kOfxPropLongLabel, T::String, 1},
    {kOfxPropVersion, T::Int, 0},
    {kOfxPropVersionLabel, T::String, 1},
    {kOfxPropPluginDescription, T::String, 1},
    {kOfxPropIcon, T::String, 2},
    {kOfxPluginPropFilePath, T::String, 1},
    {kOfxImageEffectPluginPropGrouping, T::String, 1},
    {kOfxImageEffectPluginRenderThreadSafety, T::String, 1},
    {kOfxImageEffectPluginPropSingleInstance, T::Int, 1},
    {kOfxImageEffectPluginPropHostFrameThreading, T::Int, 1},
    {kOfxImageEffectPropSupportsMultiResolution, T::Int, 1},
    {kOfxImageEffectPropSupportsTiles, T::Int, 1},
    {kOfxImageEffectPropTemporalClipAccess, T::Int, 1},
    {kOfxImageEffectPluginPropFieldRenderTwiceAlways, T::Int, 1},
    {kOfxImageEffectPropSupportsMultipleClipDepths, T::Int, 1},
    {kOfxImageEffectPropSupportsMultipleClipPARs, T::Int, 1},
    {kOfxImageEffectPluginPropOverlayInteractV1, T::Pointer, 1},
    {kOfxImageEffectPluginPropOverlayInteractV2, T::Pointer, 1},
    {kOfxImageEffectPropSupportedContexts, T::String, 0},
    {kOfxImageEffectPropSupportedPixelDepths, T::String, 0},
    {kOfxImageEffectPropClipPreferencesSlaveParam, T::String, 0},
    {kOfxImageEffectPropOpenCLSupported, T::String, 1},
    {kOfxImageEffectPropOpenCLRenderSupported, T::String, 1},
    {kOfxImageEffectPropOpenGLRenderSupported, T::String, 1},
    {kOfxImageEffectPropCPURenderSupported, T::String, 1},
};

// Holds what an instance needs beyond its descriptor; only the type property is in both tables. A
// new descriptor property therefore belongs in the table above, not here.
const std::vector<Expected> kEffectInstance = {
    {kOfxPropType, T::String, 1},
    {kOfxImageEffectInstancePropSequentialRender, T::Int, 1},
    {kOfxPropInstanceData, T::Pointer, 1},
    {kOfxImageEffectPropPluginHandle, T::Pointer, 1},
    {kOfxImageEffectPropContext, T::String, 1},
    {kOfxPropIsInteractive, T::Int, 1},
    {kOfxImageEffectPropProjectSize, T::Double, 2},
    {kOfxImageEffectPropProjectExtent, T::Double, 2},
    {kOfxImageEffectPropProjectOffset, T::Double, 2},
    {kOfxImageEffectPropProjectPixelAspectRatio, T::Double, 1},
    {kOfxImageEffectInstancePropEffectDuration, T::Double, 1},
    {kOfxImageEffectPropFrameRate, T::Double, 1},
    {kOfxPropParamSetNeedsSyncing, T::Int, 1},
};

const std::vector<Expected> kClipDescriptor = {
    {kOfxPropType, T::String, 1},
    {kOfxPropName, T::String, 1},
    {kOfxPropLabel, T::String, 1},
    {kOfxPropShortLabel, T::String, 1},
    {kOfxPropLongLabel, T::String, 1},
    {kOfxImageEffectPropSupportedComponents, T::String, 0},
    {kOfxImageClipPropFieldExtraction, T::String, 1},
    {kOfxImageEffectPropTemporalClipAccess, T::Int, 1},
    {kOfxImageClipPropOptional, T::Int, 1},
    {kOfxImageClipPropIsMask, T::Int, 1},
    {kOfxImageEffectPropSupportsTiles, T::Int, 1},
};

// Kept apart from the clip descriptor's rows because these are looked for only after the instance
// properties have been declared. A clip instance has to satisfy both tables.
const std::vector<Expected> kClipInstanceOnly = {
    {kOfxImageEffectPropPixelDepth, T::String, 1},
    {kOfxImageEffectPropComponents, T::String, 1},
    {kOfxImageClipPropUnmappedPixelDepth, T::String, 1},
    {kOfxImageClipPropUnmappedComponents, T::String, 1},
    {kOfxImageEffectPropPreMultiplication, T::String, 1},
    {kOfxImageClipPropFieldOrder, T::String, 1},
    {kOfxImageClipPropConnected, T::Int, 1},
    {kOfxImageClipPropContinuousSamples, T::Int, 1},
    {kOfxImagePropPixelAspectRatio, T::Double, 1},
    {kOfxImageEffectPropFrameRate, T::Double, 1},
    {kOfxImageEffectPropFrameRange, T::Double, 2},
    {kOfxImageEffectPropUnmappedFrameRate, T::Double, 1},
    {kOfxImageEffectPropUnmappedFrameRange, T::Double, 2},
};

// Bounds and region of definition are four ints each, the two corners of a rectangle, while the
// render scale is two doubles, one for each axis.
const std::vector<Expected> kImage = {
    {kOfxPropType, T::String, 1},
    {kOfxImageEffectPropPixelDepth, T::String, 1},
    {kOfxImageEffectPropComponents, T::String, 1},
    {kOfxImageEffectPropPreMultiplication, T::String, 1},
    {kOfxImagePropField, T::String, 1},
    {kOfxImagePropUniqueIdentifier, T::String, 1},
    {kOfxImageEffectPropRenderScale, T::Double, 2},
    {kOfxImagePropPixelAspectRatio, T::Double, 1},
    {kOfxImagePropData, T::Pointer, 1},
    {kOfxImagePropBounds, T::Int, 4},
    {kOfxImagePropRegionOfDefinition, T::Int, 4},
    {kOfxImagePropRowBytes, T::Int, 1},
};

TEST(StandardProperties, EveryEffectObjectHasTheStandardsList)
{
    expectDeclared(hostProperties({}), kHost, "host");
    const PropertySet descriptor = effectDescriptorProperties();
    expectDeclared(descriptor, kEffectDescriptor, "effect descriptor");
    // The instance starts as a copy, so declaring the instance properties adds to what the
    // descriptor has and leaves the descriptor itself unchanged.
    PropertySet instance = descriptor;
    declareInstanceProperties(instance, kOfxImageEffectContextFilter);
    expectDeclared(instance, kEffectInstance, "effect instance");
    PropertySet clip = clipDescriptorProperties("Source");
    // This check has to come before the instance properties are declared, since the same set is
    // extended in place and would no longer show what a bare descriptor holds.
    expectDeclared(clip, kClipDescriptor, "clip descriptor");
    declareClipInstanceProperties(clip);
    // The descriptor's rows are checked a second time to show that extending the set did not drop
    // one or change its type or dimension.
    expectDeclared(clip, kClipDescriptor, "clip instance");
    expectDeclared(clip, kClipInstanceOnly, "clip instance");
    expectDeclared(imageProperties(), kImage, "image");
    // Page order has dimension 0 because a plug-in may name any number of pages.
    expectDeclared(paramSetProperties(), {{kOfxPluginPropParamPageOrder, T::String, 0}},
                   "parameter set");
}

// What the host says about its parameters is what its parameters do: a kind said to animate
// keeps a key at each time it is set at, the others refuse keys.
TEST(StandardProperties, HostParameterFeaturesMatchWhatItsParametersDo)
{
    Host host({.openCLDevice = false});
    // The suite comes back as an untyped pointer, so the name and version asked for must agree
    // with the struct in the cast; otherwise calls would go through the wrong function slots.
    const auto& params =
        *static_cast<const OfxParameterSuiteV1*>(host.fetchSuite(kOfxParameterSuite, 1));
    const PropertySet& features = host.properties();
    EXPECT_EQ(features.getInt(kOfxParamHostPropSupportsStrChoice), 1);
    EXPECT_EQ(features.getInt(kOfxParamHostPropSupportsCustomInteract), 0);
    EXPECT_EQ(features.getInt(kOfxParamHostPropMaxParameters), -1);  // no limit
    // Pairs the host's claim with the kind of parameter whose behaviour has to bear it out.
    struct Case {
        const char* feature;
        const char* type;
    };
    for (const Case& c : {Case{kOfxParamHostPropSupportsChoiceAnimation, kOfxParamTypeChoice},
                          Case{kOfxParamHostPropSupportsBooleanAnimation, kOfxParamTypeBoolean},
                          Case{kOfxParamHostPropSupportsStringAnimation, kOfxParamTypeString},
                          Case{kOfxParamHostPropSupportsStrChoiceAnimation, kOfxParamTypeStrChoice},
                          Case{kOfxParamHostPropSupportsCustomAnimation, kOfxParamTypeCustom}}) {
        SCOPED_TRACE(c.type);
        // Each kind gets its own set, so the name "P" can be used again, and the parameter and its
        // handle are used only while that set is in scope.
        ParamSet set;
        OfxStatus status = kOfxStatFailed;
        Param* param = set.define(c.type, "P", &status);
        ASSERT_NE(param, nullptr);
        const OfxParamHandle handle = handleOf(*param);
        bool animates = false;
        // The suite's setter is a C variadic function and cannot check its argument. String kinds
        // must be passed a char pointer and the others an int, hence the two branches.
        if (param->holdsString()) {
            // For string kinds the status alone decides: accepting a value at time 10 counts as
            // animating, any other status as not.
            animates = params.paramSetValueAtTime(handle, 10.0, "later") == kOfxStatOK;
        } else {
            // Choice and boolean must accept both calls whether or not they animate, so the status
            // tells nothing here. The values read back decide instead: two keys give 0 and 1,
            // while a parameter holding a single value would give the same number twice.
            ASSERT_EQ(params.paramSetValueAtTime(handle, 0.0, 0), kOfxStatOK);
            ASSERT_EQ(params.paramSetValueAtTime(handle, 10.0, 1), kOfxStatOK);
            // Starting at -1, which is neither value set, keeps a read that wrote nothing from
            // passing for a key.
            int early = -1, late = -1;
            ASSERT_EQ(params.paramGetValueAtTime(handle, 0.0, &early), kOfxStatOK);
            ASSERT_EQ(params.paramGetValueAtTime(handle, 10.0, &late), kOfxStatOK);
            animates = early == 0 && late == 1;
        }
        // Fails in both directions: when the host claims animation that the parameter lacks, and
        // when the parameter animates though the host denies it.
        EXPECT_EQ(features.getInt(c.feature) != 0, animates);
    }
}

// Joined into the expected list of every kind tested below, including push button, group and page,
// which hold no value.
const std::vector<Expected> kEveryParam = {
    {kOfxPropType, T::String, 1},      {kOfxPropName, T::String, 1},
    {kOfxPropLabel, T::String, 1},     {kOfxPropShortLabel, T::String, 1},
    {kOfxPropLongLabel, T::String, 1}, {kOfxPropIcon, T::String, 2},
    {kOfxParamPropType, T::String, 1}, {kOfxParamPropSecret, T::Int, 1},
    {kOfxParamPropHint, T::String, 1}, {kOfxParamPropScriptName, T::String, 1},
    {kOfxParamPropParent, T::String, 1}, {kOfxParamPropEnabled, T::Int, 1},
    {kOfxParamPropDataPtr, T::Pointer, 1},
};

// Expected of the value kinds and the push button, but not of group or page. The preferred size is
// in ints although the other sizes are doubles.
const std::vector<Expected> kInteractive = {
    {kOfxParamPropInteractV1, T::Pointer, 1},
    {kOfxParamPropInteractSize, T::Double, 2},
    {kOfxParamPropInteractSizeAspect, T::Double, 1},
    {kOfxParamPropInteractMinimumSize, T::Double, 2},
    {kOfxParamPropInteractPreferedSize, T::Int, 2},
};

// Expected only of kinds that hold a value, so push button, group and page are checked without it.
const std::vector<Expected> kValueHolder = {
    {kOfxParamPropIsAnimating, T::Int, 1},       {kOfxParamPropIsAutoKeying, T::Int, 1},
    {kOfxParamPropPersistant, T::Int, 1},        {kOfxParamPropEvaluateOnChange, T::Int, 1},
    {kOfxParamPropPluginMayWrite, T::Int, 1},    {kOfxParamPropCacheInvalidation, T::String, 1},
    {kOfxParamPropCanUndo, T::Int, 1},           {kOfxParamPropAnimates, T::Int, 1},
};

// The same five property names change type and dimension with the kind, so the rows are made on
// demand: ranged(T::Double, 4) for RGBA asks for four doubles in each of the five.
std::vector<Expected> ranged(PropertyType type, int dimension)
{
    return {{kOfxParamPropDefault, type, dimension},    {kOfxParamPropMin, type, dimension},
            {kOfxParamPropMax, type, dimension},        {kOfxParamPropDisplayMin, type, dimension},
            {kOfxParamPropDisplayMax, type, dimension}};
}

// Appends the parts in order and keeps duplicates; a row given twice would merely be checked
// twice.
std::vector<Expected> joined(std::initializer_list<std::vector<Expected>> parts)
{
    std::vector<Expected> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(StandardProperties, EveryParameterTypeHasTheStandardsList)
{
    // Shared by the one, two and three dimensional doubles. The colour kinds also hold doubles but
    // are not checked for these rows.
    const std::vector<Expected> doubles = {{kOfxParamPropIncrement, T::Double, 1},
                                           {kOfxParamPropDigits, T::Int, 1},
                                           {kOfxParamPropDoubleType, T::String, 1},
                                           {kOfxParamPropDefaultCoordinateSystem, T::String, 1}};
    // One label for each component, so the argument has to equal the dimension given to ranged in
    // the same case.
    const auto labels = [](int dimension) {
        return std::vector<Expected>{{kOfxParamPropDimensionLabel, T::String, dimension}};
    };
    // For kinds without a range: a single default and no minimum or maximum.
    const auto value = [](PropertyType type) {
        return std::vector<Expected>{{kOfxParamPropDefault, type, 1}};
    };
    struct Case {
        const char* type;
        std::vector<Expected> own;
    };
    // Each case lists only what its kind adds to the shared tables. Integer2D, for example, has
    // five range rows and one label row of its own, which with the 13, 5 and 8 shared rows makes
    // 32 lookups.
    const std::vector<Case> cases = {
        {kOfxParamTypeInteger, ranged(T::Int, 1)},
        {kOfxParamTypeInteger2D, joined({ranged(T::Int, 2), labels(2)})},
        {kOfxParamTypeInteger3D, joined({ranged(T::Int, 3), labels(3)})},
        {kOfxParamTypeDouble,
         joined({ranged(T::Double, 1), doubles, {{kOfxParamPropShowTimeMarker, T::Int, 1}}})},
        {kOfxParamTypeDouble2D, joined({ranged(T::Double, 2), doubles, labels(2)})},
        {kOfxParamTypeDouble3D, joined({ranged(T::Double, 3), doubles, labels(3)})},
        {kOfxParamTypeRGB, joined({ranged(T::Double, 3), labels(3)})},
        {kOfxParamTypeRGBA, joined({ranged(T::Double, 4), labels(4)})},
        {kOfxParamTypeBoolean, value(T::Int)},
        {kOfxParamTypeChoice,
         joined({value(T::Int), {{kOfxParamPropChoiceOption, T::String, 0},
                                 {kOfxParamPropChoiceOrder, T::Int, 0}}})},
        {kOfxParamTypeStrChoice,
         joined({value(T::String), {{kOfxParamPropChoiceOption, T::String, 0},
                                    {kOfxParamPropChoiceEnum, T::String, 0}}})},
        {kOfxParamTypeString,
         joined({value(T::String), {{kOfxParamPropStringMode, T::String, 1},
                                    {kOfxParamPropStringFilePathExists, T::Int, 1}}})},
        {kOfxParamTypeCustom,
         joined({value(T::String), {{kOfxParamPropCustomInterpCallbackV1, T::Pointer, 1}}})},
    };
    for (const Case& c : cases) {
        PropertySet set;
        // A kind the schemas do not accept stops the whole test here, with its name, instead of
        // reporting every property as missing.
        ASSERT_TRUE(paramDescriptorProperties(c.type, "P", set)) << c.type;
        expectDeclared(set, joined({kEveryParam, kInteractive, kValueHolder, c.own}), c.type);
    }
    // Push button, group and page stay out of the table because the loop adds the value rows to
    // every case.
    PropertySet button;
    ASSERT_TRUE(paramDescriptorProperties(kOfxParamTypePushButton, "P", button));
    expectDeclared(button, joined({kEveryParam, kInteractive}), "push button");
    PropertySet group;
    ASSERT_TRUE(paramDescriptorProperties(kOfxParamTypeGroup, "P", group));
    expectDeclared(group, joined({kEveryParam, {{kOfxParamPropGroupOpen, T::Int, 1}}}), "group");
    PropertySet page;
    ASSERT_TRUE(paramDescriptorProperties(kOfxParamTypePage, "P", page));
    expectDeclared(page, joined({kEveryParam, {{kOfxParamPropPageChild, T::String, 0}}}), "page");
}

// The defaults the standard gives, which plug-ins leave as they are.
TEST(StandardProperties, ParameterDefaultsAreTheStandards)
{
    // Only new descriptor sets are read here and nothing is written first, so each value seen is a
    // default.
    PropertySet colour;
    ASSERT_TRUE(paramDescriptorProperties(kOfxParamTypeRGBA, "C", colour));
    // The whole list is compared, so the number and order of the labels count as well as their
    // text.
    EXPECT_EQ(colour.getStrings(kOfxParamPropDimensionLabel),
              (std::vector<std::string>{"r", "g", "b", "a"}));
    EXPECT_EQ(colour.getDoubles(kOfxParamPropDisplayMax), (std::vector<double>{1, 1, 1, 1}));
    PropertySet point;
    // Uses the same label property as the colour above, which shows that its default depends on
    // the kind and not on the property alone.
    ASSERT_TRUE(paramDescriptorProperties(kOfxParamTypeDouble2D, "P", point));
    EXPECT_EQ(point.getStrings(kOfxParamPropDimensionLabel),
              (std::vector<std::string>{"x", "y"}));
    PropertySet text;
    ASSERT_TRUE(paramDescriptorProperties(kOfxParamTypeString, "S", text));
    EXPECT_EQ(text.getString(kOfxParamPropStringMode), kOfxParamStringIsSingleLine);
    PropertySet group;
    ASSERT_TRUE(paramDescriptorProperties(kOfxParamTypeGroup, "G", group));
    // A group starts open unless the plug-in says otherwise.
    EXPECT_EQ(group.getInt(kOfxParamPropGroupOpen), 1);
}

}  // namespace
}  // namespace vekt::host
