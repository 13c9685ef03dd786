// Files written whole or not at all: renamed into place once complete, removed otherwise, and
// removed too when a signal ends the program halfway.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "cli/file_error.h"
#include "cli/partial_file.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

TEST(PartialFile, AppearsUnderItsNameOnlyWhenCommitted)
{
    ScratchFolder folder;
    cli::PartialFile partial(folder / "out.txt");
    std::ofstream(partial.path()) << "whole";
    EXPECT_FALSE(std::filesystem::exists(folder / "out.txt"));
    partial.commit();
    EXPECT_EQ(folder.contents(), std::vector<std::string>{"out.txt"});
}

TEST(PartialFile, LeavesNothingWhenNotCommitted)
{
    ScratchFolder folder;
    std::ofstream(folder / "out.txt") << "before";
    {
        cli::PartialFile partial(folder / "out.txt");
        std::ofstream(partial.path()) << "half";
    }
    EXPECT_EQ(folder.contents(), std::vector<std::string>{"out.txt"});
    std::ifstream kept(folder / "out.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "before");
}

TEST(PartialFile, IsRemovedWhenASignalEndsTheProgram)
{
    ScratchFolder folder;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cli::PartialFile partial(folder / "out.txt");
        std::ofstream(partial.path()) << "half";
        std::raise(SIGTERM);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(folder.contents().empty());
}

TEST(PartialFile, NamesTheTargetWhenItCannotBeMade)
{
    ScratchFolder folder;
    try {
        cli::PartialFile partial(folder / "absent" / "out.txt");
        FAIL() << "made a file in a folder that does not exist";
    } catch (const cli::FileError& error) {
        EXPECT_NE(std::string(error.what()).find((folder / "absent" / "out.txt").string()), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace vekt::testing
