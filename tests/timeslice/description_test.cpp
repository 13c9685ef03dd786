// Describe, describe in context and the instance record: the descriptor, the clips and
// parameters of each context and the handles an instance keeps.
#include <gtest/gtest.h>

#include "openfx/corvane.h"
#include "openfx/param.h"
#include "tests/timeslice/time_slice_effect.h"

namespace vekt::testing {
namespace {

using Trace = std::vector<std::string>;

// The trace carries the order of the calls and the descriptor carries the values, so the two
// halves of this test check different things. An extra, missing or swapped call fails the first
// half even when the finished descriptor is right.
TEST(TimeSliceDescribe, SetsExactlyTheDescriptorInOrder)
{
    LoadedPlugin loaded = loadTimeSlice();
    ASSERT_EQ(loaded.plugin->load(), kOfxStatOK);
    ASSERT_EQ(loaded.plugin->describe(), kOfxStatOK);
    const Trace trace = loaded.host->trace();
    // The first nine lines are the suite fetches that describe makes before anything else, so the
    // comparison starts after them. Fetching one more or one fewer suite means changing this 9.
    const Trace afterFetches(trace.begin() + 9, trace.end());
    // The number that ends a trace line is the index written, not the value. The depth capability
    // is written as 1 although its line ends in 0, and the three contexts take indices 0, 1 and 2.
    EXPECT_EQ(
        afterFetches,
        (Trace{"propGetInt OfxImageEffectPropMultipleClipDepths 0", "getPropertySet",
               "propSetInt OfxImageEffectPluginPropFieldRenderTwiceAlways 0",
               "propSetInt OfxImageEffectPropMultipleClipDepths 0",
               "propSetInt OfxCorvaneImageEffectHidden 0",
               "propSetString OfxImageEffectPropSupportedPixelDepths 0",
               "propSetString OfxPropLabel 0", "propSetString OfxImageEffectPluginPropGrouping 0",
               "propSetString OfxImageEffectPropSupportedContexts 0",
               "propSetString OfxImageEffectPropSupportedContexts 1",
               "propSetString OfxImageEffectPropSupportedContexts 2",
               "propSetString OfxPropPluginDescription 0"}));

    const host::PropertySet& d = loaded.plugin->descriptor().properties();
    EXPECT_EQ(d.getInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways), 0);
    EXPECT_EQ(d.getInt(kOfxImageEffectPropSupportsMultipleClipDepths), 1);
    EXPECT_EQ(d.getInt(kOfxCorvaneImageEffectHidden), 1);
    // The whole list is compared, so declaring a second pixel depth beside byte would fail here.
    EXPECT_EQ(d.getStrings(kOfxImageEffectPropSupportedPixelDepths),
              std::vector<std::string>{kOfxBitDepthByte});
    EXPECT_EQ(d.getString(kOfxPropLabel), "Time Slice");
    EXPECT_EQ(d.getString(kOfxImageEffectPluginPropGrouping), "Vekt\\Diagnostics");
    EXPECT_EQ(d.getStrings(kOfxImageEffectPropSupportedContexts),
              (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral,
                                        kOfxImageEffectContextTransition}));
    const std::string description = d.getString(kOfxPropPluginDescription);
    // The 16 follows from the default grid of 4 columns by 4 rows at a spacing of 1, whose cells
    // show F + 0 to F + 15. A change to those defaults has to reach this text as well.
    EXPECT_NE(description.find("the 16 frames F to F + 15"), std::string::npos) << description;
    EXPECT_NE(description.find("from the bottom up"), std::string::npos) << description;
}

// What one clip should declare. `optional` is an int because it is compared directly with the
// value of the clip's optional property.
struct ClipExpectation {
    std::string name;
    std::string components;
    int optional;
};

// What one context should define. The order of `clips` matters: it gives the expected order of the
// define calls and is matched by index against the descriptor's clips.
struct ContextDefinition {
    std::string context;
    std::vector<ClipExpectation> clips;
    bool secretTransition;
};

// The general context has no source clip, only an output and an optional alpha mask. Only the
// transition context adds a fifth parameter, the secret one.
const ContextDefinition kDefinitions[] = {
    {kOfxImageEffectContextFilter,
     {{"Output", kOfxImageComponentRGBA, 0}, {"Source", kOfxImageComponentRGBA, 0}},
     false},
    {kOfxImageEffectContextTransition,
     {{"Output", kOfxImageComponentRGBA, 0},
      {"SourceFrom", kOfxImageComponentRGBA, 0},
      {"SourceTo", kOfxImageComponentRGBA, 0}},
     true},
    {kOfxImageEffectContextGeneral,
     {{"Output", kOfxImageComponentRGBA, 0}, {"Mask", kOfxImageComponentAlpha, 1}},
     false},
};

// One integer parameter. `min` and `max` are the hard limits, while `displayMin` and `displayMax`
// are the range offered to the user, which may be narrower.
struct IntegerParamExpectation {
    std::string scriptName;
    std::string label;
    int defaultValue, min, max, displayMin, displayMax;
};

// The order here is the order in which the plug-in must define the parameters, both in the trace
// and in the descriptor. Frame spacing accepts -60 to 60 but displays 1 to 10, so zero and
// negative spacings are valid without being on the displayed range.
const IntegerParamExpectation kIntegerParams[] = {
    {"framespacing", "Frame Spacing", 1, -60, 60, 1, 10},
    {"frameoffset", "Frame Offset", 0, -60, 60, -10, 10},
    {"outputcolumns", "Output Columns", 4, 1, 8, 1, 8},
    {"outputrows", "Output Rows", 4, 1, 8, 1, 8},
};

// Builds the full call list for one context: the context read, the clips, the parameter set, then
// the parameters. Each integer parameter takes eight lines, one define and seven property writes,
// so a filter gives 1 + 2 * 2 + 1 + 4 * 8 = 38 lines and a transition 42.
Trace expectedDefinitionTrace(const ContextDefinition& definition)
{
    Trace trace{"propGetString OfxImageEffectPropContext 0"};
    for (const ClipExpectation& clip : definition.clips) {
        trace.push_back("clipDefine " + clip.name);
        trace.push_back("propSetString OfxImageEffectPropSupportedComponents 0");
        // A mandatory clip gets no write at all. The 0 that the test later reads back for such a
        // clip is therefore the host's default, not something the plug-in set.
        if (clip.optional != 0) trace.push_back("propSetInt OfxImageClipPropOptional 0");
    }
    trace.push_back("getParamSet");
    for (const IntegerParamExpectation& param : kIntegerParams) {
        trace.push_back("paramDefine " + param.scriptName);
        for (const char* property :
             {"propSetString OfxPropLabel 0", "propSetInt OfxParamPropDefault 0",
              "propSetInt OfxParamPropMin 0", "propSetInt OfxParamPropMax 0",
              "propSetInt OfxParamPropDisplayMin 0", "propSetInt OfxParamPropDisplayMax 0",
              "propSetString OfxParamPropHint 0"}) {
            trace.push_back(property);
        }
    }
    // The transition parameter comes last and has a single property written, with no label, range
    // or hint.
    if (definition.secretTransition) {
        trace.push_back("paramDefine Transition");
        trace.push_back("propSetInt OfxParamPropSecret 0");
    }
    return trace;
}

// Every context gets a newly loaded plug-in, so definitions from one context cannot show up in the
// next.
TEST(TimeSliceDescribeInContext, DefinesEachContextsClipsThenTheParameters)
{
    for (const ContextDefinition& definition : kDefinitions) {
        SCOPED_TRACE(definition.context);
        LoadedPlugin loaded = loadTimeSlice();
        ASSERT_EQ(loaded.plugin->load(), kOfxStatOK);
        ASSERT_EQ(loaded.plugin->describe(), kOfxStatOK);
        // Drops the calls of load and describe, because the expected trace starts with the read of
        // the context.
        loaded.host->clearTrace();
        ASSERT_EQ(loaded.plugin->describeInContext(definition.context), kOfxStatOK);
        EXPECT_EQ(loaded.host->trace(), expectedDefinitionTrace(definition));

        const host::EffectObject& descriptor =
            *loaded.plugin->contextDescriptor(definition.context);
        // The sizes are asserted rather than expected because the loops below index both lists in
        // step.
        ASSERT_EQ(descriptor.clips().size(), definition.clips.size());
        for (std::size_t i = 0; i < definition.clips.size(); ++i) {
            const host::Clip& clip = *descriptor.clips()[i];
            EXPECT_EQ(clip.name(), definition.clips[i].name);
            EXPECT_EQ(clip.properties().getStrings(kOfxImageEffectPropSupportedComponents),
                      std::vector<std::string>{definition.clips[i].components});
            EXPECT_EQ(clip.properties().getInt(kOfxImageClipPropOptional),
                      definition.clips[i].optional);
        }
        const auto& params = descriptor.params().params();
        // This also guards `params[4]`, which is read only for a transition.
        ASSERT_EQ(params.size(), definition.secretTransition ? 5u : 4u);
        for (std::size_t i = 0; i < std::size(kIntegerParams); ++i) {
            const IntegerParamExpectation& expected = kIntegerParams[i];
            const host::Param& param = *params[i];
            const host::PropertySet& p = param.properties();
            EXPECT_EQ(param.name(), expected.scriptName);
            EXPECT_EQ(param.type(), kOfxParamTypeInteger);
            EXPECT_EQ(p.getString(kOfxPropLabel), expected.label);
            EXPECT_EQ(p.getInt(kOfxParamPropDefault), expected.defaultValue);
            EXPECT_EQ(p.getInt(kOfxParamPropMin), expected.min);
            EXPECT_EQ(p.getInt(kOfxParamPropMax), expected.max);
            EXPECT_EQ(p.getInt(kOfxParamPropDisplayMin), expected.displayMin);
            EXPECT_EQ(p.getInt(kOfxParamPropDisplayMax), expected.displayMax);
            // The wording of the hint is left open; it only has to be there.
            EXPECT_FALSE(p.getString(kOfxParamPropHint).empty()) << expected.scriptName;
        }
        if (definition.secretTransition) {
            EXPECT_EQ(params[4]->name(), kOfxImageEffectTransitionParamName);
            EXPECT_EQ(params[4]->type(), kOfxParamTypeDouble);
            EXPECT_EQ(params[4]->properties().getInt(kOfxParamPropSecret), 1);
        }
    }
}

// Which context flags the record should carry. Each row used below sets exactly one of them.
struct RecordExpectation {
    std::string context;
    bool general, filter, transition;
};

// The record must hold handles for the clips and parameters its context defines and null for those
// it does not. Comparing with the host's own handles also catches two clips stored the wrong way
// round, such as the from and to sources.
TEST(TimeSliceInstanceRecord, HoldsTheHandlesOfItsOwnContext)
{
    const RecordExpectation expectations[] = {
        {kOfxImageEffectContextFilter, false, true, false},
        {kOfxImageEffectContextGeneral, true, false, false},
        {kOfxImageEffectContextTransition, false, false, true},
    };
    for (const RecordExpectation& expected : expectations) {
        SCOPED_TRACE(expected.context);
        EffectUnderTest effect = createTimeSlice(expected.context);
        host::Instance& instance = *effect.instance;
        const TimeSliceInstance& record = recordOf(instance);
        // Looks a clip up only when the context should hold it, and otherwise gives the null that
        // the record must contain.
        const auto clipOrNull = [&instance](bool held, const char* name) {
            return held ? host::handleOf(instance.clip(name)) : nullptr;
        };
        EXPECT_EQ(record.general, expected.general);
        EXPECT_EQ(record.filter, expected.filter);
        EXPECT_EQ(record.transition, expected.transition);
        EXPECT_EQ(record.sourceClip, clipOrNull(expected.filter, "Source"));
        EXPECT_EQ(record.toClip, clipOrNull(expected.transition, "SourceTo"));
        EXPECT_EQ(record.fromClip, clipOrNull(expected.transition, "SourceFrom"));
        EXPECT_EQ(record.maskClip, clipOrNull(expected.general, "Mask"));
        EXPECT_EQ(record.outputClip, host::handleOf(instance.clip("Output")));
        EXPECT_EQ(record.frameSpacing, host::handleOf(instance.param("framespacing")));
        EXPECT_EQ(record.frameOffset, host::handleOf(instance.param("frameoffset")));
        EXPECT_EQ(record.outputColumns, host::handleOf(instance.param("outputcolumns")));
        EXPECT_EQ(record.outputRows, host::handleOf(instance.param("outputrows")));
        EXPECT_EQ(record.transitionParam,
                  expected.transition ? host::handleOf(instance.param("Transition")) : nullptr);
    }
}

// The record depends on the context property, not on which clips happen to exist. This effect
// carries the filter's Source clip, yet `sourceClip` has to stay null because no context is named.
TEST(TimeSliceInstanceRecord, WithoutAContextOnlyTheOutputIsHeld)
{
    LoadedPlugin loaded = describedInContext(kOfxImageEffectContextFilter);
    const host::EffectObject& descriptor =
        *loaded.plugin->contextDescriptor(kOfxImageEffectContextFilter);
    // An instance whose properties name no context.
    host::PropertySet properties = descriptor.properties();
    // The descriptor's properties are reused for an instance, so the pointer in which the plug-in
    // leaves its record has to be declared before the create action.
    properties.declare(kOfxPropInstanceData, host::PropertyType::Pointer, 1);
    host::EffectObject effect(*loaded.host, host::EffectObject::Kind::Instance, properties,
                              host::ParamSet(descriptor.params()));
    for (const auto& clip : descriptor.clips()) effect.addClip(clip->name(), clip->properties());

    // The action is sent by hand because the effect is assembled here from its parts instead of
    // being made by the plug-in's `createInstance`.
    ASSERT_EQ(
        loaded.plugin->action(kOfxActionCreateInstance, host::handleOf(effect), nullptr, nullptr),
        kOfxStatOK);
    const auto& record = *static_cast<const TimeSliceInstance*>(
        effect.properties().getPointer(kOfxPropInstanceData));
    EXPECT_FALSE(record.general || record.filter || record.transition);
    EXPECT_EQ(record.sourceClip, nullptr);
    EXPECT_EQ(record.toClip, nullptr);
    EXPECT_EQ(record.fromClip, nullptr);
    EXPECT_EQ(record.maskClip, nullptr);
    EXPECT_EQ(record.transitionParam, nullptr);
    EXPECT_EQ(record.outputClip, host::handleOf(*effect.findClip("Output")));
    EXPECT_EQ(record.frameSpacing, host::handleOf(*effect.params().find("framespacing")));
    // The hand-made create needs a hand-made destroy. It comes after the last read of `record`,
    // which belongs to the plug-in.
    EXPECT_EQ(
        loaded.plugin->action(kOfxActionDestroyInstance, host::handleOf(effect), nullptr, nullptr),
        kOfxStatOK);
}

}  // namespace
}  // namespace vekt::testing
