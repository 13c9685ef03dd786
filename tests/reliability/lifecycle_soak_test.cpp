// Thousands of create, render and destroy cycles of every plug-in through our host, half of
// them moving the instance to a second OpenCL context and back, on windows of a few pixels so
// that the cycles stay quick. Once a warm-up has filled every cache the process keeps, the heap
// and the OpenCL objects alive must stay where the warm-up left them: nothing leaked, nothing
// released twice, and nothing of the host's released by a plug-in. The same again through a
// host that hands images over in memory, where the plug-in keeps its own device's programs,
// kernels and images between instances and gives them all back when it is unloaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "framework/effect_instance.h"
#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "tests/reliability/heap_usage.h"
#include "tests/reliability/plugins_under_test.h"
#include "tests/support/cl_recorder/cl_recorder.h"

namespace vekt::testing {
namespace {

constexpr int kWarmUpCycles = 40;
// The soak runs in two halves. What leaks grows the heap in both, by at least a byte a cycle
// or every other cycle; a cache that the runtime fills once, at a moment of its own choosing,
// grows it in one. Under AddressSanitizer a cycle takes ten times as long, and a tenth of the
// cycles still shows any leak of a cycle, besides every use of freed memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kHalfCycles = 100;
#else
constexpr int kHalfCycles = 1000;
#endif
constexpr std::size_t kHeapGrowthAllowed = kHalfCycles / 2;

class LifecycleSoak : public ::testing::TestWithParam<PluginUnderTest> {
protected:
    virtual host::HostOptions hostOptions() const { return {}; }

    void SetUp() override
    {
        loaded_ = loadPlugin(GetParam().deliverable, hostOptions());
        other_ = host::ComputeContext::create();
        ASSERT_NE(other_, nullptr);
        source_ = std::make_shared<host::StillSource>(randomImage({0, 0, 4, 4}, 9));
    }

    void cycle(int index)
    {
        auto instance = loaded_.plugin->createInstance(GetParam().context);
        ASSERT_EQ(instance->createStatus(), kOfxStatOK);
        for (const auto& clip : instance->object().clips()) {
            if (!clip->isOutput()) clip->connect(source_);
        }
        render(*instance, nullptr);
        if (index % 2 == 1) {
            render(*instance, other_.get());
            render(*instance, nullptr);
        }
        instance.reset();
        // The host keeps a log of every suite request, which is the test's, not the plug-in's.
        loaded_.host->clearSuiteRequests();
    }

    // Renders on `compute` (the host's own when null). The host hands each program it builds
    // for an instance over to the plug-in, whose release of it is then its own.
    void render(host::Instance& instance, host::ComputeContext* compute)
    {
        const int builds = loaded_.host->programs().requests();
        host::RenderRequest request;
        request.window = {1, 1, 4, 3};
        // Images in memory come in two sizes in turn, so that device images of both are made
        // and reused.
        if (!hostOptions().offersOpenCL && renders_++ % 2 == 1) request.window = {0, 0, 3, 5};
        request.compute = compute;
        request.readOutput = false;
        ASSERT_EQ(instance.render(request).status, kOfxStatOK);
        if (!GetParam().openCL || loaded_.host->programs().requests() == builds) return;
        const auto* record = static_cast<const EffectInstance*>(
            instance.object().properties().getPointer(kOfxPropInstanceData));
        ASSERT_NE(record->forms[0].program, nullptr);
        handOverToPlugin(record->forms[0].program);
    }

    // Cycles until the heap and the OpenCL objects alive have settled, then checks that they
    // stay there; `alive` gets the objects alive at the end.
    void soak(std::vector<LiveObject>& alive);

    LoadedPlugin loaded_;
    std::unique_ptr<host::ComputeContext> other_;
    std::shared_ptr<host::StillSource> source_;
    int renders_ = 0;
};

void LifecycleSoak::soak(std::vector<LiveObject>& alive)
{
    for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_NO_FATAL_FAILURE(cycle(i));
    clearRecording();
    // The recorder remembers every object it has seen released, to tell a second release; that
    // memory is the test's, not the process's under test.
    forgetReleasedObjects();
    const std::size_t objectsBefore = liveObjects().size();
    std::vector<std::size_t> growth;
    for (int half = 0; half < 2; ++half) {
        const std::optional<std::size_t> heapBefore = settledHeapBytesInUse();
        ASSERT_TRUE(heapBefore) << "the OpenCL runtime's threads never went idle";
        for (int i = 0; i < kHalfCycles; ++i) ASSERT_NO_FATAL_FAILURE(cycle(i));
        const std::vector<ObjectProblem> problems = objectProblems();
        EXPECT_TRUE(problems.empty()) << problems.size() << " objects released wrongly";
        forgetReleasedObjects();
        const std::optional<std::size_t> heapAfter = settledHeapBytesInUse();
        ASSERT_TRUE(heapAfter) << "the OpenCL runtime's threads never went idle";
        growth.push_back(*heapAfter > *heapBefore ? *heapAfter - *heapBefore : 0);
    }
    EXPECT_LE(std::min(growth[0], growth[1]), kHeapGrowthAllowed)
        << "the heap grew by " << growth[0] << " bytes, then by " << growth[1];
    alive = liveObjects();
    EXPECT_EQ(alive.size(), objectsBefore);
    for (const LiveObject& object : alive) {
        if (isPluginModule(object.creatingModule)) continue;
        if (object.kind == ObjectKind::Program) {
            // The runtime agrees that only the host's own references are left.
            EXPECT_EQ(
                runtimeReferenceCount(static_cast<cl_program>(const_cast<void*>(object.handle))),
                object.references);
        }
    }
    EXPECT_TRUE(imagesAccountedFor(loaded_.hooks->counters));
}

TEST_P(LifecycleSoak, LeavesTheHeapAndTheOpenCLObjectsWhereTheyWere)
{
    std::vector<LiveObject> alive;
    ASSERT_NO_FATAL_FAILURE(soak(alive));
    for (const LiveObject& object : alive) {
        EXPECT_FALSE(isPluginModule(object.creatingModule))
            << "a plug-in object outlived its instance";
    }
}

class LifecycleSoakInMemory : public LifecycleSoak {
protected:
    host::HostOptions hostOptions() const override
    {
        return {.openCLDevice = GetParam().openCL, .offersOpenCL = false};
    }
};

TEST_P(LifecycleSoakInMemory, LeavesTheHeapAndTheOpenCLObjectsWhereTheyWereAndFreesAllAtUnload)
{
    std::vector<LiveObject> alive;
    ASSERT_NO_FATAL_FAILURE(soak(alive));
    loaded_.plugin.reset();
    for (const LiveObject& object : liveObjects()) {
        EXPECT_FALSE(isPluginModule(object.creatingModule))
            << "a plug-in object outlived its unload";
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, LifecycleSoakInMemory, ::testing::ValuesIn(pluginsUnderTest()),
                         nameOfPlugin);

INSTANTIATE_TEST_SUITE_P(Plugins, LifecycleSoak, ::testing::ValuesIn(pluginsUnderTest()),
                         nameOfPlugin);

}  // namespace
}  // namespace vekt::testing
