// Which module the recorder names as the caller, and when it logs at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/cl_recorder/tests/recorder_test.h"

namespace vekt::testing {
namespace {

using CallerTest = RecorderTest;

// Once recording is on, only the render makes calls, so every logged call must lead back to the
// plugin's file.
TEST_F(CallerTest, CallsFromThePluginNameItsModule)
{
    const std::vector<float> values(32, 1.0f);
    const MemHandle input = cl.bufferHolding(values);
    const MemHandle output = cl.emptyBuffer(values.size());
    const Recording recording;

    ASSERT_EQ(plugin.scaleBuffer(
                  cl.queue(), program.get(), input.get(), output.get(), 32, 8, 2.0f, 0.0f),
        CL_SUCCESS);

    const std::vector<Call> calls = callsFrom(Caller::Any);
    ASSERT_FALSE(calls.empty());
    for (const Call& call : calls) {
        EXPECT_TRUE(call.fromPlugin()) << nameOf(call.function) << " from " << call.module;
        // equivalent compares the files themselves, so a link or a different spelling of the path
        // does not matter.
        EXPECT_TRUE(std::filesystem::equivalent(call.module, FakePluginLibrary::path()))
            << call.module;
    }
    EXPECT_EQ(callsFrom(Caller::Plugin).size(), calls.size());
}

TEST_F(CallerTest, CallsFromTheTestExecutableAreNotFromAPlugin)
{
    const Recording recording;

    // The temporary buffer is released within this statement, so its release is logged before
    // clFinish.
    cl.emptyBuffer(4).reset();
    ASSERT_EQ(clFinish(cl.queue()), CL_SUCCESS);

    const std::vector<std::string> expected{"clCreateBuffer", "clReleaseMemObject", "clFinish"};
    EXPECT_EQ(callNames(), expected);
    // On Linux this link points to the running program, so the test need not know its own name.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe").filename();
    for (const Call& call : callsFrom(Caller::Any)) {
        EXPECT_FALSE(call.fromPlugin()) << call.module;
        EXPECT_EQ(std::filesystem::path{call.module}.filename(), executable);
    }
    EXPECT_TRUE(callsFrom(Caller::Plugin).empty());
}

TEST_F(CallerTest, OnlyCallsBegunWhileRecordingAreLogged)
{
    // startRecording leaves the log as it was, so calls from earlier tests have to be cleared
    // first.
    clearRecording();
    startRecording();
    ASSERT_EQ(clFinish(cl.queue()), CL_SUCCESS);
    stopRecording();
    ASSERT_EQ(clFlush(cl.queue()), CL_SUCCESS);
    // Starting again adds to the log, so the first clFinish is still there.
    startRecording();
    ASSERT_EQ(clFinish(cl.queue()), CL_SUCCESS);

    const std::vector<Call> calls = callsFrom();
    ASSERT_EQ(callNames(), (std::vector<std::string>{"clFinish", "clFinish"}));
    // If the three calls got 7, 8 and 9, the log holds 7 and 9, and 7 + 1 < 9 shows the gap.
    // Without a number for clFlush the two would be neighbours.
    EXPECT_LT(calls[0].sequence + 1, calls[1].sequence) << "the unlogged clFlush came between";

    clearRecording();
    EXPECT_TRUE(callsFrom().empty());
    stopRecording();
}

// The first recording has to be alive when the second is tried, or there would be nothing to
// refuse.
TEST_F(CallerTest, OnlyOneRecordingAtATime)
{
    const Recording recording;
    EXPECT_THROW(Recording{}, std::logic_error);
}

struct ModuleCase {
    const char* path;
    bool plugin;
};

// Lets GoogleTest print a case by its path; otherwise it would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ModuleCase& module)
{
    return out << '"' << module.path << '"';
}

class PluginModuleTest : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(PluginModuleTest, OnlyFileNamesEndingInOfxArePlugins)
{
    EXPECT_EQ(isPluginModule(GetParam().path), GetParam().plugin) << GetParam().path;
}

// The cases show that only the end of the file name counts: a library inside an .ofx.bundle folder
// is no plugin, nor is a name with .ofx in the middle or one that is nothing but .ofx.
INSTANTIATE_TEST_SUITE_P(Paths, PluginModuleTest,
    ::testing::Values(
        ModuleCase{"/p/vekt.blur.ofx.bundle/Contents/Linux-x86-64/vekt.blur.ofx", true},
        ModuleCase{"fake_plugin.ofx", true},
        ModuleCase{"/usr/lib/x86_64-linux-gnu/libOpenCL.so.1", false},
        ModuleCase{"/p/vekt.blur.ofx.bundle/Contents/Linux-x86-64/libhelper.so", false},
        ModuleCase{"/p/notes.ofx.txt", false}, ModuleCase{"/p/.ofx", false},
        ModuleCase{"", false}));

}  // namespace
}  // namespace vekt::testing
