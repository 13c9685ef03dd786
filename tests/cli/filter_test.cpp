// Filters through the program: Invert on single images at each depth, and keyframed over a
// sequence.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// Over the 8 by 4 image this is used for, red runs from 0 at x = 0 to 1 at x = 7 and green from 0
// to 1 over the four rows, so both ends of the range are inverted. Another image size would need
// other divisors to stay within 0 to 1.
Rgba gradient(int x, int y)
{
    return {static_cast<float>(x) / 7.0f, static_cast<float>(y) / 3.0f, 0.25f, 1.0f};
}

// Moves each colour channel from its value towards its inverse by blend: 0.2 at blend 0.5 gives
// 0.2 + 0.5 * (0.8 - 0.2) = 0.5. The loop stops before index 3, so alpha comes through as it was.
Rgba inverted(const Rgba& c, float blend)
{
    Rgba out = c;
    for (int i = 0; i < 3; ++i) out[i] = c[i] + blend * ((1.0f - c[i]) - c[i]);
    return out;
}

// The fatal assertion returns from this helper at the first channel that is off, so a wrong image
// gives one message rather than one per pixel. The calling test goes on after it.
void expectPixels(const PixelFile& file, const std::function<Rgba(int, int)>& expected, float tolerance)
{
    for (int y = 0; y < file.height; ++y) {
        for (int x = 0; x < file.width; ++x) {
            const Rgba got = file.at(x, y);
            const Rgba want = expected(x, y);
            for (int c = 0; c < 4; ++c) {
                ASSERT_NEAR(got[c], want[c], tolerance) << "pixel (" << x << ", " << y << ") channel " << c;
            }
        }
    }
}

// An empty depthOption adds no --depth to the command, and the output is then expected in the
// input's own format.
struct DepthCase {
    const char* name;
    const char* input;
    OIIO::TypeDesc inputFormat;
    std::vector<std::string> depthOption;
    const char* output;
    OIIO::TypeDesc writtenFormat;
};

class FilterDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(FilterDepth, InvertsTheImageAtTheDepthAskedForOrTheInputs)
{
    const DepthCase& c = GetParam();
    ScratchFolder folder;
    writeTestImage(folder / c.input, 8, 4, gradient, c.inputFormat);
    // The expected pixels come from the file read back, not from gradient, because storing rounds:
    // 1/7 becomes 36/255 in a byte file, and that is the value the program inverts.
    const PixelFile source = readPixels(folder / c.input);

    std::vector<std::string> arguments = {"render", "Invert", "-i", folder.file(c.input), "-o", folder.file(c.output)};
    arguments.insert(arguments.end(), c.depthOption.begin(), c.depthOption.end());
    const ProgramRun run = vektRender(arguments);
    ASSERT_EQ(run.status, 0) << run.err;

    const PixelFile written = readPixels(folder / c.output);
    EXPECT_EQ(written.format, c.writtenFormat);
    EXPECT_EQ(written.width, 8);
    EXPECT_EQ(written.height, 4);
    // The coarser of the two formats sets the tolerance. A byte input written as float is still
    // only compared to within a byte step.
    const float tolerance = std::max(stepOf(c.inputFormat), stepOf(c.writtenFormat));
    expectPixels(written, [&](int x, int y) { return inverted(source.at(x, y), 1.0f); }, tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, FilterDepth,
    ::testing::Values(
        DepthCase{"byte_png_stays_byte", "in.png", OIIO::TypeDesc::UINT8, {}, "out.png", OIIO::TypeDesc::UINT8},
        DepthCase{"short_png_stays_short", "in.png", OIIO::TypeDesc::UINT16, {}, "out.png", OIIO::TypeDesc::UINT16},
        DepthCase{"byte_png_to_float_tiff", "in.png", OIIO::TypeDesc::UINT8, {"--depth", "float"}, "out.tif",
                  OIIO::TypeDesc::FLOAT},
        DepthCase{"float_exr_to_half", "in.exr", OIIO::TypeDesc::FLOAT, {"--depth", "half"}, "out.exr",
                  OIIO::TypeDesc::HALF}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Filter, KeepsStraightAlphaAsTheFileHasIt)
{
    ScratchFolder folder;
    // Alpha runs from 0.25 at x = 0 to 0.75 at x = 3, so no pixel is opaque. Inverting colour
    // already multiplied by alpha would show: green 0.8 at alpha 0.25 would be taken as 0.2 and
    // give 0.8 instead of 0.2.
    const auto translucent = [](int x, int y) {
        return Rgba{static_cast<float>(x) / 3.0f, 0.8f, static_cast<float>(y) / 3.0f, 0.25f + static_cast<float>(x) / 6.0f};
    };
    writeTestImage(folder / "in.png", 4, 4, translucent);
    const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file("in.png"), "-o", folder.file("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile source = readPixels(folder / "in.png");
    expectPixels(readPixels(folder / "out.png"), [&](int x, int y) { return inverted(source.at(x, y), 1.0f); },
                 1.0f / 255.0f);
}

TEST(Filter, KeyframesInterpolateBetweenFramesOfASequence)
{
    ScratchFolder folder;
    const Rgba colour = {0.2f, 0.4f, 0.8f, 1.0f};
    for (int frame = 1; frame <= 3; ++frame) {
        // The three literal zeros give four-digit names to match "####" only while the frame
        // number has one digit.
        writeTestImage(folder / ("in.000" + std::to_string(frame) + ".png"), 4, 2, uniform(colour));
    }
    // Frame 2 has no keyframe of its own, so its blend must come from the two around it. Halfway,
    // every colour channel becomes 0.5, while frame 1 is unchanged and frame 3 fully inverted.
    const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file("in.####.png"), "-o",
                                       folder.file("out.####.png"), "--set", "BlendAmount@1=0",
                                       "--set", "BlendAmount@3=1"});
    ASSERT_EQ(run.status, 0) << run.err;

    // All three inputs hold the same uniform colour, so one stored pixel serves as the source for
    // every frame.
    const PixelFile stored = readPixels(folder / "in.0001.png");
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const float blend = static_cast<float>(frame - 1) / 2.0f;
        const PixelFile written = readPixels(folder / ("out.000" + std::to_string(frame) + ".png"));
        expectPixels(written, [&](int, int) { return inverted(stored.at(0, 0), blend); }, 1.0f / 255.0f);
    }
    EXPECT_NE(run.out.find("Wrote 3 frames"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vekt::testing
