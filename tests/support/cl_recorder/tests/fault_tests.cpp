// Injected faults fail exactly the chosen calls, keep them from the runtime, and go away.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/cl_recorder/tests/recorder_test.h"

namespace vekt::testing {
namespace {

using FaultTest = RecorderTest;

// The global size has to be a multiple of the group size: 32 work-items in groups of 8 make 4
// groups.
constexpr std::size_t count = 32;
constexpr std::size_t groupSize = 8;

// Counting covers the plug-in's calls alone: the host sets an argument first, yet the fault still
// lands on the plug-in's third. It fires once, so the second run of the same function goes
// through.
TEST_F(FaultTest, NthCallFromPluginsFailsAndOnlyIt)
{
    const MemHandle input = cl.bufferHolding(std::vector<float>(count, 1.0f));
    const MemHandle output = cl.emptyBuffer(count);
    cl_int status = CL_SUCCESS;
    const KernelHandle hostKernel{clCreateKernel(program.get(), "scale", &status)};
    const Recording recording;
    const auto fault = InjectedFault::onNthCall(
        ClFunction::SetKernelArg, 3, CL_INVALID_ARG_VALUE, Caller::Plugin);

    const float gain = 1.0f;
    ASSERT_EQ(clSetKernelArg(hostKernel.get(), 2, sizeof gain, &gain), CL_SUCCESS)
        << "calls from the host are not counted";
    EXPECT_EQ(plugin.scaleBuffer(cl.queue(), program.get(), input.get(), output.get(), count,
                  groupSize, 2.0f, 0.0f),
        CL_INVALID_ARG_VALUE);
    EXPECT_EQ(plugin.scaleBuffer(cl.queue(), program.get(), input.get(), output.get(), count,
                  groupSize, 2.0f, 0.0f),
        CL_SUCCESS)
        << "the fault is spent";

    EXPECT_EQ(fault.timesFired(), 1u);
    const std::vector<Call> setArgs = callsOf(ClFunction::SetKernelArg, Caller::Plugin);
    // The first run stops at its failing third argument and the second sets all five. That makes
    // eight calls, with the failed one at index 2.
    ASSERT_EQ(setArgs.size(), 3u + 5u);
    for (std::size_t i = 0; i < setArgs.size(); ++i) {
        const bool failed = i == 2;
        EXPECT_EQ(setArgs[i].status, failed ? CL_INVALID_ARG_VALUE : CL_SUCCESS) << i;
        EXPECT_EQ(setArgs[i].disposition,
            failed ? Disposition::FailedByFault : Disposition::Forwarded)
            << i;
    }
    // The plug-in must release its kernel on the failing path too. hostKernel and the buffers are
    // still alive here but predate the recording, so an empty list also shows that they are left
    // out.
    EXPECT_TRUE(recording.objectsLeftAlive().empty());
}

// Sets every argument but the gain, lets a fault swallow the gain, and uses the runtime's own
// refusal to run the kernel as proof that the argument was not passed on.
TEST_F(FaultTest, FailedKernelArgumentNeverReachesTheRuntime)
{
    const MemHandle input = cl.bufferHolding(std::vector<float>(count, 1.0f));
    const MemHandle output = cl.emptyBuffer(count);
    cl_int status = CL_SUCCESS;
    const KernelHandle kernel{clCreateKernel(program.get(), "scale", &status)};
    const cl_mem in = input.get();
    const cl_mem out = output.get();
    const float gain = 2.0f;
    const float bias = 1.0f;
    ASSERT_EQ(clSetKernelArg(kernel.get(), 0, sizeof in, &in), CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(kernel.get(), 1, sizeof out, &out), CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(kernel.get(), 3, sizeof bias, &bias), CL_SUCCESS);
    // A null value with a size asks for local memory: 8 floats of 4 bytes, or 32 bytes for each
    // group.
    ASSERT_EQ(clSetKernelArg(kernel.get(), 4, groupSize * sizeof(float), nullptr), CL_SUCCESS);

    {
        // The inner scope withdraws the fault at its closing brace, before the same argument is
        // set again below.
        const auto fault =
            InjectedFault::onNthCall(ClFunction::SetKernelArg, 1, CL_INVALID_ARG_VALUE);
        ASSERT_EQ(clSetKernelArg(kernel.get(), 2, sizeof gain, &gain), CL_INVALID_ARG_VALUE);
    }
    EXPECT_EQ(clEnqueueNDRangeKernel(
                  cl.queue(), kernel.get(), 1, nullptr, &count, &groupSize, 0, nullptr, nullptr),
        CL_INVALID_KERNEL_ARGS)
        << "the runtime never got argument 2";

    // Only the missing argument is set again. The other four were stored by the runtime earlier
    // and stay with the kernel, so the enqueue now succeeds.
    ASSERT_EQ(clSetKernelArg(kernel.get(), 2, sizeof gain, &gain), CL_SUCCESS);
    EXPECT_EQ(clEnqueueNDRangeKernel(
                  cl.queue(), kernel.get(), 1, nullptr, &count, &groupSize, 0, nullptr, nullptr),
        CL_SUCCESS);
    // Nothing reads the output, so this wait is what brings the run to its end within the test
    // body.
    EXPECT_EQ(clFinish(cl.queue()), CL_SUCCESS);
}

TEST_F(FaultTest, FailedReleaseLeavesTheObjectAlive)
{
    const Recording recording;
    cl_int status = CL_SUCCESS;
    // The kernel is kept as a raw handle because the plug-in is to release it. An owning handle
    // would release it once more at the end of the test.
    const cl_kernel kernel = plugin.createKernel(program.get(), "scale", &status);
    ASSERT_EQ(status, CL_SUCCESS);

    {
        const auto fault =
            InjectedFault::onEveryCall(ClFunction::ReleaseKernel, CL_OUT_OF_HOST_MEMORY);
        EXPECT_EQ(plugin.releaseKernel(kernel), CL_OUT_OF_HOST_MEMORY);
    }

    // The runtime's count and the recorder's are checked separately: a release that failed by
    // fault must lower neither of them.
    EXPECT_EQ(runtimeReferenceCount(kernel), 1u);
    ASSERT_EQ(recording.objectsLeftAlive().size(), 1u);
    EXPECT_EQ(recording.objectsLeftAlive()[0].references, 1u);
    // With the fault gone the same handle is released for real. The failed attempt must not count
    // as a first release, or this one would be reported as a double release.
    EXPECT_EQ(plugin.releaseKernel(kernel), CL_SUCCESS);
    EXPECT_TRUE(recording.objectsLeftAlive().empty());
    EXPECT_TRUE(objectProblems().empty());
}

// The output is filled with -3 before the fault is set, so a kernel that ran in spite of the
// reported error would show in the buffer.
TEST_F(FaultTest, FailedEnqueueRunsNothing)
{
    const std::vector<float> untouched(count, -3.0f);
    const MemHandle input = cl.bufferHolding(std::vector<float>(count, 1.0f));
    const MemHandle output = cl.emptyBuffer(count);
    ASSERT_EQ(clEnqueueWriteBuffer(cl.queue(), output.get(), CL_TRUE, 0, count * sizeof(float),
                  untouched.data(), 0, nullptr, nullptr),
        CL_SUCCESS);
    const Recording recording;
    const auto fault = InjectedFault::onNthCall(
        ClFunction::EnqueueNDRangeKernel, 1, CL_OUT_OF_RESOURCES, Caller::Plugin);

    EXPECT_EQ(plugin.scaleBuffer(cl.queue(), program.get(), input.get(), output.get(), count,
                  groupSize, 2.0f, 0.0f),
        CL_OUT_OF_RESOURCES);

    // The queue is in order and the read blocks, so a kernel that had been enqueued would have
    // finished before these values arrive.
    EXPECT_EQ(cl.read(output.get(), count), untouched);
    EXPECT_EQ(callsOf(ClFunction::EnqueueNDRangeKernel).at(0).disposition,
        Disposition::FailedByFault);
}

// A fault on every call fails the plug-in repeatedly while the host's call to the same function
// succeeds, and once the scope closes the plug-in succeeds as well.
TEST_F(FaultTest, EveryCallFaultOnPluginsSparesTheHostAndEndsWithItsScope)
{
    constexpr std::size_t width = 4;
    constexpr std::size_t height = 4;
    const std::vector<unsigned char> source(width * height * 4, 10);
    std::vector<unsigned char> target(source.size(), 0);
    const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
    const Recording recording;
    {
        const auto fault = InjectedFault::onEveryCall(
            ClFunction::CreateImage2D, CL_OUT_OF_RESOURCES, Caller::Plugin);

        // Each attempt gives up at its first image, so two attempts fire the fault twice, as
        // checked below.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(plugin.invertImage(cl.queue(), program.get(), source.data(),
                          target.data(), width, height, 0, 0),
                CL_OUT_OF_RESOURCES);
        }
        cl_int status = CL_SUCCESS;
        const MemHandle hostImage{clCreateImage2D(
            cl.context(), CL_MEM_READ_WRITE, &format, width, height, 0, nullptr, &status)};
        EXPECT_EQ(status, CL_SUCCESS);
        EXPECT_NE(hostImage, nullptr);
        EXPECT_EQ(fault.timesFired(), 2u);
    }

    EXPECT_EQ(plugin.invertImage(cl.queue(), program.get(), source.data(), target.data(), width,
                  height, 0, 0),
        CL_SUCCESS);
    // Inverting a byte of 10 gives 255 - 10 = 245. The offset is (0, 0), so the whole target
    // changes.
    EXPECT_EQ(target, std::vector<unsigned char>(source.size(), 245));
    std::vector<Disposition> dispositions;
    for (const Call& call : callsOf(ClFunction::CreateImage2D)) {
        dispositions.push_back(call.disposition);
    }
    // In call order: one failed creation for each of the two attempts, then the host's image, then
    // the two images of the plug-in's successful run.
    const std::vector<Disposition> expected{Disposition::FailedByFault,
        Disposition::FailedByFault, Disposition::Forwarded, Disposition::Forwarded,
        Disposition::Forwarded};
    EXPECT_EQ(dispositions, expected);
}

// The fault waits for the second flush but sees only one before its scope ends. The next flush
// would have been its turn, so its success shows that the fault was withdrawn.
TEST_F(FaultTest, FaultWithdrawnBeforeItsTurnNeverFires)
{
    {
        const auto fault = InjectedFault::onNthCall(ClFunction::Flush, 2, CL_OUT_OF_RESOURCES);
        ASSERT_EQ(clFlush(cl.queue()), CL_SUCCESS);
        EXPECT_EQ(fault.timesFired(), 0u);
    }
    EXPECT_EQ(clFlush(cl.queue()), CL_SUCCESS);
    EXPECT_EQ(clFlush(cl.queue()), CL_SUCCESS);
}

// A call number of zero could match no call, so it is rejected with an exception instead of giving
// a fault that never fires.
TEST(InjectedFaultTest, CallsAreCountedFromOne)
{
    EXPECT_THROW(
        (void)InjectedFault::onNthCall(ClFunction::Flush, 0, CL_OUT_OF_RESOURCES),
        std::invalid_argument);
}

// One object-creating OpenCL function. The name also becomes part of the test's name, so it must
// be unique and made of letters, digits and underscores. The callback returns void* so that
// handles of different types can share one test, and it must pass the status pointer on unchanged,
// null included.
struct CreatorCase {
    const char* name;
    ClFunction function;
    std::function<void*(const OpenClTestContext&, cl_program, cl_int*)> create;
};

// GoogleTest prints parameters with this operator. Without it a failing case would be shown as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const CreatorCase& creator)
{
    return out << creator.name;
}

class CreatorFaultTest : public RecorderTest, public ::testing::WithParamInterface<CreatorCase> {};

TEST_P(CreatorFaultTest, ReturnsNullStoresTheErrorAndCreatesNothing)
{
    const Recording recording;
    const auto fault = InjectedFault::onEveryCall(GetParam().function, CL_OUT_OF_HOST_MEMORY);
    const auto create = [&](cl_int* status) {
        return GetParam().create(cl, program.get(), status);
    };

    cl_int status = CL_SUCCESS;
    EXPECT_EQ(create(&status), nullptr);
    EXPECT_EQ(status, CL_OUT_OF_HOST_MEMORY);
    // OpenCL lets callers pass a null status pointer, so the injected error must not be written
    // through it.
    EXPECT_EQ(create(nullptr), nullptr);

    EXPECT_EQ(fault.timesFired(), 2u);
    // Only the function under test is counted, so the parent buffer that the clCreateSubBuffer
    // case makes with clCreateBuffer does not add to the two calls.
    const std::vector<Call> calls = callsOf(GetParam().function);
    ASSERT_EQ(calls.size(), 2u);
    for (const Call& call : calls) {
        EXPECT_EQ(call.status, CL_OUT_OF_HOST_MEMORY);
        EXPECT_EQ(call.disposition, Disposition::FailedByFault);
        EXPECT_EQ(call.object, nullptr);
    }
    EXPECT_TRUE(recording.objectsLeftAlive().empty());
}

INSTANTIATE_TEST_SUITE_P(Creators, CreatorFaultTest, ::testing::Values(
    CreatorCase{"clCreateKernel", ClFunction::CreateKernel,
        [](const OpenClTestContext&, cl_program program, cl_int* status) -> void* {
            return clCreateKernel(program, "scale", status);
        }},
    CreatorCase{"clCreateProgramWithSource", ClFunction::CreateProgramWithSource,
        [](const OpenClTestContext& cl, cl_program, cl_int* status) -> void* {
            const char* source = testKernelSource;
            return clCreateProgramWithSource(cl.context(), 1, &source, nullptr, status);
        }},
    CreatorCase{"clCreateBuffer", ClFunction::CreateBuffer,
        [](const OpenClTestContext& cl, cl_program, cl_int* status) -> void* {
            return clCreateBuffer(cl.context(), CL_MEM_READ_WRITE, 64, nullptr, status);
        }},
    CreatorCase{"clCreateSubBuffer", ClFunction::CreateSubBuffer,
        [](const OpenClTestContext& cl, cl_program, cl_int* status) -> void* {
            // The handle releases the parent when the callback returns, which keeps it out of the
            // objects left alive. The 64 floats take 256 bytes, so the 16-byte region fits, and
            // its origin of zero meets any alignment.
            const MemHandle parent = cl.emptyBuffer(64);
            const cl_buffer_region region{0, 16};
            return clCreateSubBuffer(parent.get(), CL_MEM_READ_WRITE,
                CL_BUFFER_CREATE_TYPE_REGION, &region, status);
        }},
    CreatorCase{"clCreateImage", ClFunction::CreateImage,
        [](const OpenClTestContext& cl, cl_program, cl_int* status) -> void* {
            const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
            // Zeroing the description matters: without a host pointer the pitches have to be zero,
            // and so do the mip level and sample counts.
            cl_image_desc description{};
            description.image_type = CL_MEM_OBJECT_IMAGE2D;
            description.image_width = 4;
            description.image_height = 4;
            return clCreateImage(
                cl.context(), CL_MEM_READ_WRITE, &format, &description, nullptr, status);
        }},
    CreatorCase{"clCreateImage2D", ClFunction::CreateImage2D,
        [](const OpenClTestContext& cl, cl_program, cl_int* status) -> void* {
            const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
            return clCreateImage2D(
                cl.context(), CL_MEM_READ_WRITE, &format, 4, 4, 0, nullptr, status);
        }}),
    [](const ::testing::TestParamInfo<CreatorCase>& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace vekt::testing
