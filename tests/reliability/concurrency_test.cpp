// Several instances of one plug-in rendering at once, each on a thread of its own, through one
// host whose registries, counters, program cache and trace they all share: on queues of one
// OpenCL context, on queues of two contexts, and all on the host's one queue. Every frame must
// come out as the same frame rendered on its own does; and, through a host that hands images
// over in memory, on the plug-in's own device, whose program, kernels and device images they
// share. Built under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "tests/reliability/plugins_under_test.h"

namespace vekt::testing {
namespace {

constexpr int kThreads = 4;
constexpr int kFramesEach = 5;

struct Placement {
    std::string name;
    // The host the threads render through: OpenCL images or buffers, with its calls traced, or
    // images in memory, which the plug-in renders on its own device.
    host::HostOptions options;
    // How many contexts the threads are spread over, each thread with a queue of its own; none
    // puts every thread on the host's own queue, or on the plug-in's own device.
    int contexts;
};

const Placement kPlacements[] = {
    {"QueuesOfOneContext", {.traceCalls = true}, 1},
    {"QueuesOfTwoContexts", {.traceCalls = true}, 2},
    {"OneSharedQueue", {.traceCalls = true}, 0},
    {"BuffersOnQueuesOfTwoContexts",
     {.traceCalls = true, .openCLForm = host::OpenCLForm::Buffers},
     2},
    {"BuffersOnOneSharedQueue", {.traceCalls = true, .openCLForm = host::OpenCLForm::Buffers}, 0},
    // Every thread's first frame is the first render of the plug-in's device and program.
    {"ImagesInMemoryOnTheOwnDevice", {.openCLDevice = false, .offersOpenCL = false}, 0},
};

// Thread t's frame f: a source of its own, at a time of its own.
host::RenderRequest frameRequest(int frame)
{
    host::RenderRequest request = goodRequest();
    request.time = frame;
    return request;
}

void connectThreadSources(host::Instance& instance, int thread)
{
    unsigned seed = 1000u * static_cast<unsigned>(thread + 1);
    for (const auto& clip : instance.object().clips()) {
        if (!clip->isOutput()) {
            clip->connect(
                std::make_shared<host::StillSource>(randomImage({-6, -5, 22, 17}, seed++)));
        }
    }
}

// The frames each thread renders, one thread after the other, through a host with OpenCL
// images: what every placement must give.
std::vector<std::vector<Image>> framesAlone(const PluginUnderTest& tested)
{
    LoadedPlugin loaded = loadPlugin(tested.deliverable, {});
    auto alone = loaded.plugin->createInstance(tested.context);
    std::vector<std::vector<Image>> frames(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        connectThreadSources(*alone, t);
        for (int f = 0; f < kFramesEach; ++f) {
            host::RenderOutcome outcome = alone->render(frameRequest(f));
            EXPECT_EQ(outcome.status, kOfxStatOK);
            frames[t].push_back(std::move(outcome.output));
        }
    }
    return frames;
}

class ConcurrentRenders : public ::testing::TestWithParam<std::tuple<PluginUnderTest, Placement>> {
};

TEST_P(ConcurrentRenders, EveryThreadGetsTheFramesItWouldGetAlone)
{
    const auto& [tested, placement] = GetParam();
    // One host at a time talks to a plug-in library: the frames alone first.
    const std::vector<std::vector<Image>> expected = framesAlone(tested);
    LoadedPlugin loaded = loadPlugin(tested.deliverable, placement.options);
    std::vector<std::unique_ptr<host::ComputeContext>> contexts;
    for (int c = 0; c < placement.contexts; ++c) {
        contexts.push_back(host::ComputeContext::create());
        ASSERT_NE(contexts.back(), nullptr);
    }
    std::vector<std::unique_ptr<host::Instance>> instances;
    std::vector<std::unique_ptr<host::ComputeContext>> queues;
    for (int t = 0; t < kThreads; ++t) {
        instances.push_back(loaded.plugin->createInstance(tested.context));
        connectThreadSources(*instances.back(), t);
        if (placement.contexts > 0)
            queues.push_back(contexts[t % placement.contexts]->withOwnQueue());
    }
    std::vector<std::vector<host::RenderOutcome>> rendered(kThreads);
    std::latch start(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int f = 0; f < kFramesEach; ++f) {
                    host::RenderRequest request = frameRequest(f);
                    if (placement.contexts > 0) request.compute = queues[t].get();
                    rendered[t].push_back(instances[t]->render(request));
                }
            });
        }
    }
    for (int t = 0; t < kThreads; ++t) {
        for (int f = 0; f < kFramesEach; ++f) {
            EXPECT_EQ(rendered[t][f].status, kOfxStatOK) << "thread " << t << " frame " << f;
            EXPECT_TRUE(imagesEqual(rendered[t][f].output, expected[t][f]))
                << "thread " << t << " frame " << f;
        }
    }
    instances.clear();
    EXPECT_TRUE(imagesAccountedFor(loaded.hooks->counters));
    EXPECT_EQ(loaded.host->trace().empty(), !placement.options.traceCalls);
}

INSTANTIATE_TEST_SUITE_P(Plugins, ConcurrentRenders,
                         ::testing::Combine(::testing::ValuesIn(pluginsUnderTest()),
                                            ::testing::ValuesIn(kPlacements)),
                         [](const auto& tested) {
                             return nameOfPlugin(::testing::TestParamInfo<PluginUnderTest>(
                                        std::get<0>(tested.param), tested.index)) +
                                    "_" + std::get<1>(tested.param).name;
                         });

}  // namespace
}  // namespace vekt::testing
