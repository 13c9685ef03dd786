// The library's entry points, its record, the suites it fetches and the dispatch of every
// action to its handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>

#include "openfx/interact.h"
#include "openfx/memory.h"
#include "openfx/message.h"
#include "openfx/multithread.h"
#include "openfx/param.h"
#include "openfx/progress.h"
#include "openfx/property.h"
#include "openfx/timeline.h"
#include "tests/timeslice/encoded_frames.h"
#include "tests/timeslice/time_slice_effect.h"

namespace vekt::testing {
namespace {

// Runs a shell command and gathers its output. Each line keeps its newline, which is why expected
// values end in "\n", and the set drops order and repeats. A pipe that cannot be opened gives an
// empty set, and the command's exit status is not looked at, so callers have to treat an empty
// result as suspicious.
std::set<std::string> linesOf(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::set<std::string> lines;
    if (pipe == nullptr) return lines;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) lines.insert(line);
    return lines;
}

std::string binary()
{
    return host::pluginBinary(bundlePath(kTimeSlice)).string();
}

// Asking twice for index 0 must give the same record address, and an index on either side of the
// valid range must give null.
TEST(TimeSliceEntry, RecordNamesTheEffect)
{
    const auto library = host::PluginLibrary::open(bundlePath(kTimeSlice));
    EXPECT_EQ(library->pluginCount(), 1);
    const OfxPlugin* record = library->plugin(0);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->pluginApi, kOfxImageEffectPluginApi);
    EXPECT_EQ(record->apiVersion, 1);
    EXPECT_STREQ(record->pluginIdentifier, "com.vekt.am.qrx.timeslice");
    EXPECT_EQ(record->pluginVersionMajor, 1u);
    EXPECT_EQ(record->pluginVersionMinor, 0u);
    EXPECT_EQ(library->plugin(0), record);
    EXPECT_EQ(library->plugin(1), nullptr);
    EXPECT_EQ(library->plugin(-1), nullptr);
}

// Comparing the whole set means that any further symbol the library exports fails the test, not
// just a missing entry point.
TEST(TimeSliceEntry, ExportsTheTwoEntryPointsAndNeedsNoOpenCL)
{
    // Only defined symbols are listed, which leaves out what the library imports. The posix format
    // puts the name first, so the first field is enough.
    EXPECT_EQ(linesOf("nm -D --defined-only --format=posix '" + binary() + "' | cut -d' ' -f1"),
              (std::set<std::string>{"OfxGetNumberOfPlugins\n", "OfxGetPlugin\n"}));
    const auto needed = linesOf("readelf -d '" + binary() + "' | grep NEEDED");
    // Without this check a failed `readelf` would give no lines, and the loop below would pass
    // without having looked at anything.
    ASSERT_FALSE(needed.empty());
    for (const std::string& library : needed) {
        EXPECT_EQ(library.find("OpenCL"), std::string::npos) << library;
    }
}

// Both actions go straight to the entry point with null arguments, so neither may depend on a
// handle. The empty request list shows that fetching suites is left to describe.
TEST(TimeSliceEntry, LoadAndUnloadSucceedBeforeDescribe)
{
    LoadedPlugin loaded = loadTimeSlice();
    const OfxPlugin& record = loaded.plugin->record();
    EXPECT_EQ(record.mainEntry(kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatOK);
    EXPECT_EQ(record.mainEntry(kOfxActionUnload, nullptr, nullptr, nullptr), kOfxStatOK);
    EXPECT_TRUE(loaded.host->suiteRequests().empty());
}

// Action names are matched whole and case-sensitively: a changed case, a trailing space, an extra
// letter and an empty name all fall through to the default reply. The list also holds standard
// actions the plug-in does not handle. Giving one of them a handler means taking it out of this
// list.
TEST(TimeSliceEntry, NamesNotInTheTableGetTheDefaultAndTouchNothing)
{
    EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextFilter);
    effect.host->clearTrace();
    const char* names[] = {"ofxactiondescribe",
                           "OFXIMAGEEFFECTACTIONRENDER",
                           "OfxImageEffectActionrender",
                           "OfxActionDescribe ",
                           "OfxImageEffectActionRenderX",
                           "",
                           kOfxActionPurgeCaches,
                           kOfxActionSyncPrivateData,
                           kOfxActionBeginInstanceChanged,
                           kOfxActionEndInstanceChanged,
                           kOfxActionBeginInstanceEdit,
                           kOfxActionEndInstanceEdit,
                           kOfxImageEffectActionBeginSequenceRender,
                           kOfxImageEffectActionEndSequenceRender,
                           "com.example.HostSpecificAction"};
    host::PropertySet in;
    host::PropertySet out;
    for (const char* name : names) {
        EXPECT_EQ(effect.plugin->action(name, effect.instance->handle(), &in, &out),
                  kOfxStatReplyDefault)
            << '"' << name << '"';
    }
    // A null name is handled like an unknown one.
    EXPECT_EQ(effect.plugin->record().mainEntry(nullptr, nullptr, nullptr, nullptr),
              kOfxStatReplyDefault);
    // Creating the effect left calls in the trace, so this holds only because the trace was
    // cleared beforehand.
    EXPECT_TRUE(effect.host->trace().empty()) << "an unhandled action called the host";
}

// Each action is sent once with null arguments and once with a real instance. The same reply and
// an empty trace in both cases show that the handlers do not look at their arguments through the
// host.
TEST(TimeSliceEntry, IdentityAndInstanceChangedGetTheDefaultWhateverTheirArguments)
{
    EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextFilter);
    effect.host->clearTrace();
    host::PropertySet in;
    in.declare(kOfxPropTime, host::PropertyType::Double, 1, {3.0});
    host::PropertySet out;
    for (const char* action : {kOfxImageEffectActionIsIdentity, kOfxActionInstanceChanged}) {
        EXPECT_EQ(effect.plugin->action(action, nullptr, nullptr, nullptr), kOfxStatReplyDefault);
        EXPECT_EQ(effect.plugin->action(action, effect.instance->handle(), &in, &out),
                  kOfxStatReplyDefault);
    }
    EXPECT_TRUE(effect.host->trace().empty());
}

// One action, how to send it, the status it should return, and a trace line that proves where it
// arrived. The status alone would not tell one successful handler from another.
struct Dispatched {
    const char* action;
    std::function<OfxStatus(EffectUnderTest&)> send;
    OfxStatus status;
    // A call only the action's handler makes.
    std::string handlerCall;
};

// Each row runs on its own effect with the trace cleared just before sending. The describe row
// therefore relies on a second describe fetching the suites again, since the first one's fetches
// are already gone from the trace.
TEST(TimeSliceEntry, EveryActionOfTheTableReachesItsHandler)
{
    const host::Bounds frame{0, 0, 16, 8};
    const Dispatched table[] = {
        {kOfxActionDescribe, [](EffectUnderTest& e) { return e.plugin->describe(); }, kOfxStatOK,
         "fetchSuite OfxImageEffectSuite 1"},
        {kOfxImageEffectActionDescribeInContext,
         [](EffectUnderTest& e) {
             return e.plugin->describeInContext(kOfxImageEffectContextFilter);
         },
         kOfxStatOK, "propGetString OfxImageEffectPropContext 0"},
        {kOfxActionCreateInstance,
         [](EffectUnderTest& e) {
             // Creates a second instance, because the create call of the one passed in came before
             // the trace was cleared.
             host::Instance other(*e.plugin, kOfxImageEffectContextFilter);
             return other.createStatus();
         },
         kOfxStatOK, "propSetPointer OfxPropInstanceData 0"},
        {kOfxActionDestroyInstance,
         [](EffectUnderTest& e) {
             const OfxStatus status = e.plugin->action(kOfxActionDestroyInstance,
                                                       e.instance->handle(), nullptr, nullptr);
             // The effect leaves the property set; the host's own destroy then finds no record.
             e.instance->object().properties().assign(kOfxPropInstanceData,
                                                      {static_cast<void*>(nullptr)});
             return status;
         },
         kOfxStatOK, "propGetPointer OfxPropInstanceData 0"},
        {kOfxImageEffectActionRender,
         [frame](EffectUnderTest& e) {
             // With the default 4 by 4 grid, time 5 needs frames 5 to 20, which lie inside the 0
             // to 40 that the source provides.
             return e.instance->render({.time = 5.0, .window = frame}).status;
         },
         kOfxStatOK, "clipGetImage Source"},
        {kOfxImageEffectActionGetRegionOfDefinition,
         [](EffectUnderTest& e) { return e.instance->regionOfDefinition(5.0).status; }, kOfxStatOK,
         "clipGetRegionOfDefinition Source"},
        {kOfxImageEffectActionGetRegionsOfInterest,
         [](EffectUnderTest& e) {
             return e.instance->regionsOfInterest(5.0, {0, 0, 4, 4}).status;
         },
         kOfxStatOK, "propSetDoubleN OfxImageClipPropRoI_Source 4"},
        {kOfxImageEffectActionGetClipPreferences,
         [](EffectUnderTest& e) { return e.instance->applyClipPreferences().status; }, kOfxStatOK,
         "propSetString OfxImageClipPropComponents_Output 0"},
        {kOfxImageEffectActionGetTimeDomain,
         [](EffectUnderTest& e) { return e.instance->timeDomain().status; }, kOfxStatOK,
         "propSetDoubleN OfxImageEffectPropFrameRange 2"},
        {kOfxImageEffectActionGetFramesNeeded,
         [](EffectUnderTest& e) { return e.instance->framesNeeded(5.0).status; }, kOfxStatOK,
         "propSetDoubleN OfxImageClipPropFrameRange_Source 2"},
    };
    for (const Dispatched& entry : table) {
        EffectUnderTest effect = createTimeSlice(kOfxImageEffectContextFilter);
        effect.instance->connect(kOfxImageEffectSimpleSourceClipName,
                                 std::make_shared<EncodedFrames>(frame, 0, 40));
        // Preferences are settled before the trace is cleared, so their calls cannot be mistaken
        // for those of the action being sent.
        effect.instance->applyClipPreferences();
        effect.host->clearTrace();
        EXPECT_EQ(entry.send(effect), entry.status) << entry.action;
        const auto trace = effect.host->trace();
        EXPECT_NE(std::find(trace.begin(), trace.end(), entry.handlerCall), trace.end())
            << entry.action << " did not reach its handler";
    }
}

// Lists the requests as "name version" in the order they were made. Requests that the host turned
// down are included, which the tests of withheld suites depend on.
std::vector<std::string> requested(const host::Host& host)
{
    std::vector<std::string> names;
    for (const auto& request : host.suiteRequests()) {
        names.push_back(request.name + " " + std::to_string(request.version));
    }
    return names;
}

// The version is part of each entry, so asking for another version of a suite fails as well as
// asking in another order.
TEST(TimeSliceSuites, DescribeAsksForAllNineSuitesInOrder)
{
    LoadedPlugin loaded = loadTimeSlice();
    ASSERT_EQ(loaded.plugin->load(), kOfxStatOK);
    ASSERT_EQ(loaded.plugin->describe(), kOfxStatOK);
    EXPECT_EQ(requested(*loaded.host),
              (std::vector<std::string>{
                  "OfxImageEffectSuite 1", "OfxPropertySuite 1", "OfxParameterSuite 1",
                  "OfxMemorySuite 1", "OfxMultiThreadSuite 1", "OfxMessageSuite 1",
                  "OfxInteractSuite 1", "OfxTimeLineSuite 1", "OfxProgressSuite 1"}));
}

TEST(TimeSliceSuites, DescribeWithoutAHostFetchesNothing)
{
    LoadedPlugin loaded = loadTimeSlice();
    const OfxPlugin& record = loaded.plugin->record();
    // Takes back the host the plug-in was given on loading. Describe then has to fail before it
    // uses the null handle passed below.
    record.setHost(nullptr);
    EXPECT_EQ(record.mainEntry(kOfxActionDescribe, nullptr, nullptr, nullptr),
              kOfxStatErrMissingHostFeature);
    EXPECT_TRUE(loaded.host->suiteRequests().empty());
}

// One suite is withheld at a time. The plug-in still makes all nine requests and only then reports
// the missing one.
TEST(TimeSliceSuites, EachRequiredSuiteIsNeededAfterAllAreAskedFor)
{
    for (const char* suite : {kOfxImageEffectSuite, kOfxPropertySuite, kOfxParameterSuite,
                              kOfxMemorySuite, kOfxMultiThreadSuite}) {
        LoadedPlugin loaded = loadTimeSlice(withholding({suite}));
        ASSERT_EQ(loaded.plugin->load(), kOfxStatOK);
        EXPECT_EQ(loaded.plugin->describe(), kOfxStatErrMissingHostFeature) << suite;
        EXPECT_EQ(requested(*loaded.host).size(), 9u) << suite;
        // No property or parameter call may come before the failure, even when the suite for it
        // was supplied.
        for (const std::string& call : loaded.host->trace()) {
            EXPECT_TRUE(call.starts_with("fetchSuite")) << "without " << suite << ": " << call;
        }
    }
}

// All four are withheld together, and describing in a context is tried too, so neither step may
// use them unchecked.
TEST(TimeSliceSuites, TheMessageInteractTimeLineAndProgressSuitesAreOptional)
{
    LoadedPlugin loaded = loadTimeSlice(withholding(
        {kOfxMessageSuite, kOfxInteractSuite, kOfxTimeLineSuite, kOfxProgressSuite}));
    ASSERT_EQ(loaded.plugin->load(), kOfxStatOK);
    EXPECT_EQ(loaded.plugin->describe(), kOfxStatOK);
    EXPECT_EQ(loaded.plugin->describeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
}

}  // namespace
}  // namespace vekt::testing
