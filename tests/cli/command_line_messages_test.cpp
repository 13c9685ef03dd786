// What the program says when a command line is wrong, a machine cannot render or a render is
// interrupted: one line in the program's own words, with a suggestion where one is near, and
// an exit status a script or a render farm can act on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// Runs vekt-render as a separate process and checks its exit status, what it prints and the files
// it leaves. Wrong command lines form a table: the Messages fixture puts its scratch folder into a
// case's arguments, and one test body checks status, wording and an empty standard output. The
// tests after it cover help, machines without OpenCL, quiet mode and a render stopped by a signal.
// The statuses expected for failures are 1 for a missing input, 2 for bad usage and 3 for a
// machine that cannot render.
struct MessageCase {
    const char* name;
    // "{dir}" stands for the test's folder, which holds in.png and shot.001.png.
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> says;
    std::vector<std::string> neverSays;
};

class Messages : public ::testing::TestWithParam<MessageCase> {
protected:
    void SetUp() override
    {
        writeTestImage(folder / "in.png", 4, 4, uniform({0.5f, 0.5f, 0.5f, 1.0f}));
        writeTestImage(folder / "shot.001.png", 4, 4, uniform({0, 0, 0, 1}));
    }

    std::vector<std::string> arguments() const
    {
        std::vector<std::string> result;
        // Copied, since the parameter is const. The mark is five characters long, and only its
        // first occurrence in an argument is replaced: with the folder /tmp/a, "{dir}/in.png"
        // becomes "/tmp/a/in.png".
        for (std::string argument : GetParam().arguments) {
            if (const auto at = argument.find("{dir}"); at != std::string::npos) {
                argument.replace(at, 5, folder.path().string());
            }
            result.push_back(argument);
        }
        return result;
    }

    ScratchFolder folder;
};

TEST_P(Messages, AreOneLineOfOurOwn)
{
    const ProgramRun run = vektRender(arguments(), {.environment = {"OFX_PLUGIN_PATH="}});
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    const auto lines = run.errorLines();
    // Fatal, unlike the checks around it, because lines.front() below needs a line to exist.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines.front().starts_with("vekt-render: ")) << lines.front();
    for (const std::string& part : GetParam().says) {
        EXPECT_NE(run.err.find(part), std::string::npos) << "\"" << part << "\" not in: " << run.err;
    }
    for (const std::string& part : GetParam().neverSays) {
        EXPECT_EQ(run.err.find(part), std::string::npos) << "\"" << part << "\" in: " << run.err;
    }
    EXPECT_EQ(run.out, "");
}

// These still carry the mark, because they are made before a test has its folder; arguments()
// fills it in.
const std::string in = "{dir}/in.png";
const std::string out = "{dir}/out.png";

// A case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores. In the control byte cases 0x1b, 0x07 and the newline must come out as
// the text \x1b, \x07 and \x0a; a raw newline would also break the message into two lines.
// TheFirstFrameAskedForIsNamed expects 1, as its command is well formed and only the file is
// missing: frame 101 of take.###.png is take.101.png.
INSTANTIATE_TEST_SUITE_P(
    Cases, Messages,
    ::testing::Values(
        MessageCase{"NoCommand", {}, 2, {"give a command: render, list,"}, {"A subcommand is required"}},
        MessageCase{"MistypedCommand", {"rendr", "Invert"}, 2, {"unknown command \"rendr\"; did you mean render?"}, {}},
        MessageCase{"SwappedLettersInACommand", {"lsit"}, 2, {"did you mean list?"}, {}},
        MessageCase{"UnknownCommand", {"frobnicate"}, 2, {"unknown command \"frobnicate\"; the commands are render,"}, {}},
        MessageCase{"MistypedOption", {"render", "Invert", "--frams", "1-3", "-i", in, "-o", out}, 2,
                    {"vekt-render: render: unknown option --frams; did you mean --frames?"}, {"were not expected"}},
        MessageCase{"MistypedOptionWithItsValue", {"render", "Invert", "-i", in, "-o", out, "--thraeds=2"}, 2,
                    {"unknown option --thraeds; did you mean --threads?"}, {}},
        MessageCase{"ParserErrorInOurForm", {"render", "Invert", "-i", in, "-o", out, "--threads", "x"}, 2,
                    {"vekt-render: render: --threads", "vekt-render render --help"}, {"Run with --help"}},
        MessageCase{"SwappedLettersInAnEffect", {"render", "Mirorr", "-i", in, "-o", out}, 2, {"did you mean Mirror?"}, {}},
        MessageCase{"SwappedLettersInAnEffectInLowerCase", {"render", "mirorr", "-i", in, "-o", out}, 2,
                    {"did you mean Mirror?"}, {}},
        MessageCase{"SwappedLettersInAParameter", {"render", "Mirror", "-i", in, "-o", out, "--set", "Angel=30"}, 2,
                    {"unknown parameter \"Angel\"; did you mean Angle?"}, {"the parameters are"}},
        MessageCase{"ControlBytesInAParameterAreEscaped",
                    {"render", "Mirror", "-i", in, "-o", out, "--set", "\x1b]0;owned\x07\nAngle=30"}, 2,
                    {"unknown parameter \"\\x1b]0;owned\\x07\\x0aAngle\""}, {"\x1b", "\x07"}},
        MessageCase{"ControlBytesInAnEffectAreEscaped", {"render", "Inv\x1b[2Jert", "-i", in, "-o", out}, 2,
                    {"\"Inv\\x1b[2Jert\""}, {"\x1b"}},
        MessageCase{"TheFirstFrameAskedForIsNamed",
                    {"render", "Invert", "-i", "{dir}/take.###.png", "-o", "{dir}/o.###.png", "--frames", "101-102"}, 1,
                    {"take.101.png"}, {"take.001.png"}},
        MessageCase{"APreviewOfAFolderThatDoesNotExist", {"preview", "{dir}/nosuchdir/"}, 2, {"nosuchdir/ does not exist"},
                    {"neither"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TopLevelMessages, SuggestAnOption)
{
    const ProgramRun run = runProgram({VEKT_RENDER_PROGRAM, "--versoin"});
    EXPECT_EQ(run.status, 2);
    // The whole line is compared, so a change to the wording or to the hint must be made here too.
    EXPECT_EQ(run.errorLines(), std::vector<std::string>{"vekt-render: unknown option --versoin; did you mean "
                                                         "--version? (vekt-render --help lists the options)"});
}

TEST(RenderHelp, SaysLabelsSetParametersToo)
{
    const ProgramRun run = vektRender({"render", "--help"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("by script name or by label"), std::string::npos) << run.out;
}

// No OpenCL runtime at all: the loader finds no vendor.
const std::string kNoOpenCL = "OCL_ICD_VENDORS=/nonexistent";

TEST(MachineFaults, ExitWithTheirOwnStatusToldInTheHelp)
{
    for (const std::vector<std::string>& command : {std::vector<std::string>{"--help"}, {"render", "--help"}}) {
        const ProgramRun help = vektRender(command);
        EXPECT_NE(help.out.find("3 this machine cannot render"), std::string::npos) << help.out;
    }

    ScratchFolder folder;
    // The environment hides the machine's OpenCL drivers from the loader, so the outcome is the
    // same where a device exists.
    const ProgramRun render = vektRender({"render", "TestPattern", "--size", "8x8", "-o", folder.file("bars.png")},
                                         {.environment = {kNoOpenCL}});
    EXPECT_EQ(render.status, 3) << render.err;
    EXPECT_NE(render.err.find("needs an OpenCL device"), std::string::npos) << render.err;
    // A render refused for want of a device must not leave even an empty bars.png.
    EXPECT_EQ(folder.contents(), std::vector<std::string>{});

    // Bad input and bad usage keep their own statuses on such a machine.
    const ProgramRun missing = vektRender({"render", "Invert", "-i", folder.file("none.png"), "-o", folder.file("o.png")},
                                          {.environment = {kNoOpenCL}});
    // Both the input and the device are missing, and the input decides the status. Below, the
    // command lacks -i and 2 wins in the same way.
    EXPECT_EQ(missing.status, 1) << missing.err;
    const ProgramRun usage = vektRender({"render", "Invert", "-o", folder.file("o.png")}, {.environment = {kNoOpenCL}});
    EXPECT_EQ(usage.status, 2) << usage.err;
}

TEST(MachineFaults, DevicesCheckIsANodeHealthCheck)
{
    const ProgramRun without = runProgram({VEKT_RENDER_PROGRAM, "devices", "--check"}, {.environment = {kNoOpenCL}});
    EXPECT_EQ(without.status, 3) << without.err;
    EXPECT_EQ(without.errorLines(), std::vector<std::string>{
                                        "vekt-render: this machine cannot render: it has no OpenCL device with image support"});

    const ProgramRun unknown = runProgram({VEKT_RENDER_PROGRAM, "devices", "--check", "--device", "NoSuchDevice"});
    EXPECT_EQ(unknown.status, 3) << unknown.err;
    EXPECT_NE(unknown.err.find("NoSuchDevice"), std::string::npos) << unknown.err;

    const ProgramRun with = runProgram({VEKT_RENDER_PROGRAM, "devices", "--check"});
    // Skips only when status and message agree, so a status 3 for another reason still fails the
    // check for 0 below.
    if (with.status == 3 && with.err.find("no OpenCL device") != std::string::npos) {
        GTEST_SKIP() << "this machine has no OpenCL device with image support";
    }
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_TRUE(with.out.starts_with("ready to render: OpenCL device ")) << with.out;
}

TEST(Quiet, PrintsNothingButErrors)
{
    ScratchFolder folder;
    const ProgramRun run = vektRender({"render", "TestPattern", "--size", "8x8", "--frames", "1-3", "-o",
                                       folder.file("bars.####.png"), "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // Three frames give exactly three files, so nothing temporary may stay beside them.
    EXPECT_EQ(folder.contents().size(), 3u);
}

TEST(Interrupted, ARenderSaysSoAndHowManyFramesAreWhole)
{
    ScratchFolder folder;
    const std::string output = folder.file("o.####.png");
    const std::string plugins = bundleFolder().string();
    const std::string log = folder.file("log");
    // Forked by hand because the test needs the process id to signal the render while it runs. The
    // strings are made before the fork, which leaves the child only to open, redirect and exec.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(quiet, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execl(VEKT_RENDER_PROGRAM, VEKT_RENDER_PROGRAM, "render", "TestPattern", "--size", "256x256", "--frames",
              "1-2000", "-o", output.c_str(), "-q", "--threads", "1", "--plugin-path", plugins.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the test program's own exit handlers, and the
        // parent then sees a normal exit, which fails WIFSIGNALED.
        _exit(127);
    }
    // Waits for frame 1, so that the signal comes in the middle of the render. The sleeps add up
    // to about 30 seconds, 6000 times 5 ms; after that the signal is sent all the same.
    for (int tries = 0; tries < 6000 && !std::filesystem::exists(folder / "o.0001.png"); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGTERM);
    int status = 0;
    // The log and the folder are read only after this, since both may change while the child
    // lives.
    waitpid(child, &status, 0);
    // The program must die of the signal itself, after its message, and not exit with a status of
    // its own, so that its parent can tell a termination from a failure.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    std::ifstream file(log);
    std::stringstream said;
    said << file.rdbuf();
    std::smatch match;
    const std::string text = said.str();
    ASSERT_TRUE(std::regex_search(text, match, std::regex("vekt-render: interrupted by SIGTERM: ([0-9]+) of 2000 frames are written whole\n")))
        << text;
    std::size_t whole = 0;
    for (const std::string& name : folder.contents()) {
        if (name != "log") ++whole;
    }
    // Every frame counted is whole; one more may have been put in place as the signal came.
    const std::size_t counted = std::stoul(match[1].str());
    // The two checks allow as many files as were counted, or one more: if the log says 7, the
    // folder may hold 7 or 8 frames. With 6 the message would claim a frame that is not there.
    EXPECT_LE(counted, whole) << text;
    EXPECT_GE(counted + 1, whole) << text;
}

}  // namespace
}  // namespace vekt::testing
