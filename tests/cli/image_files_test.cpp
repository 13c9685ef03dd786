// Images encoded in memory and written whole, from many threads at once, as a pipeline of
// frames does: every file reads back with the pixels it was given, and no partial file stays.
#include <gtest/gtest.h>

#include <thread>

#include "cli/image_files.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

host::Image numbered(int index)
{
    host::Image image(host::PixelDepth::Byte, {0, 0, 12, 9});
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
            image.setChannel(x, y, 0, static_cast<float>(index) / 255.0f);
            image.setChannel(x, y, 1, static_cast<float>(x * 20) / 255.0f);
            image.setChannel(x, y, 2, static_cast<float>(y * 25) / 255.0f);
            image.setChannel(x, y, 3, 1.0f);
        }
    }
    return image;
}

TEST(ImageFiles, ManyThreadsEncodeAndWriteImagesAtOnce)
{
    ScratchFolder folder;
    constexpr int kThreads = 6;
    constexpr int kImages = 8;
    // SGI goes through a file in memory rather than the library's writer to memory.
    const std::vector<std::string> extensions = {"png", "exr", "tif", "sgi"};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kImages; ++i) {
                const int index = t * kImages + i;
                const auto path = folder / ("f" + std::to_string(index) + "." + extensions[index % extensions.size()]);
                cli::writeImage(path, numbered(index), true);
            }
        });
    }
    for (auto& writer : writers) writer.join();
    ASSERT_EQ(folder.contents().size(), static_cast<std::size_t>(kThreads * kImages));
    for (int index = 0; index < kThreads * kImages; ++index) {
        const auto path = folder / ("f" + std::to_string(index) + "." + extensions[index % extensions.size()]);
        const PixelFile file = readPixels(path);
        ASSERT_EQ(file.width, 12) << path;
        ASSERT_EQ(file.height, 9) << path;
        // Files run top to bottom, our images bottom to top.
        EXPECT_NEAR(file.at(5, 0)[0], static_cast<float>(index) / 255.0f, 1e-3f) << path;
        EXPECT_NEAR(file.at(5, 0)[1], 100.0f / 255.0f, 1e-3f) << path;
        EXPECT_NEAR(file.at(5, 0)[2], 200.0f / 255.0f, 1e-3f) << path;
    }
}

TEST(ImageFiles, AnEncodingFailureNamesTheFileAndWritesNothing)
{
    ScratchFolder folder;
    try {
        cli::writeImage(folder / "out.nosuchformat", numbered(1), true);
        FAIL() << "wrote a format that does not exist";
    } catch (const cli::FileError& error) {
        EXPECT_NE(std::string(error.what()).find((folder / "out.nosuchformat").string()), std::string::npos) << error.what();
    }
    EXPECT_TRUE(folder.contents().empty());
}

}  // namespace
}  // namespace vekt::testing
