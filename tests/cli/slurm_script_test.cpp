// The Slurm array-job script, as installed with the program: each array task renders its own
// chunk of the job's frames, passes every argument on as it is, and ends with the render's
// exit status. (tests/farm/cluster_test.sh runs it on a real cluster.)
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// Each suite built on this fixture installs the program once into `prefix` and shares it among its
// tests, while `folder` is new for every test, so that its contents show what that test alone
// rendered.
class SlurmScript : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix = new ScratchFolder;
        // Installing just the program component lets the tests run the script and vekt-render from
        // their installed places, not from the source or build tree.
        const ProgramRun install =
            runProgram({VEKT_CMAKE, "--install", VEKT_BUILD_DIR, "--component", "program",
                        "--prefix", prefix->path().string()});
        ASSERT_EQ(install.status, 0) << install.out << install.err;
    }
    static void TearDownTestSuite()
    {
        // The suites derived from this class share this one pointer and run one after another, so
        // each must release its install before the next assigns its own.
        delete prefix;
        prefix = nullptr;
    }

    void SetUp() override
    {
        // This runs after the install in SetUpTestSuite, so a configured directory skips the tests
        // but does not prevent the install.
        if (std::string(VEKT_PROGRAM_INSTALL_DIR).size() > 0) {
            GTEST_SKIP()
                << "VEKT_PROGRAM_INSTALL_DIR is set, so the program would not go under the prefix";
        }
        VEKT_REQUIRE_PLUGIN("vekt.TestPattern");
    }

    // The script as an array task with this id ("" for none), vekt-render found on the PATH.
    ProgramRun task(const std::string& id, std::vector<std::string> arguments)
    {
        const std::filesystem::path script = *prefix / "share/vekt/slurm/vekt-render-array.sh";
        arguments.insert(arguments.begin(), script.string());
        const char* path = std::getenv("PATH");
        // The prefix's bin comes first, so the vekt-render installed there is found before any
        // other on the caller's PATH. VEKT_RENDER is set to empty so that a value from the
        // caller's environment does not carry over.
        return runProgram(arguments, {.environment = {"SLURM_ARRAY_TASK_ID=" + id, "VEKT_RENDER=",
                                                      "PATH=" + (*prefix / "bin").string() + ":" +
                                                          (path ? path : "")}});
    }

    // A generator's frames, so that no input is needed.
    std::vector<std::string> bars(const std::string& output)
    {
        // The script is started through runProgram, not vektRender, so the build tree's plug-ins
        // have to be named here.
        return {"TestPattern",          "--size", "8x8", "-o", folder.file(output), "--plugin-path",
                bundleFolder().string()};
    }

    static ScratchFolder* prefix;
    ScratchFolder folder;
};

ScratchFolder* SlurmScript::prefix = nullptr;

// `task` is the array index, counted from 0, and `frames` are the numbers as padded in the output
// names; an empty list means that the task must succeed without writing anything.
struct ChunkCase {
    const char* name;
    std::string task;
    std::vector<std::string> job;  // the script's own options
    std::vector<std::string> frames;
};

// The fixture already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SlurmChunks : public SlurmScript, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(SlurmChunks, EachTaskRendersItsOwnFrames)
{
    std::vector<std::string> arguments = GetParam().job;
    const std::vector<std::string> render = bars("out.####.png");
    arguments.insert(arguments.end(), render.begin(), render.end());
    const ProgramRun run = task(GetParam().task, arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected;
    for (const std::string& frame : GetParam().frames) expected.push_back("out." + frame + ".png");
    // The whole folder is compared, so a frame belonging to another task fails the test just as a
    // missing one does.
    EXPECT_EQ(folder.contents(), expected) << run.err;
}

// A task starts at the first frame plus its index times the chunk, and stops at the job's last
// frame. For 1-10 in chunks of 4, task 2 starts at 1 + 2 * 4 = 9 and ends at 10, while task 3
// would start at 13 and renders nothing. For -3-08 in chunks of 03, task 1 covers 0 to 2; the
// leading zeros matter because shell arithmetic would take 08 for a malformed octal number.
INSTANTIATE_TEST_SUITE_P(
    Tasks, SlurmChunks,
    ::testing::Values(
        ChunkCase{
            "first", "0", {"--frames", "1-10", "--chunk", "4"}, {"0001", "0002", "0003", "0004"}},
        ChunkCase{"middle", "1", {"--frames=1-10", "--chunk=4"}, {"0005", "0006", "0007", "0008"}},
        ChunkCase{"last_is_short", "2", {"--frames", "1-10", "--chunk", "4"}, {"0009", "0010"}},
        ChunkCase{"beyond_the_job", "3", {"--frames", "1-10", "--chunk", "4"}, {}},
        ChunkCase{"negative_and_zero_padded",
                  "1",
                  {"--frames", "-3-08", "--chunk", "03", "render"},
                  {"0000", "0001", "0002"}},
        ChunkCase{"one_chunk", "0", {"--frames", "7-7", "--chunk", "100", "--"}, {"0007"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SlurmScript, PassesEveryArgumentOnAsItIs)
{
    // Shell syntax in a name stays a name: nothing runs it.
    const std::string name = "it's \"$(touch ran)\" `touch ran`; $HOME *.####.png";
    std::vector<std::string> arguments = {"--frames", "1-2", "--chunk", "1"};
    const std::vector<std::string> render = bars(name);
    arguments.insert(arguments.end(), render.begin(), render.end());
    // This value has spaces and parentheses, so it must arrive as one word for the render to
    // succeed.
    arguments.insert(arguments.end(), {"--set", "Type=SMPTE Bars (NTSC)"});
    const ProgramRun run = task("1", arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // Task 1 with chunks of one frame renders 1 + 1 * 1 = 2, hence 0002; all the rest of the name
    // must come back unaltered.
    EXPECT_EQ(folder.contents(),
              std::vector<std::string>{"it's \"$(touch ran)\" `touch ran`; $HOME *.0002.png"});
    // The path is relative, so this looks in the test's working directory, where a `touch ran`
    // executed by the script would leave its file.
    EXPECT_FALSE(std::filesystem::exists("ran"));
}

TEST_F(SlurmScript, EndsWithTheRendersStatus)
{
    std::vector<std::string> arguments = {"--frames",
                                          "1-4",
                                          "--chunk",
                                          "2",
                                          "Invert",
                                          "-i",
                                          folder.file("absent.#.png"),
                                          "-o",
                                          folder.file("out.#.png"),
                                          "--plugin-path",
                                          bundleFolder().string()};
    // The input frames do not exist, so the render itself fails. Its status 1 differs from the 2
    // of the script's usage errors, and the "vekt-render: " prefix shows whose message it is.
    const ProgramRun failed = task("1", arguments);
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_NE(failed.err.find("vekt-render: "), std::string::npos) << failed.err;
    EXPECT_TRUE(folder.contents().empty());
}

// `arguments` go before the usual render arguments, and `says` is a part of the message that
// standard error must contain.
struct MisuseCase {
    const char* name;
    std::string task;
    std::vector<std::string> arguments;
    std::string says;
};

class SlurmMisuse : public SlurmScript, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(SlurmMisuse, IsAUsageErrorThatRendersNothing)
{
    std::vector<std::string> arguments = GetParam().arguments;
    if (arguments.empty() || arguments.back() != "-") {
        const std::vector<std::string> render = bars("out.####.png");
        arguments.insert(arguments.end(), render.begin(), render.end());
    } else {
        // The marker is for this test only and is removed, so the script receives its own options
        // and nothing after them.
        arguments.pop_back();
    }
    const ProgramRun run = task(GetParam().task, arguments);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_TRUE(folder.contents().empty());
    // Some cases hide a command in the task id, the frames or the chunk. The one in a[$(touch
    // ran)] would run if the shell evaluated the value as arithmetic, so values must be checked
    // before they are used as numbers.
    EXPECT_FALSE(std::filesystem::exists("ran"));
}

// An argument list ending in "-" stands for no render arguments at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlurmMisuse,
    ::testing::Values(
        MisuseCase{
            "not_an_array_task", "", {"--frames", "1-48", "--chunk", "8"}, "sbatch --array=0-5"},
        MisuseCase{"task_id_not_a_number",
                   "1$(touch ran)",
                   {"--frames", "1-48", "--chunk", "8"},
                   "not an array task"},
        MisuseCase{"no_frames", "0", {"--chunk", "8"}, "--frames ''"},
        MisuseCase{"frames_not_a_range",
                   "0",
                   {"--frames", "1-$(touch ran)", "--chunk", "8"},
                   "FIRST-LAST"},
        MisuseCase{
            "frames_backwards", "0", {"--frames", "9-1", "--chunk", "8"}, "before the first"},
        MisuseCase{"chunk_zero", "0", {"--frames", "1-9", "--chunk", "0"}, "--chunk '0'"},
        MisuseCase{
            "chunk_arithmetic", "0", {"--frames", "1-9", "--chunk", "a[$(touch ran)]"}, "--chunk"},
        MisuseCase{"frames_in_the_render",
                   "0",
                   {"--frames", "1-9", "--chunk", "2", "TestPattern", "--frames", "3"},
                   "before the render's arguments"},
        MisuseCase{"no_render",
                   "0",
                   {"--frames", "1-9", "--chunk", "2", "-"},
                   "no vekt-render arguments"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vekt::testing
