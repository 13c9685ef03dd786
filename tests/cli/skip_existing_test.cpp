// --skip-existing, as a requeued chunk uses it: frames whose files are whole are kept as they
// are, and any file that is not what the render would write is rendered again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

std::string contentsOf(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class SkipExisting : public ::testing::Test {
protected:
    void SetUp() override { VEKT_REQUIRE_PLUGIN("vekt.TestPattern"); }

    ProgramRun render(const std::string& size, const std::string& frames, const std::string& output,
                      std::vector<std::string> more = {})
    {
        std::vector<std::string> arguments = {"render", "TestPattern", "--size",        size,
                                              "--frames", frames,      "-o",            folder.file(output),
                                              "--set",  "Type=SMPTE Bars (NTSC)"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return vektRender(arguments);
    }

    ScratchFolder folder;
};

TEST_F(SkipExisting, KeepsWholeFramesAndRendersEveryOtherAgain)
{
    ASSERT_EQ(render("64x32", "1-7", "ref.#.png").status, 0);
    ASSERT_EQ(render("64x32", "1-7", "out.#.png").status, 0);
    // Frame 1 stays whole; 2 is cut short; 3 is another size; 4 another depth (16 bits);
    // 5 is missing; 6 is not an image; 7 stays whole.
    const std::string whole = contentsOf(folder / "out.1.png");
    const auto wholeTime = std::filesystem::last_write_time(folder / "out.1.png");
    const std::string full = contentsOf(folder / "out.2.png");
    std::ofstream(folder / "out.2.png", std::ios::binary | std::ios::trunc) << full.substr(0, full.size() / 2);
    ASSERT_EQ(render("32x32", "3", "out.#.png").status, 0);
    ASSERT_EQ(render("64x32", "4", "out.#.png", {"--depth", "short"}).status, 0);
    std::filesystem::remove(folder / "out.5.png");
    std::ofstream(folder / "out.6.png", std::ios::trunc) << "not an image\n";

    const ProgramRun run = render("64x32", "1-7", "out.#.png", {"--skip-existing"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Kept 2 frames already whole (1, 7)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Wrote 5 frames"), std::string::npos) << run.out;
    EXPECT_EQ(std::filesystem::last_write_time(folder / "out.1.png"), wholeTime);
    EXPECT_EQ(contentsOf(folder / "out.1.png"), whole);
    for (int frame = 1; frame <= 7; ++frame) {
        const std::string name = "." + std::to_string(frame) + ".png";
        EXPECT_EQ(contentsOf(folder / ("out" + name)), contentsOf(folder / ("ref" + name))) << "frame " << frame;
    }
}

// A whole image of another format under a frame's name is not the frame.
TEST_F(SkipExisting, AFileOfAnotherFormatIsRenderedAgain)
{
    ASSERT_EQ(render("16x16", "1-2", "out.#.tif").status, 0);
    ASSERT_EQ(render("16x16", "1", "other.#.png").status, 0);
    const std::string tiff = contentsOf(folder / "out.1.tif");
    std::filesystem::copy_file(folder / "other.1.png", folder / "out.1.tif",
                               std::filesystem::copy_options::overwrite_existing);
    const ProgramRun run = render("16x16", "1-2", "out.#.tif", {"--skip-existing"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Kept 1 frame already whole (2)"), std::string::npos) << run.out;
    EXPECT_EQ(contentsOf(folder / "out.1.tif"), tiff);
}

// A pipe or a folder in a frame's place is never read, nor kept: the render refuses the name.
TEST_F(SkipExisting, APipeInAFramesPlaceIsNotWaitedOn)
{
    ASSERT_EQ(mkfifo((folder / "out.2.png").c_str(), 0600), 0);
    const ProgramRun run = runProgram({"timeout", "30", VEKT_RENDER_PROGRAM, "render", "TestPattern", "--size", "8x8",
                                       "--frames", "1-3", "-o", folder.file("out.#.png"), "--skip-existing",
                                       "--plugin-path", bundleFolder().string()});
    EXPECT_NE(run.status, 124) << "the render waited on the pipe";
    EXPECT_NE(run.err.find("out.2.png"), std::string::npos) << run.err;
}

TEST_F(SkipExisting, WithEveryFrameWholeRendersNothing)
{
    ASSERT_EQ(render("16x16", "1-3", "out.#.exr", {"--depth", "half"}).status, 0);
    const ProgramRun run = render("16x16", "1-3", "out.#.exr", {"--depth", "half", "--skip-existing"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Kept 3 frames already whole (1-3)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Every frame asked for was whole already"), std::string::npos) << run.out;
    // At another depth, none is what the render would write.
    const ProgramRun floats = render("16x16", "1-3", "out.#.exr", {"--depth", "float", "--skip-existing"});
    ASSERT_EQ(floats.status, 0) << floats.err;
    EXPECT_EQ(floats.out.find("Kept"), std::string::npos) << floats.out;
    EXPECT_EQ(readPixels(folder / "out.2.exr").format, OIIO::TypeDesc::FLOAT);
}

}  // namespace
}  // namespace vekt::testing
