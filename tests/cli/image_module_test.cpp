// The image library is loaded only by commands that read or write images: vekt-render and the
// library holding its code do not link it, `list`, `describe`, `devices` and `--help` never
// load it, a render does, and a render whose module is missing or broken fails with one
// message naming the module and the reason.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// Runs the built program as a child process and judges it from outside: by its ELF headers, the
// loader's record, its exit status, its error lines and the files it leaves. The first two tests
// use the program where the build put it, next to its module. The others work on a scratch install
// that starts without the module, so each case decides where one goes, and what is in it, before
// the program runs. Arguments in the case tables hold placeholders, because the scratch paths
// exist only once a test has made its folder.
const std::filesystem::path program = VEKT_RENDER_PROGRAM;
// Must stay below program, which it reads: objects at namespace scope in one source file are
// initialised in the order they are defined.
const std::filesystem::path builtModule = program.parent_path() / "libvekt-image-files.so";

// A file that cannot be opened gives an empty string rather than an error, so callers look for
// something that must be there.
std::string textOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The libraries an ELF file names as needed, as readelf lists them.
std::string neededBy(const std::filesystem::path& file)
{
    const ProgramRun run = runProgram({"readelf", "--dynamic", file.string()});
    // EXPECT rather than ASSERT, which works only in functions that return void. After a failure
    // the caller still gets whatever was listed.
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string needed;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(NEEDED)") != std::string::npos) needed += line + "\n";
    }
    return needed;
}

TEST(ImageModule, HoldsTheImageLibraryWhichTheProgramDoesNotLink)
{
    const std::string renderer = neededBy(program);
    // Fatal, and before the check for absence: an empty listing would otherwise pass as proof that
    // the image library is not linked. NEEDED entries are direct dependencies only; what comes in
    // through other libraries shows up in the loader's record below.
    ASSERT_NE(renderer.find("libOpenCL"), std::string::npos) << renderer;
    EXPECT_EQ(renderer.find("OpenImageIO"), std::string::npos) << renderer;
    const std::string module = neededBy(builtModule);
    EXPECT_NE(module.find("libOpenImageIO.so"), std::string::npos) << module;
}

// The name becomes the end of the test's name, so it must be unique and made of letters, digits or
// underscores. IN and OUT are replaced only where they are a whole argument.
struct Command {
    const char* name;
    std::vector<std::string> arguments;
    bool readsOrWritesImages;
};

class LoadedLibraries : public ::testing::TestWithParam<Command> {};

// The loader's own record of every file it loaded, in the program and in the children it forks.
TEST_P(LoadedLibraries, IncludeTheImageLibraryOnlyWhereImagesAreReadOrWritten)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, uniform({0.25f, 0.5f, 1.0f, 1.0f}));
    std::vector<std::string> command = {program.string()};
    for (const std::string& argument : GetParam().arguments) {
        command.push_back(argument == "IN" ? folder.file("in.png") : argument == "OUT" ? folder.file("out.png") : argument);
    }
    // The loader does not create folders, and it adds the process id to the file name it is given.
    // A folder of its own lets the test gather the record of every process without knowing the
    // ids.
    std::filesystem::create_directory(folder / "loader");
    const ProgramRun run =
        runProgram(command, {.environment = {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + folder.file("loader/record")}});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string record;
    // The files come in no particular order, which is harmless as the joined text is only searched
    // for names.
    for (const auto& file : std::filesystem::directory_iterator(folder / "loader")) record += textOf(file.path());
    // The record is there: the program's own libraries are in it.
    ASSERT_NE(record.find("libOpenCL.so"), std::string::npos) << record.substr(0, 2000);
    const bool module = record.find("libvekt-image-files.so") != std::string::npos;
    const bool library = record.find("libOpenImageIO") != std::string::npos;
    EXPECT_EQ(module, GetParam().readsOrWritesImages);
    EXPECT_EQ(library, GetParam().readsOrWritesImages);
}

// RenderHelp shows that naming a command that uses images is not enough to load the module, and
// Generator that writing alone is, with no image read.
INSTANTIATE_TEST_SUITE_P(
    Commands, LoadedLibraries,
    ::testing::Values(Command{"List", {"list"}, false}, Command{"Describe", {"describe", "Invert"}, false},
                      Command{"Devices", {"devices"}, false}, Command{"Help", {"--help"}, false},
                      Command{"RenderHelp", {"render", "--help"}, false},
                      Command{"Render", {"render", "Invert", "-i", "IN", "-o", "OUT"}, true},
                      Command{"Generator", {"render", "SolidColor", "--size", "8x8", "-o", "OUT"}, true}),
    [](const auto& command) { return std::string(command.param.name); });

// vekt-render copied into PREFIX/bin beside links to this build's bundles, as an install lays
// them out, with the module wherever a case puts it.
class InstalledCopy {
public:
    InstalledCopy()
    {
        std::filesystem::create_directories(prefix_ / "bin");
        // Starts empty, so that a test can tell from it whether a failed command wrote anything.
        std::filesystem::create_directories(prefix_ / "out");
        // A copy, not a link: a link resolved to its target would lead back to the build folder,
        // where the module does lie beside the program.
        std::filesystem::copy_file(program, prefix_ / "bin" / "vekt-render");
        for (const auto& bundle : std::filesystem::directory_iterator(bundleFolder())) {
            std::filesystem::create_directory_symlink(bundle.path(), prefix_ / bundle.path().filename());
        }
        writeTestImage(prefix_ / "in.png", 4, 4, uniform({0.25f, 0.5f, 1.0f, 1.0f}));
    }

    const std::filesystem::path& prefix() const { return prefix_.path(); }
    std::filesystem::path moduleBeside() const { return prefix_ / "bin" / "libvekt-image-files.so"; }
    // The constructor does not make this folder; a case that uses it has to.
    std::filesystem::path moduleInstalled() const { return prefix_ / "lib" / "vekt" / "libvekt-image-files.so"; }

    ProgramRun run(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), (prefix_ / "bin" / "vekt-render").string());
        return runProgram(arguments, {.environment = {"OFX_PLUGIN_PATH="}});
    }

    ProgramRun render() const
    {
        return run({"render", "Invert", "-i", prefix_.file("in.png"), "-o", prefix_.file("out.png")});
    }

private:
    ScratchFolder prefix_;
};

// Makes missing parent folders first. The stream is a temporary, closed at the end of its
// statement, so the file is complete before a program is started on it.
void putFile(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST(ImageModule, IsFoundInTheLibFolderOfAnInstall)
{
    InstalledCopy copy;
    std::filesystem::create_directories(copy.moduleInstalled().parent_path());
    std::filesystem::copy_file(builtModule, copy.moduleInstalled());
    const ProgramRun run = copy.render();
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile written = readPixels(copy.prefix() / "out.png");
    // Inverting takes 0.25, 0.5, 1.0 to 0.75, 0.5, 0.0. The tolerance is one step of 8 bits, as
    // 0.5 falls between two of them.
    EXPECT_NEAR(written.at(0, 0)[0], 0.75f, 1.0f / 255);
    EXPECT_NEAR(written.at(0, 0)[1], 0.5f, 1.0f / 255);
    EXPECT_NEAR(written.at(0, 0)[2], 0.0f, 1.0f / 255);
}

// The cases give place as a plain function pointer, so their lambdas cannot capture; all they need
// comes from the copy.
struct BrokenModule {
    const char* name;
    // Puts the module (or nothing) into the copy; returns the path the message must name.
    std::filesystem::path (*place)(const InstalledCopy&);
    const char* reason;
};

class WithoutAWorkingModule : public ::testing::TestWithParam<BrokenModule> {};

TEST_P(WithoutAWorkingModule, ARenderFailsWithOneMessageAndTheOtherCommandsWork)
{
    InstalledCopy copy;
    const std::filesystem::path named = GetParam().place(copy);
    const ProgramRun render = copy.render();
    EXPECT_EQ(render.status, 3) << render.err;  // this machine cannot render
    const auto lines = render.errorLines();
    ASSERT_EQ(lines.size(), 1u) << render.err;
    EXPECT_TRUE(lines.front().starts_with("vekt-render: cannot load " + named.string() + ", which reads and writes image files: "))
        << lines.front();
    EXPECT_NE(lines.front().find(GetParam().reason), std::string::npos) << lines.front();
    EXPECT_FALSE(std::filesystem::exists(copy.prefix() / "out.png"));

    // The same copy, with the module still missing or broken, so these commands succeed without
    // it.
    const ProgramRun list = copy.run({"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("com.vekt.corvane:Invert"), std::string::npos) << list.out;
    const ProgramRun describe = copy.run({"describe", "Invert"});
    ASSERT_EQ(describe.status, 0) << describe.err;
    EXPECT_NE(describe.out.find("BlendAmount"), std::string::npos) << describe.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutAWorkingModule,
    ::testing::Values(
        BrokenModule{"Missing", [](const InstalledCopy& copy) { return copy.moduleBeside(); },
                     "cannot open shared object file: No such file or directory (nor is it at "},
        BrokenModule{"NotALibrary",
                     [](const InstalledCopy& copy) {
                         // These 14 bytes are fewer than an ELF header holds, which gives the
                         // loader's "file too short"; a longer text would fail with another
                         // reason.
                         putFile(copy.moduleInstalled(), "not a library\n");
                         return copy.moduleInstalled();
                     },
                     "file too short"},
        BrokenModule{"AnotherLibrary",
                     [](const InstalledCopy& copy) {
                         // A real shared library, so loading it succeeds and the failure comes at
                         // the next step, looking up the module's symbol.
                         std::filesystem::copy_file(bundleFolder() / "vekt.Invert.ofx.bundle" / "Contents" / "Linux-x86-64" / "vekt.Invert.ofx",
                                                    copy.moduleBeside());
                         return copy.moduleBeside();
                     },
                     "undefined symbol: vekt_image_module"}),
    [](const auto& broken) { return std::string(broken.param.name); });

struct NeedingImages {
    const char* name;
    std::vector<std::string> arguments;
};

class MissingModule : public ::testing::TestWithParam<NeedingImages> {};

// Every command that reads or writes images stops before it starts, with the one message.
TEST_P(MissingModule, StopsEveryCommandThatNeedsImagesWithOneMessage)
{
    InstalledCopy copy;
    // A preview that did start would serve until stopped.
    std::vector<std::string> command = {"timeout", "60", (copy.prefix() / "bin" / "vekt-render").string()};
    for (const std::string& argument : GetParam().arguments) {
        // Drops the 7 characters of "PREFIX/", so "PREFIX/out/wipe.png" becomes "out/wipe.png"
        // under the copy. With its slash left on, the rest would be an absolute path, and joining
        // would discard the prefix.
        command.push_back(argument.starts_with("PREFIX/") ? (copy.prefix() / argument.substr(7)).string() : argument);
    }
    // Not through the copy's own run, which puts vekt-render first, where timeout has to be.
    // timeout passes on the status of a command that ends by itself and gives 124 when time runs
    // out, so a preview that kept serving fails the check for 3.
    const ProgramRun run = runProgram(command, {.environment = {"OFX_PLUGIN_PATH="}});
    EXPECT_EQ(run.status, 3) << run.err;  // this machine cannot render
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines.front().starts_with("vekt-render: cannot load " + copy.moduleBeside().string())) << lines.front();
    EXPECT_EQ(ScratchFolder::contentsOf(copy.prefix() / "out"), std::vector<std::string>{});
}

// NodeHealthCheck is the counterpart of the plain devices command above, which runs without
// loading the module.
INSTANTIATE_TEST_SUITE_P(
    Commands, MissingModule,
    ::testing::Values(NeedingImages{"Sequence", {"render", "TestPattern", "--size", "16x16", "--frames", "1-3", "-o", "PREFIX/out/bars.####.png"}},
                      NeedingImages{"Transition", {"render", "LinearWipe", "--from", "PREFIX/in.png", "--to", "PREFIX/in.png", "-o", "PREFIX/out/wipe.png"}},
                      NeedingImages{"Demo", {"demo", "PREFIX/out"}},
                      NeedingImages{"Preview", {"preview", "PREFIX/in.png", "--port", "0"}},
                      NeedingImages{"NodeHealthCheck", {"devices", "--check"}}),
    [](const auto& command) { return std::string(command.param.name); });

}  // namespace
}  // namespace vekt::testing
