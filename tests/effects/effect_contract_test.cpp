// The contract every GPU effect keeps with a host, checked for each effect against its written
// description: the plug-in record, dispatch, describe, the clips and parameters of each
// context, the instance record and the exported symbols.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "framework/effect_instance.h"
#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "openfx/memory.h"
#include "openfx/message.h"
#include "openfx/multithread.h"
#include "openfx/param.h"
#include "openfx/property.h"
#include "tests/support/effect_descriptions.h"
#include "tests/support/images.h"
#include "tests/support/plugins.h"
#include "tests/support/trace_expectations.h"

namespace vekt::testing {
namespace {

using host::HostOptions;

// Loads the plug-in each description names, sends it actions as a host would, and compares the
// result with the description. load() turns call tracing on; described() goes on through load and
// describe and then empties the trace, so a test starting there sees only the calls of what it
// sends next. Tests of describe itself start from load(), because described() would wipe the lines
// they check. Expected call lists are compared whole, so a call that is missing, repeated or out
// of order fails.
class EffectContract : public ::testing::TestWithParam<EffectDescription> {
protected:
    // Tracing is forced on whatever options a test passes, so options made by withholding() still
    // give a host whose trace can be read.
    LoadedPlugin load(HostOptions options = {})
    {
        options.traceCalls = true;
        return loadPlugin(GetParam().deliverable, std::move(options));
    }

    // Loaded and described, with the trace cleared.
    LoadedPlugin described(HostOptions options = {})
    {
        LoadedPlugin loaded = load(std::move(options));
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a helper
        // returning LoadedPlugin cannot do. A failure here marks the test failed, yet its body
        // still runs.
        EXPECT_EQ(loaded.plugin->load(), kOfxStatOK);
        EXPECT_EQ(loaded.plugin->describe(), kOfxStatOK);
        loaded.host->clearTrace();
        return loaded;
    }
};

TEST_P(EffectContract, RecordNamesTheEffect)
{
    const auto library = host::PluginLibrary::open(bundlePath(GetParam().deliverable));
    EXPECT_EQ(library->pluginCount(), 1);
    const OfxPlugin* record = library->plugin(0);
    // Fatal, because the lines below read through the pointer.
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->pluginApi, kOfxImageEffectPluginApi);
    EXPECT_EQ(record->apiVersion, 1);
    EXPECT_EQ(record->pluginIdentifier, GetParam().identifier);
    EXPECT_EQ(record->pluginVersionMajor, 1u);
    EXPECT_EQ(record->pluginVersionMinor, 0u);
    // Index 0 must give the same address on a second call. Indexes 1 and -1 lie just outside a
    // list of one, so both must give null.
    EXPECT_EQ(library->plugin(0), record);
    EXPECT_EQ(library->plugin(1), nullptr);
    EXPECT_EQ(library->plugin(-1), nullptr);
}

// The lines a command prints, one string each.
std::vector<std::string> linesOf(const std::string& command)
{
    // pclose is the deleter, so the pipe is closed on every way out; unique_ptr does not call it
    // for a null pointer. When popen fails the list is empty, which the callers' checks for
    // expected names turn into a test failure.
    std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), pclose);
    std::vector<std::string> lines;
    if (output == nullptr) return lines;
    char line[1024];
    // fgets takes at most 1023 characters at a time into this buffer, so a longer line arrives as
    // several strings and only the last piece carries the newline.
    while (std::fgets(line, sizeof line, output.get()) != nullptr) {
        std::string text(line);
        // The final line may have no newline, so the last character is tested before it is
        // dropped; empty() comes first because back() is undefined on an empty string.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

TEST_P(EffectContract, ExportsTheTwoEntryPointsAndLinksOnlyTheLoader)
{
    const std::string binary = host::pluginBinary(bundlePath(GetParam().deliverable)).string();
    std::set<std::string> symbols;
    for (const std::string& line : linesOf("nm -D --defined-only --format=posix '" + binary + "'")) {
        // The posix format puts the name first, so a line such as "OfxGetPlugin T 1130 2a" is cut
        // at its first space to "OfxGetPlugin".
        symbols.insert(line.substr(0, line.find(' ')));
    }
    // Equality of sets works both ways: a lost entry point fails, and so does any further symbol
    // that becomes visible, such as a helper built without hidden visibility.
    EXPECT_EQ(symbols, (std::set<std::string>{"OfxGetNumberOfPlugins", "OfxGetPlugin"}));

    std::set<std::string> needed;
    for (const std::string& line : linesOf("readelf -d '" + binary + "'")) {
        const auto open = line.find("Shared library: [");
        // The searched text is 17 characters long, so the name starts 17 after its start and ends
        // before the bracket. In "(NEEDED) Shared library: [libm.so.6]" the text starts at 9 and
        // the bracket is at 35, so 35 - 9 - 17 = 9 characters are taken: "libm.so.6".
        if (open != std::string::npos) needed.insert(line.substr(open + 17, line.find(']') - open - 17));
    }
    // The loader must be listed under exactly this name. Other libraries may appear beside it, as
    // long as their names do not start with "libvekt".
    EXPECT_EQ(needed.count("libOpenCL.so.1"), 1u);
    for (const std::string& library : needed) {
        EXPECT_FALSE(library.starts_with("libvekt")) << "links a library of ours: " << library;
    }
}

TEST_P(EffectContract, LoadAndUnloadSucceedWithoutAHost)
{
    LoadedPlugin loaded = load();
    const OfxPlugin& record = loaded.plugin->record();
    // The entry point is called through the record, with no handle and no property sets, so
    // neither action may depend on its arguments or on a host having been set.
    EXPECT_EQ(record.mainEntry(kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatOK);
    EXPECT_EQ(record.mainEntry(kOfxActionUnload, nullptr, nullptr, nullptr), kOfxStatOK);
}

TEST_P(EffectContract, ActionsItDoesNotHandleGetTheDefault)
{
    LoadedPlugin loaded = described();
    // After the standard actions come near misses: a name in lower case, one with a trailing
    // space, one with an extra letter and the empty string. They hold the dispatch to whole,
    // case-sensitive matches, so comparing only a prefix would fail here.
    const char* unhandled[] = {
        kOfxActionPurgeCaches, kOfxActionSyncPrivateData, kOfxActionInstanceChanged,
        kOfxActionBeginInstanceChanged, kOfxActionEndInstanceChanged, kOfxActionBeginInstanceEdit,
        kOfxActionEndInstanceEdit, kOfxImageEffectActionGetRegionOfDefinition,
        kOfxImageEffectActionGetRegionsOfInterest, kOfxImageEffectActionGetClipPreferences,
        kOfxImageEffectActionGetTimeDomain, kOfxImageEffectActionIsIdentity,
        kOfxImageEffectActionGetFramesNeeded, kOfxImageEffectActionBeginSequenceRender,
        kOfxImageEffectActionEndSequenceRender, "ofxactiondescribe", "OfxActionDescribe ",
        "OfxImageEffectActionRenderX", "", "com.example.HostSpecificAction"};
    for (const char* action : unhandled) {
        // All handles are null, so the default reply has to come before any use of them.
        EXPECT_EQ(loaded.plugin->action(action, nullptr, nullptr, nullptr), kOfxStatReplyDefault)
            << '"' << action << '"';
    }
    EXPECT_TRUE(loaded.host->trace().empty()) << "an unhandled action called the host";
}

TEST_P(EffectContract, DescribeSetsTheDescriptorInOrder)
{
    LoadedPlugin loaded = load();
    ASSERT_EQ(loaded.plugin->load(), kOfxStatOK);
    ASSERT_EQ(loaded.plugin->describe(), kOfxStatOK);

    std::vector<std::string> expectedWrites;
    for (const PropertyExpectation& property : GetParam().descriptor) {
        for (const std::string& write : propertyWrites(property)) expectedWrites.push_back(write);
        // The stored values and the sequence of writes are checked separately: the values show
        // what the host ends up with, the trace shows a property written twice or in another
        // order. at() throws for a property that was not set, which also fails the test.
        EXPECT_EQ(loaded.plugin->descriptor().properties().properties().at(property.name).values,
                  property.values)
            << property.name;
    }
    EXPECT_EQ(writesIn(loaded.host->trace()), expectedWrites);
}

TEST_P(EffectContract, DescribeFetchesTheSuitesOnce)
{
    LoadedPlugin loaded = load();
    ASSERT_EQ(loaded.plugin->load(), kOfxStatOK);
    // Checked between the two actions, since after describe an early fetch during load could not
    // be told from a proper one.
    EXPECT_TRUE(loaded.host->suiteRequests().empty()) << "suites fetched before describe";
    ASSERT_EQ(loaded.plugin->describe(), kOfxStatOK);
    std::vector<std::string> fetched;
    for (const auto& request : loaded.host->suiteRequests()) {
        // Name and version are joined, as in "OfxPropertySuite 1", so asking for another version
        // fails just as a repeated or reordered request does.
        fetched.push_back(request.name + " " + std::to_string(request.version));
    }
    EXPECT_EQ(fetched, (std::vector<std::string>{"OfxImageEffectSuite 1", "OfxPropertySuite 1",
                                                 "OfxParameterSuite 1", "OfxMemorySuite 1",
                                                 "OfxMultiThreadSuite 1", "OfxMessageSuite 1"}));
}

TEST_P(EffectContract, DescribeNeedsAHostAndEveryRequiredSuite)
{
    {
        LoadedPlugin loaded = load();
        // Goes straight to the entry point because plugin->load() has not been called, which
        // leaves the plug-in without a host.
        const OfxStatus status = loaded.plugin->record().mainEntry(
            kOfxActionDescribe, nullptr, nullptr, nullptr);
        EXPECT_EQ(status, kOfxStatErrMissingHostFeature) << "described before set-host";
    }
    for (const char* suite : {kOfxImageEffectSuite, kOfxPropertySuite, kOfxParameterSuite,
                              kOfxMemorySuite, kOfxMultiThreadSuite}) {
        // A fresh load for each suite, so that nothing fetched in an earlier round can stand in
        // for the one withheld.
        LoadedPlugin loaded = load(withholding({suite}));
        ASSERT_EQ(loaded.plugin->load(), kOfxStatOK);
        EXPECT_EQ(loaded.plugin->describe(), kOfxStatErrMissingHostFeature) << suite;
        // Five required suites and the message suite make six: a missing suite must not cut the
        // fetching short. The check for it has to follow the last fetch and precede the first
        // property write, which the next line verifies.
        EXPECT_EQ(loaded.host->suiteRequests().size(), 6u) << "every suite is asked for first";
        EXPECT_TRUE(writesIn(loaded.host->trace()).empty()) << "set properties without " << suite;
    }
    LoadedPlugin loaded = load(withholding({kOfxMessageSuite}));
    ASSERT_EQ(loaded.plugin->load(), kOfxStatOK);
    EXPECT_EQ(loaded.plugin->describe(), kOfxStatOK) << "the message suite is not required";
}

// The calls describe in context must make: each clip defined with RGBA as its only component,
// then each parameter defined with its properties in order.
std::vector<std::string> expectedDefinitionTrace(const EffectDescription& effect)
{
    std::vector<std::string> trace;
    for (const std::string& clip : effect.clips) {
        trace.push_back("clipDefine " + clip);
        // Only index 0 is written, so an effect that also offered a second component would add a
        // line and fail the comparison.
        trace.push_back(std::string("propSetString ") + kOfxImageEffectPropSupportedComponents + " 0");
    }
    // The parameter set is fetched once, after the last clip, and serves all the parameters that
    // follow.
    trace.push_back("getParamSet");
    for (const ParamExpectation& param : effect.params) {
        trace.push_back("paramDefine " + param.scriptName);
        for (const PropertyExpectation& property : param.properties) {
            for (const std::string& write : propertyWrites(property)) trace.push_back(write);
        }
    }
    return trace;
}

TEST_P(EffectContract, DescribeInContextDefinesTheSameClipsAndParamsInEveryContext)
{
    const EffectDescription& effect = GetParam();
    // Each context gets a newly loaded plug-in and the same expected trace, so an effect whose
    // definitions depend on the context fails in one of the two rounds.
    for (const std::string& context : {std::string(kOfxImageEffectContextGeneral), effect.secondContext}) {
        LoadedPlugin loaded = described();
        ASSERT_EQ(loaded.plugin->describeInContext(context), kOfxStatOK) << context;
        EXPECT_EQ(loaded.host->trace(), expectedDefinitionTrace(effect)) << context;

        const host::EffectObject& descriptor = *loaded.plugin->contextDescriptor(context);
        // The sizes are asserted before each loop because the loop uses the description's indexes
        // on the host's lists.
        ASSERT_EQ(descriptor.clips().size(), effect.clips.size());
        for (std::size_t i = 0; i < effect.clips.size(); ++i) {
            const host::Clip& clip = *descriptor.clips()[i];
            EXPECT_EQ(clip.name(), effect.clips[i]);
            EXPECT_EQ(clip.properties().getStrings(kOfxImageEffectPropSupportedComponents),
                      std::vector<std::string>{kOfxImageComponentRGBA});
        }
        ASSERT_EQ(descriptor.params().params().size(), effect.params.size());
        for (std::size_t i = 0; i < effect.params.size(); ++i) {
            const host::Param& param = *descriptor.params().params()[i];
            EXPECT_EQ(param.name(), effect.params[i].scriptName);
            EXPECT_EQ(param.type(), effect.params[i].type);
            for (const PropertyExpectation& property : effect.params[i].properties) {
                EXPECT_EQ(param.properties().properties().at(property.name).values, property.values)
                    << param.name() << " " << property.name;
            }
        }
    }
}

TEST_P(EffectContract, CreateInstanceFillsTheRecordInOrder)
{
    const EffectDescription& effect = GetParam();
    LoadedPlugin loaded = described();
    ASSERT_EQ(loaded.plugin->describeInContext(effect.secondContext), kOfxStatOK);
    // Describing in context is needed before an instance can be made, but its calls are not under
    // test, so they are dropped here.
    loaded.host->clearTrace();
    auto instance = loaded.plugin->createInstance(effect.secondContext);

    std::vector<std::string> expected = {"getPropertySet", "getParamSet"};
    for (const std::string& clip : effect.clips) expected.push_back("clipGetHandle " + clip);
    for (const ParamExpectation& param : effect.params) expected.push_back("paramGetHandle " + param.scriptName);
    // The record is stored last, once every handle has been fetched.
    expected.push_back(std::string("propSetPointer ") + kOfxPropInstanceData + " 0");
    EXPECT_EQ(loaded.host->trace(), expected);

    // The pointer comes back from the host untyped and is read as EffectInstance, so the plug-in
    // and this test must agree on the layout of that struct.
    const auto* record = static_cast<const EffectInstance*>(
        instance->object().properties().getPointer(kOfxPropInstanceData));
    ASSERT_NE(record, nullptr);
    for (std::size_t i = 0; i < kMaxClips; ++i) {
        // Slots follow the order of the description and unused ones stay null: with two clips,
        // slots 0 and 1 hold handles and every later slot must be null. The parameters below keep
        // the same rule.
        const OfxImageClipHandle clip =
            i < effect.clips.size() ? host::handleOf(instance->clip(effect.clips[i])) : nullptr;
        EXPECT_EQ(record->clips[i], clip) << "clip slot " << i;
    }
    for (std::size_t i = 0; i < kMaxParams; ++i) {
        const OfxParamHandle param =
            i < effect.params.size() ? host::handleOf(instance->param(effect.params[i].scriptName)) : nullptr;
        EXPECT_EQ(record->params[i], param) << "parameter slot " << i;
    }
    // Creating an instance builds nothing; programs, kernels and the OpenCL context stay null
    // until a render needs them.
    for (const FormKernels& form : record->forms) {
        EXPECT_EQ(form.program, nullptr);
        for (cl_kernel kernel : form.kernels) EXPECT_EQ(kernel, nullptr);
    }
    EXPECT_EQ(record->context, nullptr);
}

TEST_P(EffectContract, DestroyWithoutARecordSucceeds)
{
    const EffectDescription& effect = GetParam();
    LoadedPlugin loaded = described();
    ASSERT_EQ(loaded.plugin->describeInContext(effect.secondContext), kOfxStatOK);
    auto instance = loaded.plugin->createInstance(effect.secondContext);
    // Destroy is sent by hand rather than by letting the instance go, so that its status can be
    // checked.
    const OfxStatus destroyed =
        loaded.plugin->action(kOfxActionDestroyInstance, instance->handle(), nullptr, nullptr);
    EXPECT_EQ(destroyed, kOfxStatOK);
    // The record is gone; a host that never sent create has no record either.
    instance->object().properties().assign(kOfxPropInstanceData, {static_cast<void*>(nullptr)});
    EXPECT_EQ(loaded.plugin->action(kOfxActionDestroyInstance, instance->handle(), nullptr, nullptr),
              kOfxStatOK);
}

// Without OpenCL the effect renders the images in memory on its own device: it fetches every
// clip image and reads every parameter, as it does with OpenCL, and succeeds.
TEST_P(EffectContract, RenderWithOpenCLDisabledFetchesEveryImageAndReadsEveryParameter)
{
    const EffectDescription& effect = GetParam();
    EffectUnderTest tested = createEffect(effect.deliverable, effect.secondContext, {.traceCalls = true});
    for (const std::string& clip : effect.clips) {
        if (clip == kOfxImageEffectOutputClipName) continue;
        tested.instance->connect(clip, std::make_shared<host::StillSource>(Image(PixelDepth::Float, {0, 0, 16, 8})));
    }
    tested.host->clearTrace();
    host::RenderRequest request;
    request.window = {0, 0, 16, 8};
    request.openCL = false;
    const host::RenderOutcome outcome = tested.instance->render(request);
    EXPECT_EQ(outcome.status, kOfxStatOK);
    std::vector<std::string> fetched;
    std::vector<std::string> read;
    for (const std::string& call : tested.host->trace()) {
        // The numbers are the lengths of the prefixes with their space, 13 and 20, so
        // "clipGetImage Output" leaves "Output".
        if (call.starts_with("clipGetImage ")) fetched.push_back(call.substr(13));
        if (call.starts_with("paramGetValueAtTime ")) read.push_back(call.substr(20));
        EXPECT_FALSE(call.starts_with("propGetPointer OfxImageEffectPropOpenCLImage")) << call;
    }
    // Compares order and count too: each clip, the output included, is fetched once in the order
    // described.
    EXPECT_EQ(fetched, effect.clips);
    std::vector<std::string> params;
    for (const auto& param : effect.params) params.push_back(param.scriptName);
    EXPECT_EQ(read, params);
    // Both counters must equal the number of clips, so an image fetched but not given back fails
    // even though the render succeeded.
    EXPECT_EQ(tested.hooks->counters.imagesFetched, static_cast<int>(effect.clips.size()));
    EXPECT_EQ(tested.hooks->counters.imagesReleased, static_cast<int>(effect.clips.size()));
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectContract, ::testing::ValuesIn(effectDescriptions()), nameOfEffect);

}  // namespace
}  // namespace vekt::testing
