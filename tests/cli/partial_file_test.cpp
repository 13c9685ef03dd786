// Files written whole or not at all: renamed into place once complete, removed otherwise, and
// removed too when a signal ends the program halfway.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <regex>
#include <span>
#include <thread>

#include "image_files/file_error.h"
#include "image_files/image_files.h"
#include "image_files/partial_file.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// Runs `work` in a child process, which then exits with 0 unless a signal ends it first; the
// child's wait status.
int statusOfChild(const std::function<void()>& work)
{
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) ADD_FAILURE() << "no child to run";
    return status;
}

TEST(PartialFile, AppearsUnderItsNameOnlyWhenCommitted)
{
    ScratchFolder folder;
    image_files::PartialFile partial(folder / "out.txt");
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
        image_files::PartialFile partial(folder / "out.txt");
        std::ofstream(partial.path()) << "half";
    }
    EXPECT_EQ(folder.contents(), std::vector<std::string>{"out.txt"});
    std::ifstream kept(folder / "out.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "before");
}

TEST(PartialFile, IsRemovedWhenASignalEndsTheProgram)
{
    ScratchFolder folder;
    const int status = statusOfChild([&] {
        image_files::PartialFile partial(folder / "out.txt");
        std::ofstream(partial.path()) << "half";
        std::raise(SIGTERM);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(folder.contents().empty());
}

// The image-file module carries a copy of this code, whose handler goes on the signals after
// the program's: each removes its own pending files and hands the signal on to the one before.
TEST(PartialFile, IsRemovedWhenTheImageModuleAlsoWritesFiles)
{
    ScratchFolder folder;
    const int status = statusOfChild([&] {
        image_files::removePartialFilesOnSignals();
        const std::string written = "whole";
        image_files::writeFile(folder / "through_the_module.txt",
                               std::as_bytes(std::span(written)));
        image_files::PartialFile partial(folder / "out.txt");
        std::ofstream(partial.path()) << "half";
        std::raise(SIGTERM);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(folder.contents(), std::vector<std::string>{"through_the_module.txt"});
}

TEST(PartialFile, NamesTheTargetWhenItCannotBeMade)
{
    ScratchFolder folder;
    try {
        image_files::PartialFile partial(folder / "absent" / "out.txt");
        FAIL() << "made a file in a folder that does not exist";
    } catch (const image_files::FileError& error) {
        EXPECT_NE(std::string(error.what()).find((folder / "absent" / "out.txt").string()),
                  std::string::npos)
            << error.what();
    }
}

TEST(PartialFile, WritesEveryByteAndCommitsThemUnderTheTarget)
{
    ScratchFolder folder;
    std::string text(100000, 'x');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    {
        image_files::PartialFile partial(folder / "out.txt");
        partial.write(std::as_bytes(std::span(text.data(), text.size())));
        partial.commit();
    }
    std::ifstream written(folder / "out.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), text);
    EXPECT_EQ(folder.contents(), std::vector<std::string>{"out.txt"});
}

struct NameCase {
    const char* name;
    std::string target;
    // What the name keeps of the target's.
    std::string kept;
};

class PartialFileNames : public ::testing::TestWithParam<NameCase> {};

// Hidden, the target's name, then the process and attempt, as tools that clear out what a
// killed process left match them; never more than a file name may hold.
TEST_P(PartialFileNames, FollowOneFormWithinTheLongestName)
{
    const std::string name =
        image_files::partialFileName("/some/folder/" + GetParam().target, 4242, 17).string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name,
              "." + GetParam().kept + "." + image_files::thisMachine() + ".4242-17.vekt-partial");
    const std::regex form(R"(\.(.*)\.([A-Za-z0-9_-]{1,32})~([0-9a-f]{8})\.([0-9]+)-([0-9]+)\.vekt-partial)");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(name, parts, form)) << name;
    EXPECT_EQ(parts[1].str(), GetParam().kept);
}

const std::string longName = std::string(240, 'n') + ".png";     // 244 bytes
const std::string longestName = std::string(251, 'n') + ".exr";  // 255 bytes
// What a folder entry's 255 bytes leave of the target's name beside the leading dot and the
// tail, ".<machine>.4242-17.vekt-partial".
const std::size_t room = 255 - 1 - (image_files::thisMachine().size() + 22);
// "ééé": the room ends after the first byte of the second "é".
const std::string wideName = std::string(room - 3, 'n') + "\xC3\xA9\xC3\xA9\xC3\xA9.png";

INSTANTIATE_TEST_SUITE_P(
    Cases, PartialFileNames,
    ::testing::Values(NameCase{"short", "out.0001.png", "out.0001.png"},
                      NameCase{"long", longName, longName.substr(0, room)},
                      NameCase{"longest", longestName, longestName.substr(0, room)},
                      // Cut before a two-byte character that would not fit whole.
                      NameCase{"cut_between_characters", wideName, wideName.substr(0, room - 1)}),
    [](const auto& nameCase) { return std::string(nameCase.param.name); });

TEST(PartialFile, EveryPendingFileIsRemovedWhenASignalEndsTheProgram)
{
    ScratchFolder folder;
    const int status = statusOfChild([&] {
        image_files::PartialFile first(folder / "a.txt");
        image_files::PartialFile second(folder / "b.txt");
        image_files::PartialFile third(folder / "c.txt");
        std::raise(SIGINT);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(folder.contents().empty());
}

// As under nohup: the program goes on, and its files are written.
TEST(PartialFile, ASignalIgnoredAtStartStaysIgnored)
{
    ScratchFolder folder;
    const int status = statusOfChild([&] {
        std::signal(SIGHUP, SIG_IGN);
        image_files::PartialFile partial(folder / "out.txt");
        std::raise(SIGHUP);
        partial.write(std::as_bytes(std::span("whole", 5)));
        partial.commit();
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder.contents(), std::vector<std::string>{"out.txt"});
}

TEST(PartialFile, ManyThreadsWriteTheirOwnFilesAtOnce)
{
    ScratchFolder folder;
    constexpr int kThreads = 8;
    constexpr int kFiles = 30;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&folder, t] {
            for (int f = 0; f < kFiles; ++f) {
                const std::string text = std::to_string(t) + "/" + std::to_string(f);
                image_files::PartialFile partial(
                    folder / (text.substr(0, text.find('/')) + "-" + std::to_string(f)));
                partial.write(std::as_bytes(std::span(text.data(), text.size())));
                partial.commit();
            }
        });
    }
    for (auto& writer : writers) writer.join();
    ASSERT_EQ(folder.contents().size(), static_cast<std::size_t>(kThreads * kFiles));
    for (int t = 0; t < kThreads; ++t) {
        for (int f = 0; f < kFiles; ++f) {
            std::ifstream written(folder / (std::to_string(t) + "-" + std::to_string(f)));
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
                      std::to_string(t) + "/" + std::to_string(f));
        }
    }
}

}  // namespace
}  // namespace vekt::testing
