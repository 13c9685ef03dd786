// Clip preferences, region of definition, regions of interest, time domain and frames needed,
// for each context and host capability.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "host/schemas.h"
#include "tests/support/images.h"
#include "tests/support/trace_expectations.h"
#include "tests/timeslice/encoded_frames.h"
#include "tests/timeslice/time_slice_effect.h"

namespace vekt::testing {
namespace {

using Trace = std::vector<std::string>;

// Matches a whole trace line, so the index or count at its end has to be given as well.
bool called(const host::Host& host, const std::string& call)
{
    const Trace trace = host.trace();
    return std::find(trace.begin(), trace.end(), call) != trace.end();
}

std::shared_ptr<host::FrameSource> maskFrames()
{
    return std::make_shared<host::StillSource>(Image(PixelDepth::Byte, {0, 0, 8, 8}, 1));
}

::testing::AssertionResult sameRect(const OfxRectD& actual, const OfxRectD& expected)
{
    if (actual.x1 == expected.x1 && actual.y1 == expected.y1 && actual.x2 == expected.x2 &&
        actual.y2 == expected.y2) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x1 << ", " << actual.y1 << ")-("
                                         << actual.x2 << ", " << actual.y2 << ")";
}

// Expected lines for the property writes. They tell which property was written but not its value,
// so the tests read values from the host's answer.
const std::string kOutputComponents = "propSetString OfxImageClipPropComponents_Output 0";
const std::string kOutputDepth = "propSetString OfxImageClipPropDepth_Output 0";
const std::string kMaskComponents = "propSetString OfxImageClipPropComponents_Mask 0";
const std::string kMaskDepth = "propSetString OfxImageClipPropDepth_Mask 0";

// `writes` is the complete list in order, so a row also states which writes must not happen.
struct PreferenceCase {
    const char* context;
    bool hostMultipleDepths;
    bool maskConnected;
    Trace writes;
};

// Two conditions decide the writes: depths are set only if the host supports several clip depths,
// and the mask is set only if it is connected. With both true there are four writes, with both
// false just the output's components.
TEST(TimeSliceClipPreferences, AskForByteRgbaOutputAndAnAlphaMaskAsTheHostAllows)
{
    const PreferenceCase cases[] = {
        {kOfxImageEffectContextFilter, true, false, {kOutputComponents, kOutputDepth}},
        {kOfxImageEffectContextFilter, false, false, {kOutputComponents}},
        {kOfxImageEffectContextTransition, true, false, {kOutputComponents, kOutputDepth}},
        {kOfxImageEffectContextTransition, false, false, {kOutputComponents}},
        {kOfxImageEffectContextGeneral,
         true,
         true,
         {kOutputComponents, kOutputDepth, kMaskComponents, kMaskDepth}},
        {kOfxImageEffectContextGeneral, false, true, {kOutputComponents, kMaskComponents}},
        {kOfxImageEffectContextGeneral, true, false, {kOutputComponents, kOutputDepth}},
        {kOfxImageEffectContextGeneral, false, false, {kOutputComponents}},
    };
    for (const PreferenceCase& c : cases) {
        SCOPED_TRACE(std::string(c.context) +
                     (c.hostMultipleDepths ? ", several depths" : ", one depth") +
                     (c.maskConnected ? ", mask connected" : ""));
        EffectUnderTest effect =
            createTimeSlice(c.context, {.multipleClipDepths = c.hostMultipleDepths});
        // Connected before the trace is cleared, so only the calls of the preferences action are
        // compared.
        if (c.maskConnected) effect.instance->connect("Mask", maskFrames());
        effect.host->clearTrace();
        const host::ClipPreferencesAnswer answer = effect.instance->applyClipPreferences();
        EXPECT_EQ(answer.status, kOfxStatOK);
        EXPECT_EQ(writesIn(effect.host->trace()), c.writes);
        EXPECT_EQ(answer.clips.at("Output").components, kOfxImageComponentRGBA);
        // This holds in the one-depth rows too, where the plug-in writes no depth and the byte
        // depth comes from the host.
        EXPECT_EQ(answer.clips.at("Output").depth, PixelDepth::Byte);
        // Checked for an unconnected mask as well. Nothing is written for it then, so alpha is
        // what the host settles on by itself.
        if (std::string(c.context) == kOfxImageEffectContextGeneral) {
            EXPECT_EQ(answer.clips.at("Mask").components, kOfxImageComponentAlpha);
        }
    }
}

// The mask belongs to the general context alone. The plug-in has to decide by context, not by
// trying whether a clip of that name exists.
TEST(TimeSliceClipPreferences, FilterAndTransitionNeverLookAtAMask)
{
    for (const char* context : {kOfxImageEffectContextFilter, kOfxImageEffectContextTransition}) {
        SCOPED_TRACE(context);
        EffectUnderTest effect = createTimeSlice(context);
        // A host that has a connected "Mask" clip on the instance all the same.
        host::PropertySet properties = host::clipDescriptorProperties("Mask");
        // The instance properties have to be declared before the connected flag can be assigned on
        // the next line.
        host::declareClipInstanceProperties(properties);
        // Marked as connected, so a plug-in that did look at the clip would go on to write its
        // preferences.
        properties.assign(kOfxImageClipPropConnected, {1});
        effect.instance->object().addClip("Mask", properties);
        effect.host->clearTrace();
        effect.instance->applyClipPreferences();
        // Regions of interest are the other action that treats a connected mask specially, so it
        // is put through the same check.
        effect.instance->regionsOfInterest(0.0, {0, 0, 10, 10});
        EXPECT_FALSE(called(*effect.host, "clipGetHandle Mask"));
        for (const std::string& write : writesIn(effect.host->trace())) {
            EXPECT_EQ(write.find("_Mask"), std::string::npos) << write;
        }
    }
}

// The plug-in remembers from describe whether the host supports several depths. When a later
// describe cannot read the property, the remembered value has to stay as it was instead of falling
// back to a fixed one. Running both starting values shows that neither is simply the default.
TEST(TimeSliceClipPreferences, AHostThatDoesNotAnswerLeavesWhatDescribeLearntBefore)
{
    for (const bool multipleDepths : {false, true}) {
        SCOPED_TRACE(multipleDepths ? "several depths first" : "one depth first");
        LoadedPlugin loaded = loadTimeSlice({.multipleClipDepths = multipleDepths});
        ASSERT_EQ(loaded.plugin->load(), kOfxStatOK);
        ASSERT_EQ(loaded.plugin->describe(), kOfxStatOK);
        // The host's property set no longer answers for the property.
        loaded.host->properties().declare(kOfxImageEffectPropSupportsMultipleClipDepths,
                                          host::PropertyType::Int, 0);
        ASSERT_EQ(loaded.plugin->describe(), kOfxStatOK);
        auto instance = loaded.plugin->createInstance(kOfxImageEffectContextFilter);
        loaded.host->clearTrace();
        instance->applyClipPreferences();
        // The output depth is written exactly when the first describe, the only one that got an
        // answer, saw support for several depths.
        EXPECT_EQ(called(*loaded.host, kOutputDepth), multipleDepths);
    }
}

// Covers the host's side of the agreement: on a host with one depth the output keeps the depth it
// had.
TEST(TimeSliceClipPreferences, TheHostHonoursTheDepthOnlyWhenItAllowsSeveralDepths)
{
    for (const bool multipleDepths : {false, true}) {
        SCOPED_TRACE(multipleDepths ? "several depths" : "one depth");
        EffectUnderTest effect =
            createTimeSlice(kOfxImageEffectContextFilter, {.multipleClipDepths = multipleDepths});
        // Starting from float makes the two outcomes differ. If the clip were already byte, an
        // ignored request would look the same as an honoured one.
        effect.instance->clip("Output").setDepth(PixelDepth::Float);
        const host::ClipPreferencesAnswer answer = effect.instance->applyClipPreferences();
        EXPECT_EQ(answer.clips.at("Output").depth,
                  multipleDepths ? PixelDepth::Byte : PixelDepth::Float);
    }
}

// The two frames have different bounds, so a region taken at the wrong time shows. The grid also
// reads later frames, but only the source's region at the requested time counts. The second region
// starts at (-8, 4), which catches an origin being reset to zero.
TEST(TimeSliceRegionOfDefinition, IsTheSourcesRegionAtTheSameTime)
{
    EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextFilter);
    auto frames = std::make_shared<host::SequenceSource>();
    frames->add(3, Image(PixelDepth::Byte, {0, 0, 1920, 1080}));
    frames->add(7, Image(PixelDepth::Byte, {-8, 4, 100, 60}));
    effect.instance->connect("Source", frames);
    effect.host->clearTrace();
    const host::RegionAnswer at3 = effect.instance->regionOfDefinition(3.0);
    EXPECT_EQ(at3.status, kOfxStatOK);
    EXPECT_TRUE(sameRect(at3.region, {0, 0, 1920, 1080}));
    const host::RegionAnswer at7 = effect.instance->regionOfDefinition(7.0);
    EXPECT_EQ(at7.status, kOfxStatOK);
    EXPECT_TRUE(sameRect(at7.region, {-8, 4, 100, 60}));
    EXPECT_TRUE(called(*effect.host, "clipGetRegionOfDefinition Source"));
    EXPECT_TRUE(called(*effect.host, "propSetDoubleN OfxImageEffectPropRegionOfDefinition 4"));
}

TEST(TimeSliceRegionOfDefinition, TheOutputClipsRegionIsTheEffectsOwn)
{
    EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextFilter);
    effect.instance->connect("Source",
                             std::make_shared<EncodedFrames>(host::Bounds{5, 6, 70, 80}, 0, 9));
    // Fetches the suite as a plug-in would, so the output clip is queried through the same
    // interface. The cast fits because version 1 is requested.
    const auto* suite =
        static_cast<const OfxImageEffectSuiteV1*>(effect.host->fetchSuite(kOfxImageEffectSuite, 1));
    OfxRectD region{};
    EXPECT_EQ(suite->clipGetRegionOfDefinition(host::handleOf(effect.instance->clip("Output")), 4.0,
                                               &region),
              kOfxStatOK);
    EXPECT_TRUE(sameRect(region, {5, 6, 70, 80}));
}

// When the plug-in has no source region to pass on it must reply with the default, and the region
// in the answer is then the host's own. Each block sets up a different reason for that.
TEST(TimeSliceRegionOfDefinition, WithoutASourceRegionTheHostsRuleAnswers)
{
    const OfxRectD project{0, 0, 720, 576};
    {
        SCOPED_TRACE("filter, source not connected");
        EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextFilter);
        effect.instance->setProjectWindow(project);
        const host::RegionAnswer answer = effect.instance->regionOfDefinition(0.0);
        EXPECT_EQ(answer.status, kOfxStatReplyDefault);
        EXPECT_TRUE(sameRect(answer.region, project));
    }
    {
        SCOPED_TRACE("filter, no source frame at that time");
        EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextFilter);
        effect.instance->setProjectWindow(project);
        effect.instance->connect("Source",
                                 std::make_shared<EncodedFrames>(host::Bounds{0, 0, 9, 9}, 0, 9));
        // Time 12 lies beyond the source's last frame, 9, so the connected clip has no region to
        // give.
        const host::RegionAnswer answer = effect.instance->regionOfDefinition(12.0);
        EXPECT_EQ(answer.status, kOfxStatReplyDefault);
        EXPECT_TRUE(sameRect(answer.region, project));
    }
    {
        SCOPED_TRACE("general, with a connected mask");
        EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextGeneral);
        effect.instance->setProjectWindow(project);
        effect.instance->connect("Mask", maskFrames());
        effect.host->clearTrace();
        const host::RegionAnswer answer = effect.instance->regionOfDefinition(0.0);
        EXPECT_EQ(answer.status, kOfxStatReplyDefault);
        EXPECT_TRUE(sameRect(answer.region, project));
        // A connected mask must not stand in for a source: the plug-in may not even ask for its
        // region.
        EXPECT_FALSE(called(*effect.host, "clipGetRegionOfDefinition Mask"));
    }
    {
        SCOPED_TRACE("transition");
        EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextTransition);
        effect.instance->connect(
            "SourceFrom", std::make_shared<EncodedFrames>(host::Bounds{0, 0, 100, 50}, 0, 9));
        effect.instance->connect(
            "SourceTo", std::make_shared<EncodedFrames>(host::Bounds{10, -20, 200, 40}, 0, 9));
        const host::RegionAnswer answer = effect.instance->regionOfDefinition(2.0);
        EXPECT_EQ(answer.status, kOfxStatReplyDefault);
        // The host's rule for a transition is the union of both sources. x runs from min(0, 10) =
        // 0 to max(100, 200) = 200, and y from min(0, -20) = -20 to max(50, 40) = 50.
        EXPECT_TRUE(sameRect(answer.region, {0, -20, 200, 50}));
    }
}

// As with the preferences, `writes` is the full ordered list, so an unconnected mask must leave no
// write behind.
struct InterestCase {
    const char* context;
    bool maskConnected;
    Trace writes;
};

// The region asked of the clips is the output region itself, neither scaled to the cells nor
// moved. The Source property is written in all three contexts; only the mask's write depends on a
// connection.
TEST(TimeSliceRegionsOfInterest, AskTheOutputRegionUnchangedOfSourceAndAConnectedMask)
{
    const std::string source = "propSetDoubleN OfxImageClipPropRoI_Source 4";
    const std::string mask = "propSetDoubleN OfxImageClipPropRoI_Mask 4";
    const InterestCase cases[] = {
        {kOfxImageEffectContextFilter, false, {source}},
        {kOfxImageEffectContextTransition, false, {source}},
        {kOfxImageEffectContextGeneral, true, {source, mask}},
        {kOfxImageEffectContextGeneral, false, {source}},
    };
    // No edge is at zero and the origin is off centre, so a shifted or scaled region would not
    // compare equal.
    const OfxRectD asked{100, 50, 300, 250};
    for (const InterestCase& c : cases) {
        SCOPED_TRACE(std::string(c.context) + (c.maskConnected ? ", mask connected" : ""));
        EffectUnderTest effect = createTimeSlice(c.context);
        if (c.maskConnected) effect.instance->connect("Mask", maskFrames());
        effect.host->clearTrace();
        const host::RegionsOfInterestAnswer answer = effect.instance->regionsOfInterest(1.0, asked);
        EXPECT_EQ(answer.status, kOfxStatOK);
        EXPECT_EQ(writesIn(effect.host->trace()), c.writes);
        // Covers whichever clips the host reports, including those for which the plug-in wrote
        // nothing.
        for (const auto& [clip, region] : answer.regions) {
            EXPECT_TRUE(sameRect(region, asked)) << clip;
        }
    }
}

TEST(TimeSliceTimeDomain, IsTheSourcesFrameRangeUnchanged)
{
    EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextFilter);
    effect.instance->connect("Source",
                             std::make_shared<EncodedFrames>(host::Bounds{0, 0, 4, 4}, 0, 249));
    // The offset must have no effect on the time domain. Applying it would move the range 0 to 249
    // by 30 frames.
    effect.instance->param("frameoffset").setValue({30.0}, 0.0);
    effect.host->clearTrace();
    const host::TimeDomainAnswer answer = effect.instance->timeDomain();
    EXPECT_EQ(answer.status, kOfxStatOK);
    EXPECT_EQ(answer.range.min, 0.0);
    EXPECT_EQ(answer.range.max, 249.0);
    EXPECT_TRUE(called(*effect.host, "propGetDoubleN OfxImageEffectPropFrameRange 2"));
}

// Here too the plug-in gives the default reply and the host supplies the range. The cases are a
// source without a readable range and the two contexts that define no source clip.
TEST(TimeSliceTimeDomain, WithoutASourceRangeTheHostsRuleAnswers)
{
    {
        SCOPED_TRACE("filter, the host gives no frame range");
        EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextFilter);
        effect.instance->connect("Source",
                                 std::make_shared<EncodedFrames>(host::Bounds{0, 0, 4, 4}, 10, 20));
        // Takes the values away from the clip's property only. The frame source still knows its
        // range, which is how the host can answer 10 to 20 below.
        effect.instance->clip("Source").properties().declare(kOfxImageEffectPropFrameRange,
                                                             host::PropertyType::Double, 0);
        const host::TimeDomainAnswer answer = effect.instance->timeDomain();
        EXPECT_EQ(answer.status, kOfxStatReplyDefault);
        EXPECT_EQ(answer.range.min, 10.0);
        EXPECT_EQ(answer.range.max, 20.0);
    }
    {
        SCOPED_TRACE("transition");
        EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextTransition);
        effect.instance->connect("SourceFrom",
                                 std::make_shared<EncodedFrames>(host::Bounds{0, 0, 4, 4}, 0, 99));
        effect.instance->connect(
            "SourceTo", std::make_shared<EncodedFrames>(host::Bounds{0, 0, 4, 4}, 50, 199));
        effect.host->clearTrace();
        const host::TimeDomainAnswer answer = effect.instance->timeDomain();
        EXPECT_EQ(answer.status, kOfxStatReplyDefault);
        EXPECT_EQ(answer.range.min, 0.0);
        // The host joins the two ranges: 0 to 99 and 50 to 199 give 0 to 199.
        EXPECT_EQ(answer.range.max, 199.0);
        // A default reply must come without a half-written answer, so no property may have been
        // set.
        EXPECT_TRUE(writesIn(effect.host->trace()).empty());
    }
    {
        SCOPED_TRACE("general, with a connected mask");
        EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextGeneral);
        effect.instance->connect("Mask", maskFrames());
        const host::TimeDomainAnswer answer = effect.instance->timeDomain();
        EXPECT_EQ(answer.status, kOfxStatReplyDefault);
        EXPECT_EQ(answer.range.min, 0.0);
        EXPECT_EQ(answer.range.max, 0.0);
    }
}

// Frames needed: the cell in column c and row r shows time + offset + (r * columns + c) * spacing,
// and in a transition columns alternate between the sources, each pair sharing one time index.
using Ranges = std::vector<std::pair<double, double>>;

// One grid and the frames it should ask for, listed by clip name. `name` becomes part of the
// test's name, so it may hold only letters, digits and underscores, and must be unique.
struct FramesNeededCase {
    const char* name;
    const char* context;
    int spacing, offset, columns, rows;
    double time;
    std::map<std::string, Ranges> frames;
};

class TimeSliceFramesNeeded : public ::testing::TestWithParam<FramesNeededCase> {};

// Frames are asked for as ranges in ascending order, with neighbouring frames joined and repeats
// dropped. Comparing the whole map also catches a clip that should not have been asked for
// anything.
TEST_P(TimeSliceFramesNeeded, AreTheFramesItsCellsShow)
{
    const FramesNeededCase& c = GetParam();
    EffectUnderTest effect = createTimeSlice(c.context);
    // Integer parameters are set here through a list of doubles. The second argument is the time,
    // and the values are expected to hold at `c.time` too.
    effect.instance->param("framespacing").setValue({static_cast<double>(c.spacing)}, 0.0);
    effect.instance->param("frameoffset").setValue({static_cast<double>(c.offset)}, 0.0);
    effect.instance->param("outputcolumns").setValue({static_cast<double>(c.columns)}, 0.0);
    effect.instance->param("outputrows").setValue({static_cast<double>(c.rows)}, 0.0);
    const host::FramesNeededAnswer answer = effect.instance->framesNeeded(c.time);
    EXPECT_EQ(answer.status, kOfxStatOK);
    // `OfxRangeD` is a plain C struct without an equality operator, so the ranges are copied into
    // pairs that can be compared.
    std::map<std::string, Ranges> frames;
    for (const auto& [clip, ranges] : answer.frames) {
        for (const OfxRangeD& range : ranges) frames[clip].emplace_back(range.min, range.max);
    }
    EXPECT_EQ(frames, c.frames);
}

// Spacing 2 and offset -1 at time 10 give 9, 11, 13 and 15, which do not touch and stay four
// ranges. Spacing -1 gives 10, 9, 8, joined as 8 to 10. Spacing 0 shows frame 5 in all 64 cells
// and needs it once. In the 4 by 2 transition, row 0 has time indices 0 and 1 and row 1 has 4 and
// 5, hence 20 to 21 and 24 to 25 for each source. With 3 columns the last one shows the from clip,
// so the to clip needs frame 20 alone.
INSTANTIATE_TEST_SUITE_P(
    Grids, TimeSliceFramesNeeded,
    ::testing::Values(
        FramesNeededCase{"default_grid", kOfxImageEffectContextFilter, 1, 0, 4, 4, 101.0,
                         {{"Source", {{101, 116}}}}},
        FramesNeededCase{"spaced_and_offset", kOfxImageEffectContextFilter, 2, -1, 2, 2, 10.0,
                         {{"Source", {{9, 9}, {11, 11}, {13, 13}, {15, 15}}}}},
        FramesNeededCase{"backwards", kOfxImageEffectContextFilter, -1, 0, 3, 1, 10.0,
                         {{"Source", {{8, 10}}}}},
        FramesNeededCase{"one_frame_in_every_cell", kOfxImageEffectContextFilter, 0, 5, 8, 8, 0.0,
                         {{"Source", {{5, 5}}}}},
        FramesNeededCase{"transition", kOfxImageEffectContextTransition, 1, 0, 4, 2, 20.0,
                         {{"SourceFrom", {{20, 21}, {24, 25}}}, {"SourceTo", {{20, 21}, {24, 25}}}}},
        FramesNeededCase{"transition_odd_columns", kOfxImageEffectContextTransition, 1, 0, 3, 1,
                         20.0, {{"SourceFrom", {{20, 21}}}, {"SourceTo", {{20, 20}}}}}),
    [](const auto& test) { return std::string(test.param.name); });

// The plug-in replies with the default, and the host then needs each clip at the rendered time
// itself, here 7 to 7. The grid's default of 16 frames must not show up in the mask's ranges.
TEST(TimeSliceFramesNeeded, TheGeneralContextLeavesItToTheHost)
{
    EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextGeneral);
    const host::FramesNeededAnswer answer = effect.instance->framesNeeded(7.0);
    EXPECT_EQ(answer.status, kOfxStatReplyDefault);
    // Asserted first, because `at` and `front` below need exactly this entry and a range in it.
    ASSERT_EQ(answer.frames.count("Mask"), 1u);
    ASSERT_EQ(answer.frames.at("Mask").size(), 1u);
    EXPECT_EQ(answer.frames.at("Mask").front().min, 7.0);
    EXPECT_EQ(answer.frames.at("Mask").front().max, 7.0);
}

}  // namespace
}  // namespace vekt::testing
