// Signals in the middle of a render of many frames: one ignored when the program started (as
// under nohup) changes nothing, and one that ends it ends it at once and leaves no partial file
// behind. (SIGKILL in the middle of a write: tests/cli/stale_partials_test.cpp.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

constexpr int kFrames = 60;

// Starts a render of kFrames frames into the folder, with `ignored` ignored from the start.
pid_t startRender(const ScratchFolder& folder, int ignored)
{
    const std::string output = folder.file("o.####.png");
    const std::string frames = "1-" + std::to_string(kFrames);
    const std::string plugins = bundleFolder().string();
    const pid_t child = fork();
    if (child != 0) return child;
    if (ignored != 0) std::signal(ignored, SIG_IGN);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    execl(VEKT_RENDER_PROGRAM, VEKT_RENDER_PROGRAM, "render", "TestPattern", "--size", "256x256", "--frames", frames.c_str(),
          "-o", output.c_str(), "--plugin-path", plugins.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// Waits until the first frame is on disk, so that the signal lands halfway.
void awaitFirstFrame(const ScratchFolder& folder, pid_t child)
{
    for (int tries = 0; tries < 6000 && !std::filesystem::exists(folder / "o.0001.png"); ++tries) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the render ended before its first frame";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(std::filesystem::exists(folder / "o.0001.png"));
}

// The child's status once it ends; a child still alive after 30 s is killed and fails the test.
int waitFor(pid_t child)
{
    int status = 0;
    for (int tries = 0; tries < 3000; ++tries) {
        if (waitpid(child, &status, WNOHANG) == child) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the render did not end within 30 s of the signal";
    return status;
}

TEST(Signals, OneIgnoredAtStartStaysIgnored)
{
    ScratchFolder folder;
    const pid_t child = startRender(folder, SIGHUP);
    ASSERT_GT(child, 0);
    awaitFirstFrame(folder, child);
    kill(child, SIGHUP);
    const int status = waitFor(child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder.contents().size(), static_cast<std::size_t>(kFrames));
}

TEST(Signals, OneThatEndsTheRenderLeavesOnlyWholeFrames)
{
    // SIGQUIT too, which LLVM's handlers (put on by the OpenCL compiler) take for a fault.
    for (const int signal : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
        ScratchFolder folder;
        const pid_t child = startRender(folder, 0);
        ASSERT_GT(child, 0);
        awaitFirstFrame(folder, child);
        kill(child, signal);
        const int status = waitFor(child);
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal);
        EXPECT_EQ(WTERMSIG(status), signal);
        const auto written = folder.contents();
        EXPECT_LT(written.size(), static_cast<std::size_t>(kFrames));
        for (const std::string& name : written) {
            EXPECT_EQ(name.find("vekt-partial"), std::string::npos) << name;
            EXPECT_EQ(readPixels(folder / name).width, 256) << name;
        }
    }
}

}  // namespace
}  // namespace vekt::testing
