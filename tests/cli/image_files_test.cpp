// Images encoded in memory and written whole, from many threads at once, as a pipeline of
// frames does: every file reads back with the pixels it was given, and no partial file stays.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "image_files/image_files.h"
#include "tests/cli/program.h"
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
                const auto path = folder / ("f" + std::to_string(index) + "." +
                                            extensions[index % extensions.size()]);
                image_files::writeImage(path, numbered(index), true);
            }
        });
    }
    for (auto& writer : writers) writer.join();
    ASSERT_EQ(folder.contents().size(), static_cast<std::size_t>(kThreads * kImages));
    for (int index = 0; index < kThreads * kImages; ++index) {
        const auto path =
            folder / ("f" + std::to_string(index) + "." + extensions[index % extensions.size()]);
        const PixelFile file = readPixels(path);
        ASSERT_EQ(file.width, 12) << path;
        ASSERT_EQ(file.height, 9) << path;
        // Files run top to bottom, our images bottom to top.
        EXPECT_NEAR(file.at(5, 0)[0], static_cast<float>(index) / 255.0f, 1e-3f) << path;
        EXPECT_NEAR(file.at(5, 0)[1], 100.0f / 255.0f, 1e-3f) << path;
        EXPECT_NEAR(file.at(5, 0)[2], 200.0f / 255.0f, 1e-3f) << path;
    }
}

// A format without alpha takes the colours of an image whose alpha is not opaque, every row of
// them, and a format with alpha keeps that alpha when the settings ask to leave out only
// opaque alpha.
TEST(ImageFiles, AlphaThatIsNotOpaqueIsLeftOutOnlyWhereTheFormatHasNone)
{
    ScratchFolder folder;
    constexpr int kWidth = 40;
    constexpr int kHeight = 70;  // several strips of rows
    // Opaque but for three rows: the first the file holds (the image's top), or its last.
    for (const bool first : {true, false}) {
        host::Image image(host::PixelDepth::Byte, {0, 0, kWidth, kHeight});
        for (int y = 0; y < kHeight; ++y) {
            const bool seeThrough = first ? y >= kHeight - 3 : y < 3;
            for (int x = 0; x < kWidth; ++x) {
                image.setChannel(x, y, 0, static_cast<float>(y) / (kHeight - 1));
                image.setChannel(x, y, 1, static_cast<float>(x) / (kWidth - 1));
                image.setChannel(x, y, 2, 0.5f);
                image.setChannel(x, y, 3, seeThrough ? 0.5f : 1.0f);
            }
        }
        image_files::WriteSettings settings;
        settings.dropOpaqueAlpha = true;
        struct Case {
            const char* file;
            int channels;
            float tolerance;  // JPEG's loss
        };
        for (const Case& c : {Case{"out.jpg", 3, 12.0f / 255.0f}, Case{"out.png", 4, 0.0f}}) {
            const image_files::WrittenImage written =
                image_files::writeImage(folder / c.file, image, settings);
            EXPECT_EQ(written.channels, c.channels) << c.file;
            const PixelFile file = readPixels(folder / c.file);
            ASSERT_EQ(file.channels, c.channels) << c.file;
            for (int row = 0; row < kHeight; ++row) {
                for (int x = 0; x < kWidth; x += 13) {
                    const int y = kHeight - 1 - row;
                    for (int ch = 0; ch < c.channels; ++ch) {
                        ASSERT_NEAR(file.at(x, row)[ch], image.channel(x, y, ch),
                                    c.tolerance + 1e-6f)
                            << c.file << " at " << x << "," << row << " channel " << ch
                            << (first ? ", alpha in the first rows" : ", alpha in the last rows");
                    }
                }
            }
        }
    }
}

// An uncompressed DDS volume texture of 8-bit RGB: six slices of 16 x 12.
void writeVolume(const std::filesystem::path& path)
{
    constexpr std::uint32_t width = 16;
    constexpr std::uint32_t height = 12;
    constexpr std::uint32_t slices = 6;
    std::vector<std::uint32_t> header(32, 0);
    header[0] = 0x20534444;  // "DDS "
    header[1] = 124;
    header[2] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x800000;  // caps, height, width, pixel format, depth
    header[3] = height;
    header[4] = width;
    header[5] = width * 3;
    header[6] = slices;
    header[19] = 32;        // the pixel format's size
    header[20] = 0x40;      // RGB
    header[22] = 24;        // bits a pixel
    header[23] = 0xFF0000;  // red
    header[24] = 0xFF00;    // green
    header[25] = 0xFF;      // blue
    header[27] = 0x1008;    // a texture of several surfaces
    header[28] = 0x200000;  // a volume
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(header.data()), 128);
    const std::vector<char> pixels(width * height * slices * 3, 0x40);
    file.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
}

// Frames are flat: a volume is refused by name, whole, rather than read past its frame's memory.
TEST(ImageFiles, AVolumeIsRefusedNamingTheFile)
{
    VEKT_REQUIRE_PLUGIN("vekt.Invert");
    ScratchFolder folder;
    writeVolume(folder / "volume.dds");
    try {
        image_files::readImage(folder / "volume.dds");
        FAIL() << "read a volume as a frame";
    } catch (const image_files::FileError& error) {
        const std::string said = error.what();
        EXPECT_NE(said.find((folder / "volume.dds").string()), std::string::npos) << said;
        EXPECT_NE(said.find("volume 6 slices deep"), std::string::npos) << said;
    }
    const ProgramRun run = vektRender(
        {"render", "Invert", "-i", folder.file("volume.dds"), "-o", folder.file("out.png")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("volume 6 slices deep"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
}

TEST(ImageFiles, AnEncodingFailureNamesTheFileAndWritesNothing)
{
    ScratchFolder folder;
    try {
        image_files::writeImage(folder / "out.nosuchformat", numbered(1), true);
        FAIL() << "wrote a format that does not exist";
    } catch (const image_files::FileError& error) {
        EXPECT_NE(std::string(error.what()).find((folder / "out.nosuchformat").string()),
                  std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(folder.contents().empty());
}

// An IFF file's header says its size; its tiles hold the pixels. A header claiming more than the
// tiles cover (97 x 65 over the two tiles of 96 x 64) is refused with one message, where the
// image library reads it with whatever the memory held in the rest; files whose tiles do cover
// their size, the last column and row of tiles partial, read as the library reads them.
TEST(ImageFiles, AnIffWhoseHeaderClaimsMoreThanItsTilesIsRefused)
{
    ScratchFolder folder;
    const auto colour = [](int x, int y) {
        return Rgba{static_cast<float>(x % 17) / 16.0f, static_cast<float>(y % 9) / 8.0f, 0.5f, 1.0f};
    };
    writeTestImage(folder / "whole.iff", 96, 64, colour);
    writeTestImage(folder / "partial.iff", 97, 65, colour);
    for (const char* name : {"whole.iff", "partial.iff"}) {
        SCOPED_TRACE(name);
        const PixelFile reference = readPixels(folder / name);
        const image_files::LoadedImage loaded = image_files::readImage(folder / name);
        ASSERT_EQ(loaded.image.width(), reference.width);
        for (int y = 0; y < reference.height; ++y) {
            for (int x = 0; x < reference.width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    ASSERT_NEAR(loaded.image.channel(x, reference.height - 1 - y, c), reference.at(x, y)[c], 1e-6f);
                }
            }
        }
    }

    std::string bytes;
    {
        std::ifstream file(folder / "whole.iff", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    const std::size_t header = bytes.find("TBHD");
    ASSERT_NE(header, std::string::npos);
    bytes[header + 8 + 3] = 97;  // width, big-endian
    bytes[header + 12 + 3] = 65;
    std::ofstream(folder / "claims.iff", std::ios::binary) << bytes;

    const ProgramRun run =
        vektRender({"render", "Invert", "-i", folder.file("claims.iff"), "-o", folder.file("out.png")});
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find("cannot read " + folder.file("claims.iff") + ": its header claims 97 x 65 pixels"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
}

}  // namespace
}  // namespace vekt::testing
