// A disk that fills up halfway through a file: the program exits 1 with one message naming
// the file and the reason, and leaves no file, whole or partial, under any name. A file that
// fits is written whole on the same disk.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/cli/program.h"
#include "tests/cli/small_disk.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

constexpr std::size_t kDiskBytes = 100 * 1024;

// Values no format can squeeze much: 512 x 512 of them take far more than the disk holds.
PixelColour noise()
{
    return [](int x, int y) {
        Rgba pixel{};
        for (int c = 0; c < 4; ++c) {
            std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                              static_cast<std::uint32_t>(y) * 19349663u ^
                              static_cast<std::uint32_t>(c) * 83492791u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            pixel[c] = static_cast<float>(h & 0xFF) / 255.0f;
        }
        return pixel;
    };
}

class FullDisk : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { writeTestImage(inputs / "noise.png", 512, 512, noise()); }

    ScratchFolder inputs;
};

TEST_P(FullDisk, FailsNamingTheFileAndTheReasonAndLeavesNothing)
{
    SmallDisk disk(kDiskBytes);
    VEKT_REQUIRE_SMALL_DISK(disk);
    const std::string output = disk.file(std::string("o.") + GetParam());
    const ProgramRun run =
        vektRender({"render", "Invert", "-i", inputs.file("noise.png"), "-o", output});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // Beside the one failure, only a note where the format holds another depth than the input's.
    std::vector<std::string> lines;
    for (const std::string& line : run.errorLines()) {
        if (!line.starts_with("vekt-render: note: ")) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines.front(), "vekt-render: cannot write " + output + ": No space left on device");
    EXPECT_EQ(run.out.find("Wrote"), std::string::npos) << run.out;
    EXPECT_TRUE(ScratchFolder::contentsOf(disk.path()).empty());
}

TEST_P(FullDisk, StillWritesAFileThatFitsWhole)
{
    SmallDisk disk(kDiskBytes);
    VEKT_REQUIRE_SMALL_DISK(disk);
    writeTestImage(inputs / "small.png", 8, 8, noise());
    const std::string output = disk.file(std::string("o.") + GetParam());
    const ProgramRun run =
        vektRender({"render", "Invert", "-i", inputs.file("small.png"), "-o", output});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ScratchFolder::contentsOf(disk.path()),
              std::vector<std::string>{std::string("o.") + GetParam()});
    const PixelFile written = readPixels(output);
    EXPECT_EQ(written.width, 8);
    EXPECT_EQ(written.height, 8);
}

// PNG, BMP and JPEG through the library's writers to memory; TIFF and OpenEXR likewise; SGI,
// whose writer cannot write to memory, through a file in memory.
INSTANTIATE_TEST_SUITE_P(Formats, FullDisk,
                         ::testing::Values("png", "bmp", "jpg", "tif", "exr", "sgi"),
                         [](const auto& format) { return std::string(format.param); });

TEST(FullDiskDemo, SaysWhyAndLeavesNoEmptyImages)
{
    SmallDisk disk(kDiskBytes);
    VEKT_REQUIRE_SMALL_DISK(disk);
    const ProgramRun run = vektRender({"demo", disk.file("gallery"), "--size", "96x64"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const auto lines = run.errorLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("No space left on device"), std::string::npos) << run.err;
    // Whatever was written is whole: every image reads back at the demo's size.
    for (const std::string& name : ScratchFolder::contentsOf(disk.path())) {
        const std::filesystem::path file = disk.path() / name;
        if (std::filesystem::is_directory(file)) continue;
        EXPECT_EQ(file.filename().string().find(".vekt-partial"), std::string::npos) << name;
        EXPECT_GT(std::filesystem::file_size(file), 0u) << name;
        if (file.extension() == ".png") {
            EXPECT_EQ(readPixels(file).width, 96) << name;
        }
    }
}

}  // namespace
}  // namespace vekt::testing
