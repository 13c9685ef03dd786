// ensureKernel on its own, with a stand-in effect and a host whose program suite the test
// controls: what it returns on each path and what it leaves in the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/framework.h"
#include "openfx/opencl.h"
#include "tests/support/cl_recorder/cl_recorder.h"

namespace vekt {
namespace {

// "__kernel void first ( ) { } __kernel void second ( ) { }"
const char* tokens[] = {nullptr, "__kernel", "void", "first", "(", ")", "{", "}", "second"};
// Each entry is an index into tokens. 1 to 7 spell the first kernel; the second run is the same
// but for 8 in place of 3, which swaps the name. Index 0 is the null entry and is not used.
constexpr std::uint8_t kIndices[] = {1, 2, 3, 4, 5, 6, 7, 1, 2, 8, 4, 5, 6, 7};
// The order matters: kernels[0] in a form belongs to "first" and kernels[1] to "second".
constexpr const char* kKernelNames[] = {"first", "second"};

}  // namespace

// 8 is the number of tokens after the null entry, and also the highest index used. ensureKernel is
// handed neither this nor kEffect, yet the sources it sends are checked against this one.
const KernelSource kernelSource{tokens, 8, kIndices, sizeof kIndices};
const EffectTables kEffect{
    .identifier = "com.example:StandIn",
    .label = "Stand-in",
    .grouping = "Test",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = {},
    .kernelNames = kKernelNames,
};

namespace {

// What the suite functions below obey and record. compileProgram has no parameter that could lead
// it to a test, so it finds this through activeHost.
struct ProgramHost {
    cl_device_id device = nullptr;
    bool offersSuite = true;
    OfxStatus status = kOfxStatOK;
    // compileProgram is not told a context, so this must be set to the one given to ensureKernel
    // before each call; otherwise the program and the record would belong to different contexts.
    cl_context buildContext = nullptr;
    std::vector<std::string> sources;
};

// Set only from SetUp to TearDown; the suite functions dereference it without a check.
ProgramHost* activeHost = nullptr;

OfxStatus compileProgram(const char* source, int optional, void* result)
{
    EXPECT_EQ(optional, 0);
    // Noted before the status is looked at, so that refused builds count too: the retry test
    // expects two sources after one failure and one success.
    activeHost->sources.emplace_back(source);
    if (activeHost->status != kOfxStatOK) return activeHost->status;
    cl_int error = CL_SUCCESS;
    cl_program program =
        clCreateProgramWithSource(activeHost->buildContext, 1, &source, nullptr, &error);
    // As the host does: PoCL fails a sound build now and then while other processes put the
    // same program in its kernel cache (host/program_cache.cpp).
    cl_int built = clBuildProgram(program, 1, &activeHost->device, "", nullptr, nullptr);
    // Only this error earns a second try, and only one; whatever the last attempt returns must be
    // CL_SUCCESS.
    if (built == CL_BUILD_PROGRAM_FAILURE) {
        built = clBuildProgram(program, 1, &activeHost->device, "", nullptr, nullptr);
    }
    EXPECT_EQ(built, CL_SUCCESS);
    *static_cast<cl_program*>(result) = program;
    // The reference to the program passes to the caller, and releaseOpenCLObjects gives it up
    // later.
    return kOfxStatOK;
}

const OfxOpenCLProgramSuiteV1 programSuite{compileProgram};

const void* fetchSuite(OfxPropertySetHandle, const char* name, int version)
{
    const bool program = std::strcmp(name, kOfxOpenCLProgramSuite) == 0 && version == 1;
    // The condition groups as (program && offersSuite), so any other suite name or version gets
    // null even while the suite is on offer.
    return program && activeHost->offersSuite ? &programSuite : nullptr;
}

class EnsureKernel : public ::testing::Test {
protected:
    void SetUp() override
    {
        cl_platform_id platform = nullptr;
        ASSERT_EQ(clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
        ASSERT_EQ(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &host_.device, nullptr),
                  CL_SUCCESS);
        // Two contexts on the same device let a test move the record from one to the other with
        // nothing else changed.
        for (cl_context& context : contexts_) {
            cl_int error = CL_SUCCESS;
            context = clCreateContext(nullptr, 1, &host_.device, nullptr, nullptr, &error);
            ASSERT_EQ(error, CL_SUCCESS);
        }
        activeHost = &host_;
        gHost = &record_;
    }

    void TearDown() override
    {
        // Kernels and programs go before the contexts they were made on.
        releaseOpenCLObjects(instance_);
        for (cl_context context : contexts_) clReleaseContext(context);
        gHost = nullptr;
        activeHost = nullptr;
    }

    OfxStatus ensureOn(cl_context context)
    {
        host_.buildContext = context;
        return ensureKernel(instance_, context);
    }

    ProgramHost host_;
    OfxHost record_{nullptr, fetchSuite};
    cl_context contexts_[2] = {};
    EffectInstance instance_;
};

TEST_F(EnsureKernel, BuildsThenKeepsWhatItBuiltForTheSameContext)
{
    EXPECT_EQ(ensureOn(contexts_[0]), kOfxStatOK);
    EXPECT_EQ(host_.sources,
              std::vector<std::string>{buildKernelSource(kernelSource, PixelForm::Images)});
    EXPECT_EQ(instance_.context, contexts_[0]);
    ASSERT_NE(instance_.forms[0].kernels[0], nullptr);
    ASSERT_NE(instance_.forms[0].kernels[1], nullptr);
    char name[16] = {};
    // Asks the OpenCL runtime for the name, which proves the kernels were stored in the order of
    // kKernelNames.
    clGetKernelInfo(instance_.forms[0].kernels[1], CL_KERNEL_FUNCTION_NAME, sizeof name, name, nullptr);
    EXPECT_STREQ(name, "second");

    const cl_program built = instance_.forms[0].program;
    EXPECT_EQ(ensureOn(contexts_[0]), kOfxStatOK);
    EXPECT_EQ(host_.sources.size(), 1u);
    EXPECT_EQ(instance_.forms[0].program, built);
}

// Each form has a program of its own on the same context, built once and kept beside the others.
TEST_F(EnsureKernel, BuildsEachPixelFormOnceBesideTheOthers)
{
    // Set by hand because ensureOn has no parameter for the form.
    host_.buildContext = contexts_[0];
    for (PixelForm form : kPixelForms) {
        ASSERT_EQ(ensureKernel(instance_, contexts_[0], form), kOfxStatOK) << formName(form);
    }
    // The second pass must find every form already built; the number of sources checked next would
    // double if it did not.
    for (PixelForm form : kPixelForms) {
        ASSERT_EQ(ensureKernel(instance_, contexts_[0], form), kOfxStatOK) << formName(form);
    }
    ASSERT_EQ(host_.sources.size(), kPixelFormCount);
    for (std::size_t i = 0; i < kPixelFormCount; ++i) {
        EXPECT_EQ(host_.sources[i], buildKernelSource(kernelSource, kPixelForms[i]));
        EXPECT_NE(instance_.forms[i].program, nullptr);
        EXPECT_NE(instance_.forms[i].kernels[1], nullptr);
        // Compares each pair once: form 2 against 0 and 1, form 1 against 0. A program shared by
        // two forms would show here.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(instance_.forms[i].program, instance_.forms[j].program);
    }
}

TEST_F(EnsureKernel, AnotherContextReleasesKernelsThenProgramAndBuildsAgain)
{
    ASSERT_EQ(ensureOn(contexts_[0]), kOfxStatOK);
    // Starts after the first build, so the list holds only the calls made by the move to the other
    // context.
    const testing::Recording recording;
    EXPECT_EQ(ensureOn(contexts_[1]), kOfxStatOK);
    std::vector<std::string> calls;
    for (const std::string& name : testing::callNames()) {
        if (name.starts_with("clRelease") || name == "clCreateKernel") calls.push_back(name);
    }
    // One release for each of the two kernels, then the program, and only then the new kernels.
    EXPECT_EQ(calls, (std::vector<std::string>{"clReleaseKernel", "clReleaseKernel",
                                               "clReleaseProgram", "clCreateKernel",
                                               "clCreateKernel"}));
    EXPECT_EQ(instance_.context, contexts_[1]);
    EXPECT_EQ(host_.sources.size(), 2u);
}

// At this level a missing suite is no error, though a render without it fails (see
// WithoutProgramSuite). The context stays null, so a later call looks for the suite again.
TEST_F(EnsureKernel, WithoutTheSuiteSucceedsAndBuildsNothing)
{
    host_.offersSuite = false;
    EXPECT_EQ(ensureOn(contexts_[0]), kOfxStatOK);
    EXPECT_EQ(instance_.forms[0].program, nullptr);
    EXPECT_EQ(instance_.forms[0].kernels[0], nullptr);
    EXPECT_EQ(instance_.context, nullptr);
}

TEST_F(EnsureKernel, ReturnsTheHostsStatusForAFailedBuildAndRetriesNextTime)
{
    // A status other than kOfxStatFailed, so that the test can tell the host's own answer passed
    // through from a general failure.
    host_.status = kOfxStatErrValue;
    const testing::Recording recording;
    EXPECT_EQ(ensureOn(contexts_[0]), kOfxStatErrValue);
    EXPECT_TRUE(testing::callsOf(testing::ClFunction::CreateKernel).empty());
    EXPECT_EQ(instance_.context, nullptr);

    host_.status = kOfxStatOK;
    EXPECT_EQ(ensureOn(contexts_[0]), kOfxStatOK);
    EXPECT_EQ(host_.sources.size(), 2u);
    EXPECT_EQ(instance_.context, contexts_[0]);
}

TEST_F(EnsureKernel, ARecordWithoutAProgramIsRebuiltWhateverContextItRemembers)
{
    // A matching context is not enough to skip the build: with a null program the record still
    // counts as unbuilt.
    instance_.context = contexts_[0];
    EXPECT_EQ(ensureOn(contexts_[0]), kOfxStatOK);
    EXPECT_EQ(host_.sources.size(), 1u);
    EXPECT_NE(instance_.forms[0].program, nullptr);
}

TEST(ReleaseOpenCLObjects, LeavesAnEmptyRecordEmpty)
{
    EffectInstance record;
    const testing::Recording recording;
    releaseOpenCLObjects(record);
    // Null handles are skipped, not handed to OpenCL, so releasing an empty record makes no calls.
    EXPECT_TRUE(testing::callNames().empty());
}

}  // namespace
}  // namespace vekt
