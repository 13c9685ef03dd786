// The host's own services: which suites it offers, its properties, its threads, its messages
// and the OpenCL programs it builds for plug-ins.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>

#include "host/host.h"
#include "host/recording_hooks.h"
#include "openfx/image_effect.h"
#include "openfx/memory.h"
#include "openfx/message.h"
#include "openfx/multithread.h"
#include "openfx/opencl.h"
#include "openfx/param.h"
#include "openfx/progress.h"
#include "openfx/property.h"
#include "openfx/timeline.h"
#include "tests/support/cl_recorder/cl_recorder.h"

namespace vekt::host {
namespace {

TEST(HostSuites, OffersEachSuiteAtItsVersionsAndWithholdsOnRequest)
{
    // The message suite is withheld through the hooks, and its entry in the table therefore
    // expects a refusal. The property suite is asked for twice, to show that a known name with an
    // unknown version is refused as well.
    Host host({.hooks = RecordingHooks::withholding({kOfxMessageSuite}), .openCLDevice = false});
    const struct {
        const char* name;
        int version;
        bool offered;
    } requests[] = {
        {kOfxImageEffectSuite, 1, true}, {kOfxPropertySuite, 1, true}, {kOfxParameterSuite, 1, true},
        {kOfxMemorySuite, 1, true},      {kOfxMultiThreadSuite, 1, true},
        {kOfxProgressSuite, 1, true},    {kOfxProgressSuite, 2, true},  {kOfxTimeLineSuite, 1, true},
        {kOfxOpenCLProgramSuite, 1, true}, {kOfxPropertySuite, 2, false},
        {kOfxMessageSuite, 1, false},    {"OfxInteractSuite", 1, false}, {"NoSuchSuite", 1, false},
    };
    for (const auto& request : requests) {
        // Goes through the C record that a plug-in receives, with its own host handle.
        const void* suite = host.record()->fetchSuite(host.record()->host, request.name, request.version);
        EXPECT_EQ(suite != nullptr, request.offered) << request.name << " " << request.version;
    }
    // Refused requests are recorded too, so all 13 entries count. The check comes before the call
    // with a null handle, which is no part of the table.
    EXPECT_EQ(host.suiteRequests().size(), std::size(requests));
    EXPECT_EQ(host.record()->fetchSuite(nullptr, kOfxPropertySuite, 1), nullptr) << "an unknown host handle";
}

TEST(HostProperties, DescribeAnOpenCLHostOfEveryContextAndDepth)
{
    // No device is opened, yet the host still reports OpenCL support below: the property describes
    // the host and not the machine it runs on.
    Host host({.openCLDevice = false, .multipleClipDepths = false});
    const PropertySet& p = host.properties();
    EXPECT_EQ(p.getString(kOfxPropType), kOfxTypeImageEffectHost);
    EXPECT_EQ(p.getInts(kOfxPropAPIVersion), (std::vector<int>{1, 5}));
    EXPECT_EQ(p.getInt(kOfxImageEffectPropSupportsMultipleClipDepths), 0);
    EXPECT_EQ(p.getStrings(kOfxImageEffectPropSupportedContexts).size(), 4u);
    EXPECT_EQ(p.getStrings(kOfxImageEffectPropSupportedPixelDepths),
              (std::vector<std::string>{kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthHalf,
                                        kOfxBitDepthFloat}));
    EXPECT_EQ(p.getString(kOfxImageEffectPropOpenCLSupported), "true");
    EXPECT_EQ(p.getString(kOfxImageEffectHostPropNativeOrigin), kOfxHostNativeOriginBottomLeft);
}

TEST(HostDevice, OpensTheFirstDeviceOrSaysWhyNot)
{
    Host host;
    ASSERT_NE(host.compute(), nullptr) << host.computeError();
    EXPECT_FALSE(host.compute()->deviceName().empty());
    // A name that matches no device leaves the host usable but without a context, and the error
    // has to repeat the name that was asked for.
    Host missing({.deviceName = "no device is called this"});
    EXPECT_EQ(missing.compute(), nullptr);
    EXPECT_NE(missing.computeError().find("no device is called this"), std::string::npos);
    Host off({.openCLDevice = false});
    EXPECT_EQ(off.compute(), nullptr);
}

// The thread function is a plain function pointer whose one argument is taken by the suite, so its
// results go into globals. They are atomic because four threads update them at once.
std::atomic<unsigned> seenMask{0};
std::atomic<int> spawnedCalls{0};

void markThread(unsigned int index, unsigned int count, void* suite)
{
    // One bit for each index: 0 to 3 together give 0b1111, so a skipped index leaves a gap that
    // the call count alone would not show.
    seenMask |= 1u << index;
    const auto* threads = static_cast<const OfxMultiThreadSuiteV1*>(suite);
    // 99 is no thread's index, so a call that fails to write it cannot pass as a match.
    unsigned int reported = 99;
    threads->multiThreadIndex(&reported);
    if (reported == index && count == 4 && threads->multiThreadIsSpawnedThread()) ++spawnedCalls;
}

TEST(HostThreads, RunTheFunctionOnRealThreadsWithTheirIndices)
{
    Host host({.openCLDevice = false});
    const auto* threads = static_cast<const OfxMultiThreadSuiteV1*>(host.fetchSuite(kOfxMultiThreadSuite, 1));
    // multiThread returns once all its threads are done, which is why the globals can be checked
    // straight away. The const_cast only fits the void* argument; markThread turns it back into a
    // const pointer.
    EXPECT_EQ(threads->multiThread(markThread, 4, const_cast<OfxMultiThreadSuiteV1*>(threads)), kOfxStatOK);
    EXPECT_EQ(seenMask, 0b1111u);
    EXPECT_EQ(spawnedCalls, 4);
    // The calling thread itself is not a spawned one.
    EXPECT_EQ(threads->multiThreadIsSpawnedThread(), 0);

    OfxMutexHandle mutex = nullptr;
    // A lock count of 1 creates the mutex already held by this thread. The try-lock makes it two
    // holds, so two unlocks are needed before it is destroyed.
    ASSERT_EQ(threads->mutexCreate(&mutex, 1), kOfxStatOK);
    EXPECT_EQ(threads->mutexTryLock(mutex), kOfxStatOK) << "the creator holds it and may lock again";
    EXPECT_EQ(threads->mutexUnLock(mutex), kOfxStatOK);
    EXPECT_EQ(threads->mutexUnLock(mutex), kOfxStatOK);
    EXPECT_EQ(threads->mutexDestroy(mutex), kOfxStatOK);
}

TEST(HostMemory, AllocatesAndFrees)
{
    Host host({.openCLDevice = false});
    const auto* memory = static_cast<const OfxMemorySuiteV1*>(host.fetchSuite(kOfxMemorySuite, 1));
    void* block = nullptr;
    ASSERT_EQ(memory->memoryAlloc(nullptr, 64, &block), kOfxStatOK);
    ASSERT_NE(block, nullptr);
    // Writes the last of the 64 bytes, to show that the whole block is usable.
    static_cast<char*>(block)[63] = 1;
    EXPECT_EQ(memory->memoryFree(block), kOfxStatOK);
}

TEST(HostPrograms, KeepTheBuildLogOfASourceThatDoesNotCompile)
{
    Host host;
    ASSERT_NE(host.compute(), nullptr);
    cl_program program = nullptr;
    const OfxStatus status =
        host.programs().build(*host.compute(), "__kernel void broken( { }", &program);
    EXPECT_EQ(status, kOfxStatFailed);
    EXPECT_EQ(program, nullptr);
    EXPECT_FALSE(host.programs().lastBuildLog().empty());

    const std::string good = "__kernel void fine(__global int* x) { x[0] = 1; }";
    cl_program first = nullptr;
    cl_program second = nullptr;
    ASSERT_EQ(host.programs().build(*host.compute(), good, &first), kOfxStatOK);
    ASSERT_EQ(host.programs().build(*host.compute(), good, &second), kOfxStatOK);
    EXPECT_EQ(first, second) << "the same source on the same context is built once";
    // One build for the broken source and one for the good one; the repeated request is answered
    // from what was kept and does not count.
    EXPECT_EQ(host.programs().builds(), 2);
    // Both calls gave out a reference to the same program, so it is released twice.
    clReleaseProgram(first);
    clReleaseProgram(second);
}

TEST(HostPrograms, TryAgainOnceABuildThatFailed)
{
    Host host;
    ASSERT_NE(host.compute(), nullptr);
    // The first build fails as PoCL's does when other processes fill its kernel cache.
    const auto fault = testing::InjectedFault::onNthCall(
        testing::ClFunction::BuildProgram, 1, CL_BUILD_PROGRAM_FAILURE);
    cl_program program = nullptr;
    // Only the first clBuildProgram call is made to fail, so success here means that the host
    // tried a second time.
    ASSERT_EQ(host.programs().build(
                  *host.compute(), "__kernel void fine(__global int* x) { x[0] = 1; }", &program),
              kOfxStatOK);
    EXPECT_EQ(fault.timesFired(), 1u);
    // The two attempts count as one build, and a failure that the second attempt makes good is not
    // counted.
    EXPECT_EQ(host.programs().builds(), 1);
    EXPECT_EQ(host.programs().failures(), 0);
    clReleaseProgram(program);
}

TEST(HostPrograms, RefuseToBuildOutsideARender)
{
    Host host;
    const auto* suite = static_cast<const OfxOpenCLProgramSuiteV1*>(host.fetchSuite(kOfxOpenCLProgramSuite, 1));
    cl_program program = nullptr;
    // compileProgram takes no context and depends on the render in progress for one; with none
    // running it fails. A null source gets its own status, although there is no render then
    // either.
    EXPECT_EQ(suite->compileProgram("__kernel void k() {}", 0, &program), kOfxStatFailed);
    EXPECT_EQ(suite->compileProgram(nullptr, 0, &program), kOfxStatErrValue);
    EXPECT_EQ(program, nullptr);
}

}  // namespace
}  // namespace vekt::host
