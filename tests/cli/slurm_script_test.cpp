// The Slurm array-job script, as installed with the program: each array task renders its own
// chunk of the job's frames, passes every argument on as it is, and ends with the render's
// exit status. (tests/farm/cluster_test.sh runs it on a real cluster.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

class SlurmScript : public ::testing::Test {
protected:
    // GoogleTest calls this once before each suite's tests, derived suites included, so every
    // suite makes its own install and TearDownTestSuite drops it.
    static void SetUpTestSuite()
    {
        prefix = new ScratchFolder;
        const ProgramRun install =
            runProgram({VEKT_CMAKE, "--install", VEKT_BUILD_DIR, "--component", "program",
                        "--prefix", prefix->path().string()});
        ASSERT_EQ(install.status, 0) << install.out << install.err;
    }
    static void TearDownTestSuite()
    {
        delete prefix;
        prefix = nullptr;
    }

    void SetUp() override
    {
        if (std::string(VEKT_PROGRAM_INSTALL_DIR).size() > 0) {
            GTEST_SKIP()
                << "VEKT_PROGRAM_INSTALL_DIR is set, so the program would not go under the prefix";
        }
        VEKT_REQUIRE_PLUGIN("vekt.TestPattern");
    }

    // The script as an array task with this id ("" for none), vekt-render found on the PATH;
    // `environment` adds what Slurm tells of the array and the task.
    ProgramRun task(const std::string& id, std::vector<std::string> arguments,
                    const std::vector<std::string>& environment = {})
    {
        const std::filesystem::path script = *prefix / "share/vekt/slurm/vekt-render-array.sh";
        arguments.insert(arguments.begin(), script.string());
        const char* path = std::getenv("PATH");
        // Each Slurm variable starts blank, so that a value from the shell running the tests,
        // itself perhaps a Slurm job, cannot reach the script. The prefix's bin comes first on the
        // PATH so that the freshly installed vekt-render is found ahead of any other.
        std::vector<std::string> settings = {
            "SLURM_ARRAY_TASK_ID=" + id,  "VEKT_RENDER=",          "SLURM_ARRAY_TASK_MIN=",
            "SLURM_ARRAY_TASK_MAX=",      "SLURM_ARRAY_TASK_STEP=", "SLURM_ARRAY_TASK_COUNT=",
            "SLURM_CPUS_PER_TASK=",       "SLURM_RESTART_COUNT=",
            "PATH=" + (*prefix / "bin").string() + ":" + (path ? path : "")};
        // These can repeat names blanked above, such as SLURM_CPUS_PER_TASK, so the order matters:
        // the later setting has to win.
        settings.insert(settings.end(), environment.begin(), environment.end());
        return runProgram(arguments, {.environment = settings});
    }

    // A generator's frames, so that no input is needed.
    std::vector<std::string> bars(const std::string& output)
    {
        // Begins with the plug-in's name, not with `render`: the script's own options go before
        // this list, and the script supplies the subcommand.
        return {"TestPattern",          "--size", "8x8", "-o", folder.file(output), "--plugin-path",
                bundleFolder().string()};
    }

    static ScratchFolder* prefix;
    ScratchFolder folder;
};

ScratchFolder* SlurmScript::prefix = nullptr;

struct ChunkCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::string task;
    std::vector<std::string> job;  // the script's own options
    std::vector<std::string> frames;
    std::vector<std::string> environment = {};  // Slurm's description of the array
};

// As Slurm describes `--array=LOWEST-HIGHEST:STEP` to each of its tasks.
std::vector<std::string> array(int lowest, int highest, int step = 1)
{
    // The count takes in both ends: array(1, 17, 8) gives (17 - 1) / 8 + 1 = 3 tasks, 1, 9 and 17.
    // Where the step does not land on the highest id the division rounds down: array(0, 16, 5)
    // gives 4 tasks, 0, 5, 10 and 15.
    return {"SLURM_ARRAY_TASK_MIN=" + std::to_string(lowest), "SLURM_ARRAY_TASK_MAX=" + std::to_string(highest),
            "SLURM_ARRAY_TASK_STEP=" + std::to_string(step),
            "SLURM_ARRAY_TASK_COUNT=" + std::to_string((highest - lowest) / step + 1)};
}

class SlurmChunks : public SlurmScript, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(SlurmChunks, EachTaskRendersItsOwnFrames)
{
    std::vector<std::string> arguments = GetParam().job;
    const std::vector<std::string> render = bars("out.####.png");
    arguments.insert(arguments.end(), render.begin(), render.end());
    const ProgramRun run = task(GetParam().task, arguments, GetParam().environment);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected;
    for (const std::string& frame : GetParam().frames) expected.push_back("out." + frame + ".png");
    // The job's run, recorded beside its frames.
    if (!expected.empty()) expected.insert(expected.begin(), "out.####.png.vekt-manifest");
    // Compares the whole folder, so a frame from a neighbouring chunk fails the test as surely as
    // a missing one. The order counts as well: the manifest goes first because # sorts before the
    // digits.
    EXPECT_EQ(folder.contents(), expected) << run.err;
}

// With --chunk, task ids count chunks from 0: for 1-10 by 4, task 1 starts at 1 + 1 * 4 = 5 and
// task 2 starts at 9 and is cut off at 10. Without it, the id is itself a frame number and the
// array's step is the chunk's length: task 17 by 8 would reach 24 and stops at 20, and task 0 by 5
// covers 0-4, of which the job has 1-4. Padded numbers are decimal, though shell arithmetic takes
// 08 for octal: -3-08 by 03 starts task 1 at 0.
INSTANTIATE_TEST_SUITE_P(
    Tasks, SlurmChunks,
    ::testing::Values(
        ChunkCase{
            "first", "0", {"--frames", "1-10", "--chunk", "4"}, {"0001", "0002", "0003", "0004"}},
        ChunkCase{"middle", "1", {"--frames=1-10", "--chunk=4"}, {"0005", "0006", "0007", "0008"}},
        ChunkCase{"last_is_short", "2", {"--frames", "1-10", "--chunk", "4"}, {"0009", "0010"}},
        ChunkCase{"whole_array", "2", {"--frames", "1-10", "--chunk", "4"}, {"0009", "0010"}, array(0, 2)},
        ChunkCase{"spare_task", "3", {"--frames", "1-10", "--chunk", "4", "--spare-tasks"}, {}, array(0, 3)},
        ChunkCase{"resubmitted_chunk",
                  "1",
                  {"--frames", "1-10", "--chunk", "4", "--resubmit"},
                  {"0005", "0006", "0007", "0008"},
                  array(1, 1)},
        ChunkCase{"stepped_first",
                  "1",
                  {"--frames", "1-20"},
                  {"0001", "0002", "0003", "0004", "0005", "0006", "0007", "0008"},
                  array(1, 17, 8)},
        ChunkCase{"stepped_last_is_short", "17", {"--frames", "1-20"}, {"0017", "0018", "0019", "0020"}, array(1, 17, 8)},
        ChunkCase{"stepped_from_zero", "0", {"--frames", "1-20"}, {"0001", "0002", "0003", "0004"}, array(0, 16, 5)},
        ChunkCase{"one_frame_a_task", "5", {"--frames", "1-10"}, {"0005"}, array(1, 10)},
        ChunkCase{"stepped_task_resubmitted",
                  "9",
                  {"--frames", "1-20", "--step", "8", "--resubmit"},
                  {"0009", "0010", "0011", "0012", "0013", "0014", "0015", "0016"},
                  array(9, 9)},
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
    arguments.insert(arguments.end(), {"--set", "Type=SMPTE Bars (NTSC)"});
    // Chunks of one frame put task 1 on frame 2, so one image and the manifest are expected under
    // the odd name.
    const ProgramRun run = task("1", arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder.contents(),
              (std::vector<std::string>{"it's \"$(touch ran)\" `touch ran`; $HOME *.####.png.vekt-manifest",
                                        "it's \"$(touch ran)\" `touch ran`; $HOME *.0002.png"}));
    EXPECT_FALSE(std::filesystem::exists("ran"));
}

// The input sequence does not exist, so the render itself fails, with 1. The script's own usage
// errors end with 2, which lets the status tell the two apart.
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
    const ProgramRun failed = task("1", arguments);
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_NE(failed.err.find("vekt-render: "), std::string::npos) << failed.err;
    EXPECT_TRUE(folder.contents().empty());
}

// What the task hands vekt-render, seen by a stand-in that writes its arguments down.
struct PassedCase {
    const char* name;
    std::vector<std::string> environment;
    std::vector<std::string> render;  // after the plug-in
    std::vector<std::string> passed;  // after the plug-in
};

class SlurmPasses : public SlurmScript, public ::testing::WithParamInterface<PassedCase> {};

TEST_P(SlurmPasses, TheTasksCpusAndOnARequeueSkipExisting)
{
    const std::filesystem::path standIn = folder / "vekt-render";
    std::ofstream(standIn) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.arguments\"\n";
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    std::vector<std::string> environment = GetParam().environment;
    environment.push_back("VEKT_RENDER=" + standIn.string());
    // Task 1 of 1-16 by 8 starts at 1 + 8 = 9, hence the 9-16 in each case's expected list.
    std::vector<std::string> arguments = {"--frames", "1-16", "--chunk", "8", "Invert"};
    arguments.insert(arguments.end(), GetParam().render.begin(), GetParam().render.end());
    const ProgramRun run = task("1", arguments, environment);
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream written(folder / "vekt-render.arguments");
    std::vector<std::string> passed;
    for (std::string line; std::getline(written, line);) passed.push_back(line);
    std::vector<std::string> expected = {"render", "Invert"};
    expected.insert(expected.end(), GetParam().passed.begin(), GetParam().passed.end());
    EXPECT_EQ(passed, expected) << run.err;
}

// The script appends its additions after the caller's arguments, in the order frames, manifest,
// threads, skip-existing. A --threads or --manifest already given is not repeated; 1000 CPUs are
// cut to 256 workers; and a restart count of 0 is a first run, so only the count of 2 brings in
// --skip-existing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlurmPasses,
    ::testing::Values(PassedCase{"nothing_more", {}, {"-q"}, {"-q", "--frames", "9-16", "--manifest"}},
                      PassedCase{"the_cpus", {"SLURM_CPUS_PER_TASK=3"}, {}, {"--frames", "9-16", "--manifest", "--threads", "3"}},
                      PassedCase{"threads_given", {"SLURM_CPUS_PER_TASK=3"}, {"--threads", "2"},
                                 {"--threads", "2", "--frames", "9-16", "--manifest"}},
                      PassedCase{"cpus_beyond_the_most_workers", {"SLURM_CPUS_PER_TASK=1000"}, {},
                                 {"--frames", "9-16", "--manifest", "--threads", "256"}},
                      PassedCase{"first_run", {"SLURM_RESTART_COUNT=0"}, {}, {"--frames", "9-16", "--manifest"}},
                      PassedCase{"manifest_given", {}, {"--manifest"}, {"--manifest", "--frames", "9-16"}},
                      PassedCase{"requeued", {"SLURM_RESTART_COUNT=2", "SLURM_CPUS_PER_TASK=2"}, {},
                                 {"--frames", "9-16", "--manifest", "--threads", "2", "--skip-existing"}}),
    [](const auto& test) { return std::string(test.param.name); });

struct MisuseCase {
    const char* name;
    std::string task;
    std::vector<std::string> arguments;
    std::string says;
    std::vector<std::string> environment = {};
};

class SlurmMisuse : public SlurmScript, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(SlurmMisuse, IsAUsageErrorThatRendersNothing)
{
    std::vector<std::string> arguments = GetParam().arguments;
    // The trailing marker is removed before the run, leaving the script with its own options and
    // nothing to render. Any other list gets a valid render, so the case's own mistake is the one
    // reported. The empty check has to come first, because back() on an empty vector is undefined.
    if (arguments.empty() || arguments.back() != "-") {
        const std::vector<std::string> render = bars("out.####.png");
        arguments.insert(arguments.end(), render.begin(), render.end());
    } else {
        arguments.pop_back();
    }
    const ProgramRun run = task(GetParam().task, arguments, GetParam().environment);
    EXPECT_EQ(run.status, 2) << run.err;
    // The coverage messages follow from the chunk sums. Frames 1-48 by 8 make 48 / 8 = 6 chunks,
    // tasks 0-5, so array(0, 4) leaves out 5 and array(4, 5) leaves out 0-3. In a stepped array
    // each task covers 8 frames from its id: array(1, 33, 8) ends at 33 + 7 = 40, which leaves
    // 41-48.
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_TRUE(folder.contents().empty());
    // Several cases carry a $(touch ran) in a number; the file would exist had the shell evaluated
    // it, as arithmetic on a[$(touch ran)] does.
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
                   "no vekt-render arguments"},
        MisuseCase{"beyond_the_job", "3", {"--frames", "1-10", "--chunk", "4"}, "task 3 has no frames"},
        MisuseCase{"array_short_of_the_chunks",
                   "0",
                   {"--frames", "1-48", "--chunk", "8"},
                   "6 chunks of 8, tasks 0-5, but the array leaves out task(s) 5",
                   array(0, 4)},
        MisuseCase{"array_starting_late", "4", {"--frames", "1-48", "--chunk", "8"}, "leaves out task(s) 0-3",
                   array(4, 5)},
        MisuseCase{"array_with_gaps", "0", {"--frames", "1-48", "--chunk", "8"}, "the array has 3 tasks",
                   {"SLURM_ARRAY_TASK_MIN=0", "SLURM_ARRAY_TASK_MAX=5", "SLURM_ARRAY_TASK_COUNT=3"}},
        MisuseCase{"stepped_array_with_a_chunk",
                   "1",
                   {"--frames", "1-48", "--chunk", "8"},
                   "submit with --array=0-5 --frames 1-48 --chunk 8, or with --array=1-48:8",
                   array(1, 41, 8)},
        MisuseCase{"stepped_array_short_of_the_frames", "1", {"--frames", "1-48"}, "frame(s) 41-48 of the job's 1-48",
                   array(1, 33, 8)},
        MisuseCase{"stepped_array_starting_late", "9", {"--frames", "1-48"}, "frame(s) 1-8 of the job's",
                   array(9, 41, 8)},
        MisuseCase{"stepped_task_beyond_the_job", "49", {"--frames", "1-48"}, "task 49 has no frames",
                   array(1, 49, 8)},
        MisuseCase{"step_and_chunk", "1", {"--frames", "1-48", "--chunk", "8", "--step", "8"}, "not both"},
        MisuseCase{"step_not_the_arrays", "1", {"--frames", "1-48", "--step", "4"}, "the array's step is 8",
                   array(1, 41, 8)},
        MisuseCase{"step_arithmetic", "1", {"--frames", "1-48", "--step", "a[$(touch ran)]"}, "--step"},
        MisuseCase{"cpus_not_a_number",
                   "0",
                   {"--frames", "1-8", "--chunk", "8"},
                   "SLURM_CPUS_PER_TASK",
                   {"SLURM_CPUS_PER_TASK=4$(touch ran)"}}),
    [](const auto& test) { return std::string(test.param.name); });

// The node health check, with stand-ins for vekt-render and scontrol that write down how they
// were called. (tests/farm/cluster_test.sh drains a real node with it.)
struct HealthCase {
    const char* name;
    int status;        // vekt-render devices --check's
    std::string said;  // its standard error
    // What the check script must exit with; it equals the render's status in each case.
    int checkStatus;
    std::vector<std::string> scontrol;  // its arguments; empty when it is not run
};

class NodeHealthCheck : public SlurmScript, public ::testing::WithParamInterface<HealthCase> {};

TEST_P(NodeHealthCheck, DrainsANodeThatCannotRenderWithTheReason)
{
    // Writes an executable shell script into the scratch folder and returns its path. The
    // temporary stream closes before the permissions change, so the script is complete when it
    // runs.
    const auto standIn = [&](const std::string& name, const std::string& body) {
        const std::filesystem::path path = folder / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    };
    std::ofstream(folder / "said", std::ios::binary) << GetParam().said;
    // Exit 99 matches no case's checkStatus, so calling vekt-render with anything but devices
    // --check fails the test.
    const auto render = standIn("vekt-render", "[ \"$*\" = 'devices --check' ] || exit 99\ncat \"" +
                                                   folder.file("said") + "\" >&2\nexit " +
                                                   std::to_string(GetParam().status) + "\n");
    standIn("scontrol", "printf '%s\\n' \"$@\" > \"" + folder.file("scontrol.arguments") + "\"\n");
    const char* path = std::getenv("PATH");
    const ProgramRun run =
        runProgram({(*prefix / "share/vekt/slurm/vekt-node-check.sh").string()},
                   {.environment = {"VEKT_RENDER=" + render.string(), "SLURMD_NODENAME=node7",
                                    "PATH=" + folder.path().string() + ":" + (path ? path : "")}});
    EXPECT_EQ(run.status, GetParam().checkStatus) << run.err;
    std::vector<std::string> called;
    // No file means that scontrol was not run; the list then stays empty, which is what the cases
    // that drain nothing expect.
    std::ifstream arguments(folder / "scontrol.arguments");
    for (std::string line; std::getline(arguments, line);) called.push_back(line);
    EXPECT_EQ(called, GetParam().scontrol);
}

// Of the statuses here only 3 drains the node. In the control byte case the escape byte turns into
// a space, giving two spaces before [2J, the inner newline turns into a space as well, and the
// last newline is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeHealthCheck,
    ::testing::Values(
        HealthCase{"can_render", 0, "", 0, {}},
        HealthCase{"cannot_render",
                   3,
                   "vekt-render: this machine cannot render: it has no OpenCL device with image support\n",
                   3,
                   {"update", "NodeName=node7", "State=DRAIN",
                    "Reason=vekt-render: this machine cannot render: it has no OpenCL device with image support"}},
        // The reason is one line of plain text, whatever the program said.
        HealthCase{"a_reason_with_control_bytes",
                   3,
                   "vekt-render: cannot load \x1b[2J/x\nsecond line\n",
                   3,
                   {"update", "NodeName=node7", "State=DRAIN", "Reason=vekt-render: cannot load  [2J/x second line"}},
        // A check that itself fails drains nothing: it is no verdict on the node.
        HealthCase{"the_check_fails", 2, "vekt-render: unknown option\n", 2, {}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vekt::testing
