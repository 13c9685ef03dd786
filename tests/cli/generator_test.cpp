// Generators through the program: only a size, no input, and parameters by value, by choice
// label or index, and by keyframe.
#include <gtest/gtest.h>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// Renders small PNGs with the program, reads them back and judges the pixels. Every test names a
// ScratchFolder for its output and checks the exit status before reading, so a failed render shows
// the program's error text. Colours may differ by 1/255, one 8-bit step; the choice test compares
// whole images with each other.
TEST(Generator, FillsTheSizeAskedForWithTheColourSet)
{
    VEKT_REQUIRE_PLUGIN("vekt.SolidColor");
    ScratchFolder folder;
    const ProgramRun run = vektRender({"render", "SolidColor", "--size", "6x4", "--set",
                                       "Color=1,0.5,0.25,1", "-o", folder.file("solid.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile file = readPixels(folder / "solid.png");
    ASSERT_EQ(file.width, 6);
    ASSERT_EQ(file.height, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const Rgba pixel = file.at(x, y);
            const Rgba want = {1.0f, 0.5f, 0.25f, 1.0f};
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(pixel[c], want[c], 1.0f / 255.0f);
        }
    }
}

TEST(Generator, KeyframedColourChangesOverTheFrames)
{
    VEKT_REQUIRE_PLUGIN("vekt.SolidColor");
    ScratchFolder folder;
    // The four # marks take the frame number padded to four digits, so frames 10 to 12 are read
    // back as solid.0010.png to solid.0012.png.
    const ProgramRun run = vektRender({"render", "SolidColor", "--size", "2x2", "--frames", "10-12", "--set",
                                       "Color@10=0,0,0,1", "--set", "Color@12=1,1,1,1", "-o",
                                       folder.file("solid.####.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    for (int frame = 10; frame <= 12; ++frame) {
        // Linear from black at 10 to white at 12: frame 11 has no key and must give (11 - 10) / 2
        // = 0.5.
        const float grey = static_cast<float>(frame - 10) / 2.0f;
        EXPECT_NEAR(readPixels(folder / ("solid.00" + std::to_string(frame) + ".png")).at(1, 1)[0], grey,
                    1.0f / 255.0f)
            << "frame " << frame;
    }
}

TEST(Generator, TakesAChoiceByLabelInAnyCaseOrByIndex)
{
    VEKT_REQUIRE_PLUGIN("vekt.TestPattern");
    ScratchFolder folder;
    const auto pattern = [&](const std::string& type, const std::string& file) {
        const ProgramRun run =
            vektRender({"render", "TestPattern", "--size", "64x36", "--set", "Type=" + type, "-o", folder.file(file)});
        // EXPECT, not ASSERT: a fatal assertion returns void, which a lambda returning an image
        // cannot do.
        EXPECT_EQ(run.status, 0) << run.err;
        return readPixels(folder / file);
    };
    const PixelFile byLabel = pattern("SMPTE Bars (NTSC)", "label.png");
    EXPECT_EQ(pattern("smpte bars (ntsc)", "lower.png"), byLabel);
    EXPECT_EQ(pattern("5", "index.png"), byLabel);
    // Without a choice that must differ, the two comparisons above would also pass if Type were
    // ignored.
    EXPECT_NE(pattern("Ramp", "ramp.png"), byLabel);
}

}  // namespace
}  // namespace vekt::testing
