// Every way Pixelate's render can fail: each reports a failed render, stops making OpenCL calls
// at the one that failed, releases the intermediate image once it exists, and gives back every
// clip image it fetched, once.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/effects/pixelate_rendering.h"

namespace vekt::testing::pixelate {
namespace {

// The plug-in's OpenCL calls in a first render of a 24 x 16 window that succeeds.
const std::vector<std::string> kCallsOfARender = {
    "clCreateKernel k1726ec2a1", "clCreateKernel k1726ec2a0",
    "clGetImageInfo", "clCreateImage2D 24x16",
    "clSetKernelArg 0 8", "clSetKernelArg 1 8", "clSetKernelArg 2 4", "clSetKernelArg 3 4",
    "clSetKernelArg 4 4", "clEnqueueNDRangeKernel 1 16",
    "clSetKernelArg 0 8", "clSetKernelArg 1 8", "clSetKernelArg 2 4", "clSetKernelArg 3 4",
    "clSetKernelArg 4 4", "clEnqueueNDRangeKernel 1 24",
    "clReleaseMemObject",
};
// Where each step's calls stand in that list.
constexpr std::size_t kFormatQuery = 2;
constexpr std::size_t kIntermediateImage = 3;
constexpr std::size_t kHorizontalArguments = 4;
constexpr std::size_t kHorizontalEnqueue = 9;
constexpr std::size_t kVerticalArguments = 10;
constexpr std::size_t kVerticalEnqueue = 15;

// The calls up to the first, `count` of them.
std::vector<std::string> firstCalls(std::size_t count)
{
    return {kCallsOfARender.begin(), kCallsOfARender.begin() + static_cast<std::ptrdiff_t>(count)};
}

// The calls of a render whose call at `failing` fails: those up to it, then the release of the
// intermediate image once it has been made.
std::vector<std::string> failingAt(std::size_t failing)
{
    std::vector<std::string> calls = firstCalls(failing + 1);
    calls.back() += " failed";
    if (failing > kIntermediateImage) calls.push_back("clReleaseMemObject");
    return calls;
}

std::vector<std::string> withoutKernels(std::vector<std::string> calls)
{
    std::erase_if(calls,
                  [](const std::string& call) { return call.starts_with("clCreateKernel"); });
    return calls;
}

struct OpenCLFault {
    ClFunction function;
    unsigned nth;
};

struct FailureCase {
    std::string name;
    std::optional<OpenCLFault> fault;
    std::string clipThatCannotBeFetched;
    std::string clipWithoutOpenCLImage;
    bool withoutProgramSuite = false;
    bool buildFails = false;
    std::vector<std::string> calls;
    int imagesFetched = 2;
};

void PrintTo(const FailureCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class PixelateFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PixelateFailure, FailsHavingReleasedEverythingOnce)
{
    const FailureCase& tested = GetParam();
    host::HostOptions options;
    if (tested.withoutProgramSuite) options = withholding({"OfxOpenCLProgramSuite"});
    EffectUnderTest effect = tracedEffect(std::move(options));
    if (tested.buildFails) effect.hooks->faults.programBuildFails = [] { return true; };
    if (!tested.clipThatCannotBeFetched.empty()) {
        effect.hooks->faults.imageFetchFails = [&tested](const std::string& clip, OfxTime) {
            return clip == tested.clipThatCannotBeFetched;
        };
    }
    if (!tested.clipWithoutOpenCLImage.empty()) {
        effect.hooks->faults.openCLImageWithheld = [&tested](const std::string& clip) {
            return clip == tested.clipWithoutOpenCLImage;
        };
    }
    const Recording recording;
    std::optional<InjectedFault> fault;
    if (tested.fault) {
        fault.emplace(InjectedFault::onNthCall(tested.fault->function, tested.fault->nth,
                                               CL_OUT_OF_RESOURCES, Caller::Plugin));
    }

    EXPECT_EQ(renderWindow(effect, {3, 4, 27, 20}), kOfxStatFailed);
    EXPECT_EQ(pluginCalls(), tested.calls);
    EXPECT_TRUE(pluginMemObjectsAlive(recording).empty())
        << "the intermediate image outlived the render";
    EXPECT_TRUE(objectProblems().empty());
    const host::HostCounters& counters = effect.hooks->counters;
    EXPECT_EQ(counters.imagesFetched, tested.imagesFetched);
    EXPECT_EQ(counters.imagesReleased, tested.imagesFetched);
    EXPECT_EQ(counters.imagesLeftHeld, 0);
    EXPECT_EQ(counters.unknownImageReleases, 0);
}

std::vector<FailureCase> failureCases()
{
    const auto failingCall = [](std::string name, ClFunction function, unsigned nth,
                                std::size_t position) {
        return FailureCase{.name = std::move(name),
                           .fault = OpenCLFault{function, nth},
                           .calls = failingAt(position)};
    };
    std::vector<FailureCase> cases = {
        failingCall("FormatQuery", ClFunction::GetImageInfo, 1, kFormatQuery),
        failingCall("IntermediateImage", ClFunction::CreateImage2D, 1, kIntermediateImage),
        failingCall("HorizontalEnqueue", ClFunction::EnqueueNDRangeKernel, 1, kHorizontalEnqueue),
        failingCall("VerticalEnqueue", ClFunction::EnqueueNDRangeKernel, 2, kVerticalEnqueue),
    };
    for (unsigned argument = 0; argument < 5; ++argument) {
        const std::string index = std::to_string(argument);
        cases.push_back(failingCall("HorizontalArgument" + index, ClFunction::SetKernelArg,
                                    argument + 1, kHorizontalArguments + argument));
        cases.push_back(failingCall("VerticalArgument" + index, ClFunction::SetKernelArg,
                                    argument + 6, kVerticalArguments + argument));
    }
    // A missing source image leaves nothing to query; a missing output image, nothing to bind
    // the vertical pass's result to, so its second argument is refused before it reaches OpenCL.
    std::vector<std::string> withoutOutput = firstCalls(kVerticalArguments + 1);
    withoutOutput.push_back("clReleaseMemObject");
    cases.push_back({.name = "SourceFetch",
                     .clipThatCannotBeFetched = "Source",
                     .calls = failingAt(kFormatQuery),
                     .imagesFetched = 1});
    cases.push_back({.name = "OutputFetch",
                     .clipThatCannotBeFetched = "Output",
                     .calls = withoutOutput,
                     .imagesFetched = 1});
    cases.push_back({.name = "SourceWithoutOpenCLImage",
                     .clipWithoutOpenCLImage = "Source",
                     .calls = failingAt(kFormatQuery)});
    cases.push_back({.name = "OutputWithoutOpenCLImage",
                     .clipWithoutOpenCLImage = "Output",
                     .calls = withoutOutput});
    // Without a program both kernels are null, so binding the first argument fails.
    const std::vector<std::string> nullKernel = withoutKernels(failingAt(kHorizontalArguments));
    cases.push_back({.name = "NoProgramSuite", .withoutProgramSuite = true, .calls = nullKernel});
    cases.push_back({.name = "ProgramBuild", .buildFails = true, .calls = nullKernel});
    return cases;
}

std::string failureName(const ::testing::TestParamInfo<FailureCase>& tested)
{
    return tested.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryRung, PixelateFailure, ::testing::ValuesIn(failureCases()),
                         failureName);

}  // namespace
}  // namespace vekt::testing::pixelate
