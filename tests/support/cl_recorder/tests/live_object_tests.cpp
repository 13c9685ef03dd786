// The accounting of live objects: leaks, double releases, and plug-ins releasing what their
// host owns.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/cl_recorder/tests/recorder_test.h"

namespace vekt::testing {
namespace {

using LiveObjectTest = RecorderTest;

// The kernel is checked while the plug-in still holds it, which is what a leak looks like, and is
// then released to show that the entry goes away without a problem being noted.
TEST_F(LiveObjectTest, KernelThePluginLeaksIsStillAlive)
{
    const Recording recording;
    cl_int status = CL_SUCCESS;
    const cl_kernel kernel = plugin.createKernel(program.get(), "scale", &status);
    ASSERT_EQ(status, CL_SUCCESS);

    const std::vector<LiveObject> alive = recording.objectsLeftAlive();
    ASSERT_EQ(alive.size(), 1u);
    EXPECT_EQ(alive[0].kind, ObjectKind::Kernel);
    EXPECT_EQ(alive[0].handle, kernel);
    EXPECT_EQ(alive[0].references, 1u);
    // The paths are compared as files, not as text, because the same module can be spelled in more
    // than one way.
    EXPECT_TRUE(std::filesystem::equivalent(alive[0].creatingModule, FakePluginLibrary::path()));
    EXPECT_EQ(runtimeReferenceCount(kernel), 1u);

    ASSERT_EQ(plugin.releaseKernel(kernel), CL_SUCCESS);
    EXPECT_TRUE(recording.objectsLeftAlive().empty());
    EXPECT_TRUE(objectProblems().empty());
}

// The first release drops the only reference. The recorder answers the second one itself with
// CL_INVALID_KERNEL, because the runtime would be handed a kernel that no longer exists.
TEST_F(LiveObjectTest, SecondReleaseIsReportedAndKeptFromTheRuntime)
{
    const Recording recording;
    cl_int status = CL_SUCCESS;
    const cl_kernel kernel = plugin.createKernel(program.get(), "scale", &status);
    ASSERT_EQ(status, CL_SUCCESS);

    ASSERT_EQ(plugin.releaseKernel(kernel), CL_SUCCESS);
    EXPECT_EQ(plugin.releaseKernel(kernel), CL_INVALID_KERNEL);

    const std::vector<ObjectProblem> problems = objectProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, ObjectProblemKind::ReleasedTwice);
    EXPECT_EQ(problems[0].objectKind, ObjectKind::Kernel);
    // The handle is dead by now and serves only as a value to compare.
    EXPECT_EQ(problems[0].handle, kernel);
    EXPECT_TRUE(std::filesystem::equivalent(problems[0].callingModule, FakePluginLibrary::path()));
    EXPECT_EQ(callsOf(ClFunction::ReleaseKernel).at(1).disposition, Disposition::Refused);
}

TEST_F(LiveObjectTest, PluginReleasingAHostBufferIsReported)
{
    // The owning handle gives the buffer up because the plug-in's release drops its only
    // reference. Otherwise the handle would release it a second time.
    cl_mem buffer = cl.emptyBuffer(16).release();
    const Recording recording;

    // This release is reported but not blocked: it reaches the runtime and succeeds, unlike a
    // double release.
    ASSERT_EQ(plugin.releaseMemObject(buffer), CL_SUCCESS);

    const std::vector<ObjectProblem> problems = objectProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, ObjectProblemKind::PluginReleasedHostObject);
    EXPECT_EQ(problems[0].objectKind, ObjectKind::MemObject);
    EXPECT_EQ(problems[0].handle, buffer);
    EXPECT_FALSE(isPluginModule(problems[0].creatingModule));
    EXPECT_TRUE(isPluginModule(problems[0].callingModule));
    // Other objects of the fixture may still be alive, so the test looks for this one handle
    // instead of expecting an empty list.
    for (const LiveObject& object : liveObjects()) {
        EXPECT_NE(object.handle, buffer);
    }
}

// A plug-in's release is weighed against its own retains. The count goes from 1 to 2 and back to
// 1, leaving the host's reference untouched, so nothing is reported.
TEST_F(LiveObjectTest, PluginMayReleaseWhatItRetainedOfAHostObject)
{
    const MemHandle buffer = cl.emptyBuffer(16);
    const Recording recording;

    ASSERT_EQ(plugin.retainMemObject(buffer.get()), CL_SUCCESS);
    EXPECT_EQ(runtimeReferenceCount(buffer.get()), 2u);
    ASSERT_EQ(plugin.releaseMemObject(buffer.get()), CL_SUCCESS);

    EXPECT_TRUE(objectProblems().empty());
    EXPECT_EQ(runtimeReferenceCount(buffer.get()), 1u);
}

// The flag is both the set-up and the expected result: the list of problems is empty exactly when
// the program was handed over.
struct HandOverCase {
    const char* name;
    bool handedOver;
};

std::ostream& operator<<(std::ostream& out, const HandOverCase& handOver)
{
    return out << handOver.name;
}

class ProgramHandOverTest : public RecorderTest,
                            public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(ProgramHandOverTest, PluginReleaseOfAHostProgramNeedsTheHandOver)
{
    ProgramHandle built = cl.buildProgram(testKernelSource);
    const Recording recording;
    if (GetParam().handedOver) {
        handOverToPlugin(built.get());
    }

    // Ownership leaves the host's handle in both cases, since the plug-in's release drops the last
    // reference. The call succeeds either way, and only the report differs.
    ASSERT_EQ(plugin.releaseProgram(built.release()), CL_SUCCESS);

    EXPECT_EQ(objectProblems().empty(), GetParam().handedOver);
}

INSTANTIATE_TEST_SUITE_P(Ownership, ProgramHandOverTest,
    ::testing::Values(HandOverCase{"HandedOver", true}, HandOverCase{"KeptByTheHost", false}),
    [](const ::testing::TestParamInfo<HandOverCase>& testCase) { return testCase.param.name; });

// Two different states are refused with the same exception: a program that is already handed over,
// and one whose last reference is gone. The release in between moves it from the first state to
// the second.
TEST_F(LiveObjectTest, HandOverNeedsALiveProgramNotYetHandedOver)
{
    const cl_program built = cl.buildProgram(testKernelSource).release();
    handOverToPlugin(built);
    EXPECT_THROW(handOverToPlugin(built), std::invalid_argument);
    ASSERT_EQ(plugin.releaseProgram(built), CL_SUCCESS);
    EXPECT_THROW(handOverToPlugin(built), std::invalid_argument);
}

// The recorder has no entry for a null handle, so it notes an unknown one with no creating module
// and lets the runtime give the error. A second release of a known object is refused instead.
TEST_F(LiveObjectTest, ReleaseOfANullHandleIsUnknownAndForwarded)
{
    const Recording recording;

    EXPECT_EQ(plugin.releaseKernel(nullptr), CL_INVALID_KERNEL);

    const std::vector<ObjectProblem> problems = objectProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, ObjectProblemKind::ReleaseOfUnknownHandle);
    EXPECT_TRUE(problems[0].creatingModule.empty());
    EXPECT_EQ(callsOf(ClFunction::ReleaseKernel).at(0).disposition, Disposition::Forwarded);
}

// Creation gives 1 reference, two retains make 3 and one release leaves 2, in the recorder's count
// as in the runtime's.
TEST_F(LiveObjectTest, RecordedCountFollowsTheRuntimeThroughRetains)
{
    const Recording recording;
    cl_int status = CL_SUCCESS;
    const KernelHandle kernel{clCreateKernel(program.get(), "invert", &status)};
    ASSERT_EQ(clRetainKernel(kernel.get()), CL_SUCCESS);
    ASSERT_EQ(clRetainKernel(kernel.get()), CL_SUCCESS);
    ASSERT_EQ(clReleaseKernel(kernel.get()), CL_SUCCESS);

    const std::vector<LiveObject> alive = recording.objectsLeftAlive();
    ASSERT_EQ(alive.size(), 1u);
    EXPECT_EQ(alive[0].references, 2u);
    EXPECT_EQ(runtimeReferenceCount(kernel.get()), alive[0].references);
    // Drops the extra reference. The last one belongs to the KernelHandle, which releases it at
    // the end of the test.
    ASSERT_EQ(clReleaseKernel(kernel.get()), CL_SUCCESS);
}

// One kernel is released and one kept, so forgetting has something to drop and something to
// preserve. The kept entry must come through with its count, creating module and creation place
// unchanged, because later releases are judged by them.
TEST_F(LiveObjectTest, ForgettingReleasedObjectsKeepsTheLiveOnesAsTheyWere)
{
    const Recording recording;
    cl_int status = CL_SUCCESS;
    const cl_kernel kept = plugin.createKernel(program.get(), "scale", &status);
    ASSERT_EQ(status, CL_SUCCESS);
    const cl_kernel released = plugin.createKernel(program.get(), "scale", &status);
    ASSERT_EQ(status, CL_SUCCESS);
    ASSERT_EQ(plugin.releaseKernel(released), CL_SUCCESS);
    const std::vector<LiveObject> before = recording.objectsLeftAlive();

    forgetReleasedObjects();

    const std::vector<LiveObject> after = recording.objectsLeftAlive();
    ASSERT_EQ(after.size(), 1u);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(after[0].handle, kept);
    EXPECT_EQ(after[0].references, before[0].references);
    EXPECT_EQ(after[0].creatingModule, before[0].creatingModule);
    EXPECT_EQ(after[0].createdAt, before[0].createdAt);
    // The plug-in's own reference is still its own.
    ASSERT_EQ(plugin.releaseKernel(kept), CL_SUCCESS);
    EXPECT_TRUE(objectProblems().empty());
    EXPECT_TRUE(recording.objectsLeftAlive().empty());
}

}  // namespace
}  // namespace vekt::testing
