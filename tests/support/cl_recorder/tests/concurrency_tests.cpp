// Renders from several threads at once: nothing logged is lost or torn.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/cl_recorder/tests/cpu_reference.h"
#include "tests/support/cl_recorder/tests/recorder_test.h"

namespace vekt::testing {
namespace {

using ConcurrencyTest = RecorderTest;

// Four threads share one queue, program and input, and the log is then checked for the number,
// order and content of the calls.
TEST_F(ConcurrencyTest, ConcurrentRendersLoseNoCall)
{
    constexpr std::size_t threadCount = 4;
    constexpr std::size_t rendersPerThread = 20;
    // One kernel creation, five arguments, one launch and one release.
    constexpr std::size_t callsPerRender = 8;
    constexpr std::size_t count = 64;
    constexpr std::size_t groupSize = 16;
    const std::vector<float> values(count, 0.5f);
    const MemHandle input = cl.bufferHolding(values);
    std::vector<MemHandle> outputs;
    // A buffer per thread keeps the results apart, so each can be checked at the end.
    for (std::size_t thread = 0; thread < threadCount; ++thread) {
        outputs.push_back(cl.emptyBuffer(count));
    }
    // Differs for each render, since render stays below 100: thread 2, render 7 gives 207. Whole
    // numbers this small are exact in a float, so they can be compared for equality.
    const auto gainOf = [](std::size_t thread, std::size_t render) {
        return static_cast<float>(thread * 100 + render);
    };
    // Sized before the threads start, so the outer vector never moves and each thread appends only
    // to its own inner one.
    std::vector<std::vector<cl_int>> statuses(threadCount);
    const Recording recording;

    {
        // jthread joins when destroyed, so the end of this block waits for all renders to be
        // queued.
        std::vector<std::jthread> threads;
        for (std::size_t thread = 0; thread < threadCount; ++thread) {
            // thread is copied, as the loop goes on changing it while the threads run.
            threads.emplace_back([&, thread] {
                for (std::size_t render = 0; render < rendersPerThread; ++render) {
                    statuses[thread].push_back(plugin.scaleBuffer(cl.queue(), program.get(),
                        input.get(), outputs[thread].get(), count, groupSize,
                        gainOf(thread, render), 0.0f));
                }
            });
        }
    }
    // The renders only queue their work, so this waits for the device. It is the test's own call
    // and is left out of the plugin's calls below.
    ASSERT_EQ(clFinish(cl.queue()), CL_SUCCESS);

    for (const std::vector<cl_int>& threadStatuses : statuses) {
        EXPECT_EQ(threadStatuses, std::vector<cl_int>(rendersPerThread, CL_SUCCESS));
    }
    const std::vector<Call> calls = callsFrom(Caller::Plugin);
    constexpr std::size_t renders = threadCount * rendersPerThread;
    // 4 threads * 20 renders * 8 calls = 640.
    ASSERT_EQ(calls.size(), renders * callsPerRender);
    EXPECT_TRUE(std::ranges::is_sorted(calls, std::ranges::less{}, &Call::sequence));
    // A sorted list may still hold equal neighbours, so repeated numbers need a check of their
    // own.
    EXPECT_EQ(std::ranges::adjacent_find(calls, {}, &Call::sequence), calls.end());

    std::map<ClFunction, std::size_t> perFunction;
    std::vector<float> gains;
    for (const Call& call : calls) {
        ++perFunction[call.function];
        if (call.function != ClFunction::SetKernelArg) {
            continue;
        }
        const auto& argument = call.argsAs<SetKernelArgArgs>();
        if (argument.index == 2) {
            // A missing value becomes -1, which no render uses, so it would show up in the
            // comparison.
            gains.push_back(argument.valueAs<float>().value_or(-1.0f));
        }
    }
    const std::map<ClFunction, std::size_t> expectedPerFunction{
        {ClFunction::CreateKernel, renders}, {ClFunction::SetKernelArg, 5 * renders},
        {ClFunction::EnqueueNDRangeKernel, renders}, {ClFunction::ReleaseKernel, renders}};
    EXPECT_EQ(perFunction, expectedPerFunction);
    std::vector<float> expectedGains;
    for (std::size_t thread = 0; thread < threadCount; ++thread) {
        for (std::size_t render = 0; render < rendersPerThread; ++render) {
            expectedGains.push_back(gainOf(thread, render));
        }
    }
    // Threads interleave freely, so the gains are compared in sorted order: each of the 80 must
    // appear once.
    std::ranges::sort(gains);
    std::ranges::sort(expectedGains);
    EXPECT_EQ(gains, expectedGains);

    EXPECT_TRUE(recording.objectsLeftAlive().empty());
    EXPECT_TRUE(objectProblems().empty());
    for (std::size_t thread = 0; thread < threadCount; ++thread) {
        // Each render overwrites its thread's buffer, so the last gain is the one that shows: 119
        // for thread 1.
        EXPECT_EQ(cl.read(outputs[thread].get(), count),
            scaledOnCpu(values, groupSize, gainOf(thread, rendersPerThread - 1), 0.0f));
    }
}

}  // namespace
}  // namespace vekt::testing
