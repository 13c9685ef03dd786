// The run manifest beside a farm's outputs: the tasks of one job record their frames in it, and
// a second job writing the same names with other settings is refused, naming both, unless it
// replaces the first.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// Drives the vekt-render program through real renders of a generated pattern and reads back the
// text record that --manifest leaves beside the frames. Each test starts in a scratch folder of
// its own; render() runs the program there, and manifest() and contentsOf() read what it left, as
// raw bytes. A file that cannot be opened reads as an empty string, so a missing manifest shows up
// as a failed search for its text.
std::string contentsOf(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class RunManifest : public ::testing::Test {
protected:
    void SetUp() override { VEKT_REQUIRE_PLUGIN("vekt.TestPattern"); }

    ProgramRun render(const std::string& output, const std::string& frames, std::vector<std::string> more = {})
    {
        std::vector<std::string> arguments = {"render",   "TestPattern", "--size", "16x16", "-o",
                                              folder.file(output), "--frames", frames, "--manifest", "-q"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return vektRender(arguments);
    }

    std::string manifest() const { return contentsOf(folder / "out.####.png.vekt-manifest"); }

    ScratchFolder folder;
};

// The two runs spell one sequence differently, so both chunks share a single frames line only if
// the program takes #### and %04d for the same name. Frames 5-8 are left out to keep the ranges
// apart.
TEST_F(RunManifest, RecordsTheRenderAndTheFramesOfEveryChunk)
{
    ASSERT_EQ(render("out.####.png", "1-4", {"--set", "Type=SMPTE Bars (NTSC)"}).status, 0);
    // The same sequence however its name is written.
    ASSERT_EQ(render("out.%04d.png", "9-12", {"--set", "Type=SMPTE Bars (NTSC)"}).status, 0);
    const std::string text = manifest();
    // Each expected line ends in a newline, so a longer value, such as a further frame range, does
    // not match by its beginning.
    for (const std::string line : {"program: vekt-render " VEKT_VERSION "\n", "effect: com.vekt.corvane:TestPattern\n",
                                   "size: 16x16\n", "depth: byte\n", "set: Type=SMPTE Bars (NTSC)\n",
                                   "frames: 1-4, 9-12\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " not in:\n" << text;
    }
}

TEST_F(RunManifest, RefusesAnotherRenderNamingBothUnlessItReplaces)
{
    ASSERT_EQ(render("out.####.png", "1-4", {"--set", "Type=SMPTE Bars (NTSC)"}).status, 0);
    const std::string before = contentsOf(folder / "out.0002.png");
    // Frames 2-3 lie within the recorded 1-4, so a render that went ahead would overwrite
    // out.0002.png, whose bytes were kept above for comparison.
    const ProgramRun other = render("out.####.png", "2-3", {"--set", "Type=Ramp"});
    EXPECT_EQ(other.status, 2) << other.err;
    EXPECT_EQ(other.errorLines(),
              std::vector<std::string>{"vekt-render: another render wrote frames 1-4 of these names (" +
                                       folder.file("out.####.png.vekt-manifest") +
                                       " records it), and the two differ: that one has set Type=SMPTE Bars (NTSC); "
                                       "this one has set Type=Ramp. Give --replace to write over its frames, "
                                       "or write elsewhere"});
    EXPECT_EQ(contentsOf(folder / "out.0002.png"), before);

    // Another depth is another render too.
    EXPECT_EQ(render("out.####.png", "5", {"--set", "Type=SMPTE Bars (NTSC)", "--depth", "short"}).status, 2);

    const ProgramRun replacing = render("out.####.png", "2-3", {"--set", "Type=Ramp", "--replace"});
    ASSERT_EQ(replacing.status, 0) << replacing.err;
    EXPECT_NE(contentsOf(folder / "out.0002.png"), before);
    // The set and frames lines must be adjacent and name only 2-3: the replaced render's 1-4 does
    // not carry over.
    EXPECT_NE(manifest().find("set: Type=Ramp\nframes: 2-3\n"), std::string::npos) << manifest();
}

TEST_F(RunManifest, TasksRecordingAtOnceLoseNoFrames)
{
    std::vector<pid_t> children;
    for (int task = 0; task < 6; ++task) {
        // All six children start before the first wait, so their manifest updates can overlap.
        // Task 0 renders 1-3 and task 5 renders 16-18.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string frames = std::to_string(task * 3 + 1) + "-" + std::to_string(task * 3 + 3);
            const ProgramRun run = render("out.####.png", frames);
            // _exit runs no destructors or exit handlers, so the child neither tears down its copy
            // of the fixture nor carries on with the remaining tests.
            _exit(run.status);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The six ranges join into 1-18 only when every task's record survives; one lost update would
    // leave a gap.
    EXPECT_NE(manifest().find("frames: 1-18\n"), std::string::npos) << manifest();
}

TEST_F(RunManifest, ThatIsNotOursIsNotWrittenOver)
{
    std::ofstream(folder / "out.####.png.vekt-manifest") << "my notes\n";
    const ProgramRun run = render("out.####.png", "1");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("cannot be read as one"), std::string::npos) << run.err;
    EXPECT_EQ(manifest(), "my notes\n");
    ScratchFolder elsewhere;
    std::ofstream(elsewhere / "precious") << "keep\n";
    std::filesystem::remove(folder / "out.####.png.vekt-manifest");
    std::filesystem::create_symlink(elsewhere / "precious", folder / "out.####.png.vekt-manifest");
    // --replace covers another render's manifest, not a link: the run must fail with 1, rather
    // than the 2 of a refused manifest, and leave the link's target as it was.
    const ProgramRun linked = render("out.####.png", "1", {"--replace"});
    EXPECT_EQ(linked.status, 1) << linked.err;
    EXPECT_EQ(contentsOf(elsewhere / "precious"), "keep\n");
    // Removes only the symbolic link, not its target; the name must be free, or create_hard_link
    // would throw.
    std::filesystem::remove(folder / "out.####.png.vekt-manifest");
    std::filesystem::create_hard_link(elsewhere / "precious", folder / "out.####.png.vekt-manifest");
    const ProgramRun hardLinked = render("out.####.png", "1", {"--replace"});
    EXPECT_EQ(hardLinked.status, 1) << hardLinked.err;
    EXPECT_NE(hardLinked.err.find("hard link"), std::string::npos) << hardLinked.err;
    EXPECT_EQ(contentsOf(elsewhere / "precious"), "keep\n");
}

}  // namespace
}  // namespace vekt::testing
