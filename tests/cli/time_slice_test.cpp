// Time Slice through the program: its source clip is backed by the whole sequence on disk, so
// each cell shows the frame of its own time, whatever --frames renders.
#include <gtest/gtest.h>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

constexpr int kSide = 16;
// 16 cells in all, so one output frame draws on 16 input frames. The frame numbers expected below
// follow from this.
constexpr int kGrid = 4;  // Time Slice's default columns and rows
constexpr int kCell = kSide / kGrid;

// Frame f is one colour whose red tells the frame.
float redOf(int frame)
{
    // Frames are 12 steps of 8 bits apart, so neighbours cannot be confused within the half step
    // the test allows. Up to frame 21, at 252, the value fits; later frames go above 1 and can't
    // be told apart in an 8-bit file.
    return static_cast<float>(frame * 12) / 255.0f;
}

void writeSequence(const ScratchFolder& folder, int first, int last)
{
    for (int frame = first; frame <= last; ++frame) {
        writeTestImage(folder / ("in." + std::to_string(frame) + ".png"), kSide, kSide,
                       uniform({redOf(frame), 0.5f, 0.5f, 1.0f}));
    }
}

TEST(TimeSlice, EachCellShowsTheFrameOfItsOwnTime)
{
    VEKT_REQUIRE_PLUGIN("vekt.am.qrx.timeslice");
    ScratchFolder folder;
    // Frame 3 needs 3 to 18. The spare frames on both sides let a grid that starts too early or
    // too late find an image and show the wrong red, rather than fail for a missing file.
    writeSequence(folder, 0, 20);
    const int time = 3;
    const ProgramRun run = vektRender({"render", "TimeSlice", "-i", folder.file("in.#.png"), "--frames",
                                       std::to_string(time), "-o", folder.file("slices.png")});
    ASSERT_EQ(run.status, 0) << run.err;

    const PixelFile slices = readPixels(folder / "slices.png");
    ASSERT_EQ(slices.width, kSide);
    for (int row = 0; row < kGrid; ++row) {
        for (int column = 0; column < kGrid; ++column) {
            // Rows of cells count from the bottom; files from the top.
            const int x = column * kCell + 1;
            // One pixel in from the cell's edge. Row 0 gives y = 16 - 1 - 1 = 14, near the bottom
            // of the file, and row 3 gives 2.
            const int y = kSide - 1 - (row * kCell + 1);
            // Time runs along a row and then up to the next: column 2 of row 1 shows 3 + 4 + 2 =
            // 9, a red of 108/255.
            EXPECT_NEAR(slices.at(x, y)[0], redOf(time + row * kGrid + column), 0.5f / 255.0f)
                << "cell at column " << column << ", row " << row;
        }
    }
}

TEST(TimeSlice, AFrameMissingFromTheSequenceIsNamed)
{
    VEKT_REQUIRE_PLUGIN("vekt.am.qrx.timeslice");
    ScratchFolder folder;
    writeSequence(folder, 0, 15);
    // The gap is inside the range that frame 0 needs, with files on both sides of it, so the first
    // and last frames of the sequence alone cannot reveal it.
    std::filesystem::remove(folder / "in.6.png");
    const ProgramRun run =
        vektRender({"render", "TimeSlice", "-i", folder.file("in.#.png"), "--frames", "0", "-o", folder.file("slices.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("frame 6 of"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("in.6.png does not exist"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("TimeSlice needs frames 0 to 15 of it to render frame 0"), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "slices.png"));
}

TEST(TimeSlice, ASequenceShorterThanTheGridIsRefusedWithTheFramesTheGridNeeds)
{
    VEKT_REQUIRE_PLUGIN("vekt.am.qrx.timeslice");
    struct Case {
        std::vector<std::string> settings;
        std::string says;
        std::size_t missing;  // frames of the grid the sequence lacks, each noted
    };
    const Case cases[] = {
        {{}, "TimeSlice needs frames 101 to 116 of it to render frame 101", 6},
        {{"--set", "Frame Spacing=2"}, "TimeSlice needs frames 101, 103, 105, 107, 109, 111, 113, 115, 117, 119, "
                                       "121, 123, 125, 127, 129, 131 of it to render frame 101", 11},
    };
    ScratchFolder folder;
    writeSequence(folder, 101, 110);
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"render", "TimeSlice", "-i", folder.file("in.#.png"), "--frames", "101",
                                              "-o", folder.file("slices.png")};
        arguments.insert(arguments.end(), c.settings.begin(), c.settings.end());
        const ProgramRun run = vektRender(arguments);
        EXPECT_EQ(run.status, 1);
        // A note for each missing frame, then the render's failure, which Time Slice gives when
        // an image of its grid is not there.
        const auto lines = run.errorLines();
        ASSERT_EQ(lines.size(), c.missing + 1) << run.err;
        for (std::size_t i = 0; i < c.missing; ++i) {
            EXPECT_TRUE(lines[i].starts_with("vekt-render: note: frame ")) << lines[i];
            EXPECT_NE(lines[i].find(c.says + " and gets no image there"), std::string::npos) << lines[i];
        }
        EXPECT_NE(lines.back().find("could not render frame 101"), std::string::npos) << lines.back();
        for (const std::string& said : {std::string("frame 111 of"), std::string("in.111.png does not exist"), c.says}) {
            EXPECT_NE(run.err.find(said), std::string::npos) << "\"" << said << "\" not in: " << run.err;
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "slices.png"));
    }
}

}  // namespace
}  // namespace vekt::testing
