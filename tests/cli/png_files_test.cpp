// PNG files as other programs make them (ffmpeg, ImageMagick, OpenImageIO, Pillow: every colour
// type and depth, every filter, interlaced, with transparency) read with the pixels OpenImageIO
// reads; ours read back alike by libpng, OpenImageIO and ffmpeg; cut or corrupted ones refused
// with one message of ours and nothing from the PNG library. Huge ones, inflated a strip of rows
// at a time, read and are refused alike.
#include <OpenImageIO/imageio.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "image_files/file_error.h"
#include "image_files/image_files.h"
#include "image_files/image_files_png.h"
#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// A file that can't be opened gives an empty vector rather than an error, because the iterator
// meets the end at once. kindOf() then throws from at(), and chunksOf() returns nothing.
std::vector<char> bytesOf(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the file is flushed and closed before the function returns and can
// be read back right away. Opening it truncates, which lets the loops below reuse one path for
// files of differing length.
void writeBytes(const std::filesystem::path& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The shell's own lookup is used, so both a bare name found through PATH and a full path such as
// /usr/bin/python3 work. The name goes into the command unquoted, so it must hold no spaces or
// shell characters.
bool hasProgram(const std::string& name)
{
    return runProgram({"sh", "-c", "command -v " + name}).status == 0;
}

// What IHDR says, and whether a tRNS chunk is there.
struct PngKind {
    // PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
    int colourType;
    // Bits of one sample, not of a pixel; for a palette image, the bits of one index.
    int bitDepth;
    bool interlaced;
    bool transparency;
    bool operator==(const PngKind&) const = default;
};

// Lets a failed ASSERT_EQ of two kinds print words in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const PngKind& kind)
{
    return out << "colour type " << kind.colourType << ", " << kind.bitDepth << " bits"
               << (kind.interlaced ? ", interlaced" : "") << (kind.transparency ? ", tRNS" : "");
}

// The header fields sit at fixed places: 8 bytes of signature, then 4 of length and 4 of type, so
// the IHDR data starts at 16. Width is at 16, height at 20, depth at 24, colour type at 25 and the
// interlace method at 28. Fewer than 29 bytes make at() throw.
PngKind kindOf(const std::vector<char>& bytes)
{
    PngKind kind{static_cast<unsigned char>(bytes.at(25)), static_cast<unsigned char>(bytes.at(24)),
                 bytes.at(28) == 1, false};
    // Walks from chunk to chunk. The condition leaves room for the length and type read below; in
    // a file cut short the step goes past the end and the loop stops.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        // Through unsigned char first: a plain char of 0x80 or more may be negative and would fill
        // the upper bits when widened.
        const auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
        const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (std::string(bytes.data() + at + 4, 4) == "tRNS") kind.transparency = true;
        // The length counts the data alone; 4 bytes each of length, type and CRC make the other
        // 12.
        at += 12 + std::size_t(length);
    }
    return kind;
}

// The source every program converts: gradients, a pattern of fine detail and varied alpha, at
// 16 bits so that every depth is made from it.
Rgba sourceColour(int x, int y)
{
    // The divisors are kWidth - 1 and kHeight - 1, so red and green reach exactly 1 at the last
    // column and row. Alpha is 0 where (x + 2y) is a multiple of 5, as at (5, 0); elsewhere it
    // falls from 1 to 0.55 at x = 36. That stays above the 50% threshold used for the tRNS files,
    // so there the zeros become transparent and the rest opaque.
    return {static_cast<float>(x) / 36.0f, static_cast<float>(y) / 22.0f,
            static_cast<float>((x * 7 + y * 3) % 13) / 12.0f, (x + 2 * y) % 5 == 0 ? 0.0f : 1.0f - static_cast<float>(x) / 80.0f};
}
// It also leaves the last byte of a row partly used at low depths: 37 pixels of 1 bit take 5 bytes
// with 3 bits over. sourceColour() has both sizes built into its divisors, so change them
// together.
constexpr int kWidth = 37;   // not a multiple of any interlace step
constexpr int kHeight = 23;  // more than a strip of rows

// One file to be made by another program, and what it must turn out to be before its pixels are
// compared.
struct Made {
    // Also the test's name once ".png" is taken off, so the stem may hold only letters, digits and
    // underscores, and no two may be alike.
    std::string file;
    // What hasProgram() looks for; the test is skipped where it is missing.
    std::string program;
    // The whole command, with the program itself as its first element.
    std::vector<std::string> arguments;  // "{in}" and "{out}" stand for the files
    PngKind kind;
};

// Called while the tests are being registered, before any runs, so it only describes commands.
// Whether a program is installed is asked later, in the test.
std::vector<Made> corpus()
{
    std::vector<Made> made;
    // The pixel format settles colour type and depth, and -pred the filter the rows are written
    // with. Both are needed to reach a given path in the reader.
    const auto ffmpeg = [&](const std::string& name, const std::string& format, const std::string& pred, PngKind kind) {
        made.push_back({"ffmpeg_" + name + ".png", "ffmpeg",
                        {"ffmpeg", "-v", "error", "-y", "-i", "{in}", "-pix_fmt", format, "-pred", pred, "{out}"},
                        kind});
    };
    // The five PNG filters one at a time, then a choice made row by row. All other properties stay
    // the same, so a failure in one of the six points at its filter.
    for (const std::string pred : {"none", "sub", "up", "avg", "paeth", "mixed"}) {
        ffmpeg("rgb8_" + pred, "rgb24", pred, {2, 8, false, false});
    }
    // The remaining formats vary the filter along with the pixel size, since filters look back by
    // whole pixels: 8 bytes for 16-bit RGBA, but 1 byte for 8-bit grey.
    ffmpeg("rgba8", "rgba", "mixed", {6, 8, false, false});
    ffmpeg("rgb16", "rgb48be", "paeth", {2, 16, false, false});
    ffmpeg("rgba16", "rgba64be", "avg", {6, 16, false, false});
    ffmpeg("grey8", "gray", "up", {0, 8, false, false});
    ffmpeg("grey16", "gray16be", "mixed", {0, 16, false, false});
    ffmpeg("greyalpha8", "ya8", "sub", {4, 8, false, false});
    ffmpeg("greyalpha16", "ya16be", "paeth", {4, 16, false, false});
    ffmpeg("palette8", "pal8", "none", {3, 8, false, false});
    ffmpeg("mono1", "monob", "none", {0, 1, false, false});

    // The output format is a prefix on the file name, as in "PNG24:{out}", so "{out}" is not an
    // argument by itself here. The test therefore replaces it inside arguments.
    const auto magick = [&](const std::string& name, std::vector<std::string> options, const std::string& out,
                            PngKind kind) {
        std::vector<std::string> command{"convert", "{in}"};
        command.insert(command.end(), options.begin(), options.end());
        command.push_back(out + ":{out}");
        made.push_back({"magick_" + name + ".png", "convert", command, kind});
    };
    // Colour type 2 has no alpha samples, yet a tRNS chunk is expected: the reader has to compare
    // pixels with one key colour to find the transparent ones, in an interlaced image besides.
    magick("rgb8_interlaced", {"-interlace", "PNG", "-depth", "8"}, "PNG24", {2, 8, true, true});
    magick("rgba16_interlaced", {"-interlace", "PNG", "-depth", "16"}, "PNG64", {6, 16, true, false});
    magick("rgba8_interlaced", {"-interlace", "PNG", "-depth", "8"}, "PNG32", {6, 8, true, false});
    // Palette and tRNS together: alpha comes from a table looked up by index, not from a key
    // colour.
    magick("palette_interlaced", {"-interlace", "PNG"}, "PNG8", {3, 8, true, true});
    // Interlace passes of less than a byte per pixel: the first pass takes every eighth pixel, so
    // a row of 37 gives 5 pixels, 20 bits, and is padded to 3 bytes. Depth and colour type are
    // both forced, because the expected kind is exact.
    magick("grey4_interlaced",
           {"-alpha", "off", "-colorspace", "Gray", "-depth", "4", "-define", "png:bit-depth=4", "-define",
            "png:color-type=0", "-interlace", "PNG"},
           "PNG", {0, 4, true, false});
    // A row is 37 * 2 = 74 bits, so 10 bytes with 6 bits of padding that must not be taken for
    // pixels.
    magick("grey2", {"-alpha", "off", "-colorspace", "Gray", "-depth", "2", "-define", "png:bit-depth=2", "-define",
                     "png:color-type=0"},
           "PNG", {0, 2, false, false});
    // Alpha made all or nothing, which ImageMagick keeps as a tRNS colour at 16 bits.
    magick("rgb16_trns", {"-channel", "A", "-threshold", "50%", "+channel", "-depth", "16"}, "PNG48",
           {2, 16, false, true});
    // The key is a single 16-bit grey sample here, and has to be matched in pixels that arrive
    // pass by pass.
    magick("grey16_trns_interlaced",
           {"-channel", "A", "-threshold", "50%", "+channel", "-colorspace", "Gray", "-depth", "16", "-define",
            "png:color-type=0", "-interlace", "PNG"},
           "PNG", {0, 16, true, true});
    // For PNG, ImageMagick reads the quality as two digits: the tens give the zlib level, here 9,
    // and the units the filter. 0 to 4 are the fixed filters and 5 chooses for each row.
    for (int filter = 0; filter <= 5; ++filter) {
        magick("rgb8_quality9" + std::to_string(filter), {"-depth", "8", "-quality", "9" + std::to_string(filter)},
               "PNG24", {2, 8, false, true});
    }

    // Where the options give no -d, the file keeps the source's 16 bits, which is why rgb16 and
    // greyalpha16 name channels alone.
    const auto oiiotool = [&](const std::string& name, std::vector<std::string> options, PngKind kind) {
        std::vector<std::string> command{"oiiotool", "{in}"};
        command.insert(command.end(), options.begin(), options.end());
        command.insert(command.end(), {"-o", "{out}"});
        made.push_back({"oiiotool_" + name + ".png", "oiiotool", command, kind});
    };
    oiiotool("rgba8", {"-d", "uint8"}, {6, 8, false, false});
    oiiotool("rgb16", {"--ch", "R,G,B"}, {2, 16, false, false});
    oiiotool("grey8", {"--ch", "R", "-d", "uint8"}, {0, 8, false, false});
    oiiotool("greyalpha16", {"--ch", "R,A"}, {4, 16, false, false});

    // Pillow makes its images itself, in every mode it writes.
    const auto pillow = [&](const std::string& name, const std::string& make, PngKind kind) {
        // The snippet in `make` must set both `image` and `options`; the lines around it supply w
        // and h and save to the path passed as the script's argument. There is no "{in}", so the
        // source file goes unused. The full interpreter path is also what the test compares with
        // to decide whether to look for Pillow.
        made.push_back({"pillow_" + name + ".png", "/usr/bin/python3",
                        {"/usr/bin/python3", "-c",
                         "import sys\nfrom PIL import Image\n"
                         "w, h = " + std::to_string(kWidth) + ", " + std::to_string(kHeight) + "\n" + make +
                             "\nimage.save(sys.argv[1], **options)\n",
                         "{out}"},
                        kind});
    };
    // One bit per pixel, eight to a byte, with a pattern that shifts from row to row, so a wrong
    // bit order or a row starting off a byte boundary shows up.
    pillow("mono1", "image = Image.new('1', (w, h))\nimage.putdata([(x * y) % 3 == 0 for y in range(h) for x in range(w)])\noptions = {}",
           {0, 1, false, false});
    // The key value does occur: 77 is the grey at (11, 0) and at (0, 7), so some pixels must come
    // out transparent.
    pillow("grey8_trns", "image = Image.new('L', (w, h))\nimage.putdata([(x * 7 + y * 11) % 256 for y in range(h) for x in range(w)])\noptions = {'transparency': 77}",
           {0, 8, false, true});
    pillow("greyalpha8", "image = Image.new('LA', (w, h))\nimage.putdata([(x * 7 % 256, y * 11 % 256) for y in range(h) for x in range(w)])\noptions = {}",
           {4, 8, false, false});
    // The alphas cover the first 4 of 16 palette entries, and entries 4 to 15 must read as opaque.
    // Two indices share a byte, and the odd width leaves half of the last byte unused.
    pillow("palette4_trns",
           "image = Image.new('P', (w, h))\nimage.putpalette([v for i in range(16) for v in (i * 16, 255 - i * 16, i * 5)])\n"
           "image.putdata([(x + y) % 16 for y in range(h) for x in range(w)])\noptions = {'bits': 4, 'transparency': bytes([0, 128, 255, 7])}",
           {3, 4, false, true});
    // 128 alphas, 0 to 254 in steps of 2, for 256 entries: index 100 has alpha 200, while index
    // 128 and above have none in the table and are opaque.
    pillow("palette8_trns",
           "image = Image.new('P', (w, h))\nimage.putpalette([v for i in range(256) for v in (i, (i * 3) % 256, 255 - i)])\n"
           "image.putdata([(x * 13 + y * 5) % 256 for y in range(h) for x in range(w)])\noptions = {'transparency': bytes(range(0, 256, 2))}",
           {3, 8, false, true});
    // The key (40, 80, 80) is met at (1, 2) and again at (33, 2), where 33 * 40 = 1320 leaves 40
    // modulo 256. A pixel sharing one or two samples with the key, such as (1, 0), must stay
    // opaque.
    pillow("rgb8_trns", "image = Image.new('RGB', (w, h))\nimage.putdata([((x * 40) % 256, (y * 40) % 256, 80) for y in range(h) for x in range(w)])\noptions = {'transparency': (40, 80, 80)}",
           {2, 8, false, true});
    // x * 6 and y * 10 stay below 256 at this size; the other two samples are wrapped by hand.
    pillow("rgba8", "image = Image.new('RGBA', (w, h))\nimage.putdata([(x * 6, y * 10, (x * y) % 256, (x * 9 + y) % 256) for y in range(h) for x in range(w)])\noptions = {'optimize': True}",
           {6, 8, false, false});
    // The high and low bytes differ, so a swap of them can't go unnoticed: the pixel at (1, 0) is
    // 1771, or 0x06EB, and would read as 60166 the wrong way round.
    pillow("grey16", "image = Image.new('I;16', (w, h))\nimage.putdata([(x * 1771 + y * 2503) % 65536 for y in range(h) for x in range(w)])\noptions = {}",
           {0, 16, false, false});
    return made;
}

// Holds no state: each case works in a ScratchFolder of its own.
class OtherProgramsPng : public ::testing::TestWithParam<Made> {};

// Our reader gives what OpenImageIO (libpng) gives, value for value, and the same depth and alpha.
TEST_P(OtherProgramsPng, ReadsAsOpenImageIOReadsIt)
{
    const Made& made = GetParam();
    if (!hasProgram(made.program)) GTEST_SKIP() << made.program << " is not installed";
    // Python may be there without Pillow; that too is a skip, not a failure.
    if (made.program == "/usr/bin/python3" && runProgram({"/usr/bin/python3", "-c", "import PIL"}).status != 0) {
        GTEST_SKIP() << "Pillow is not installed";
    }
    ScratchFolder folder;
    // Written for every case, though the Pillow scripts never read it.
    writeTestImage(folder / "source.png", kWidth, kHeight, sourceColour, OIIO::TypeDesc::UINT16, 4);
    std::vector<std::string> command = made.arguments;
    for (std::string& argument : command) {
        if (argument == "{in}") argument = folder.file("source.png");
        // "{out}" can stand inside a longer argument: "PNG24:{out}" becomes "PNG24:" and the path.
        // The search starts over after each replacement, and ends because the path put in does not
        // itself hold "{out}".
        for (auto at = argument.find("{out}"); at != std::string::npos; at = argument.find("{out}")) {
            argument.replace(at, 5, folder.file(made.file));
        }
    }
    const ProgramRun run = runProgram(command);
    ASSERT_EQ(run.status, 0) << run.err;
    // Checked before the pixels: a program that chose another colour type or depth would otherwise
    // pass while the kind this case exists for went untested.
    ASSERT_EQ(kindOf(bytesOf(folder / made.file)), made.kind);

    const PixelFile reference = readPixels(folder / made.file);
    const image_files::LoadedImage loaded = image_files::readImage(folder / made.file);
    ASSERT_EQ(loaded.image.width(), reference.width);
    ASSERT_EQ(loaded.image.height(), reference.height);
    // Anything OpenImageIO does not report as 16 bits is expected as Byte, so files of 1, 2 and 4
    // bits and palettes count as 8 bits.
    EXPECT_EQ(loaded.fileDepth,
              reference.format == OIIO::TypeDesc::UINT16 ? host::PixelDepth::Short : host::PixelDepth::Byte);
    // Two channels are grey with alpha and four are RGBA. The alpha may come from a tRNS chunk as
    // well as from samples of its own.
    EXPECT_EQ(loaded.hasAlpha, reference.channels == 2 || reference.channels == 4);
    EXPECT_TRUE(loaded.straightAlpha);
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            // The loaded image counts rows from the bottom, the reference from the top: y = 0 is
            // compared with the reference's row 22.
            const Rgba expected = reference.at(x, reference.height - 1 - y);
            for (int c = 0; c < 4; ++c) {
                // One step at 16 bits is about 1.5e-5, so the tolerance forgives float rounding
                // but not a sample that is off by one.
                ASSERT_NEAR(loaded.image.channel(x, y, c), expected[c], 1e-6f) << x << "," << y << " channel " << c;
            }
        }
    }
}

// Drops the 4 characters of ".png", since gtest takes no dot in a test name:
// "ffmpeg_rgb8_none.png" becomes "ffmpeg_rgb8_none".
INSTANTIATE_TEST_SUITE_P(Corpus, OtherProgramsPng, ::testing::ValuesIn(corpus()), [](const auto& test) {
    std::string name = test.param.file.substr(0, test.param.file.size() - 4);
    return name;
});

// The file's samples as libpng itself reads them, 16-bit samples widened from 8: RGBA.
std::vector<std::uint16_t> readWithLibpng(const std::filesystem::path& path, int& width, int& height)
{
    // No conversion is asked of libpng, so rows arrive as stored. The loops below therefore handle
    // RGB and RGBA at 8 or 16 bits without interlacing, not palettes, grey or packed samples.
    std::vector<std::uint16_t> samples;
    // The file in memory and how far it has been read. libpng keeps just a pointer to it, so it
    // has to outlive the reader.
    struct Source {
        std::vector<char> bytes;
        std::size_t at = 0;
    } source{bytesOf(path)};
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    // libpng reports an error by jumping back to this point. The empty result then differs from
    // the expected samples, so the test fails with a comparison instead of ending the program.
    if (setjmp(png_jmpbuf(reader)) != 0) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return {};
    }
    png_set_read_fn(reader, &source, [](png_structp from, png_bytep data, png_size_t length) {
        auto* read = static_cast<Source*>(png_get_io_ptr(from));
        // png_error() does not return, so the copy below never runs past the buffer. The
        // subtraction can't wrap, because `at` advances only by lengths that passed this check.
        if (read->bytes.size() - read->at < length) png_error(from, "the file ends early");
        std::memcpy(data, read->bytes.data() + read->at, length);
        read->at += length;
    });
    png_read_info(reader, info);
    width = static_cast<int>(png_get_image_width(reader, info));
    height = static_cast<int>(png_get_image_height(reader, info));
    const int depth = png_get_bit_depth(reader, info);
    const bool alpha = (png_get_color_type(reader, info) & PNG_COLOR_MASK_ALPHA) != 0;
    const std::size_t rowBytes = png_get_rowbytes(reader, info);
    std::vector<png_byte> row(rowBytes);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        png_read_row(reader, row.data(), nullptr);
        for (int x = 0; x < width; ++x) {
            // Four samples are pushed for each pixel whatever the file holds, so RGB and RGBA
            // files can be held against the same expected list.
            for (int c = 0; c < 4; ++c) {
                if (c == 3 && !alpha) {
                    samples.push_back(65535);
                    continue;
                }
                // Counted in samples: green of pixel 2 in an RGB row is 2 * 3 + 1 = 7, so byte 7
                // at 8 bits and bytes 14 and 15 at 16.
                const std::size_t at = static_cast<std::size_t>(x * channels + c);
                // PNG stores 16-bit samples with the high byte first. Eight bits widen exactly by
                // 257: 255 * 257 = 65535, and 128 becomes 32896.
                samples.push_back(depth == 16 ? static_cast<std::uint16_t>(row[2 * at] << 8 | row[2 * at + 1])
                                              : static_cast<std::uint16_t>(row[at] * 257));
            }
        }
    }
    // Reads on to the end chunk, so an error after the last row also ends in the empty result.
    png_read_end(reader, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    return samples;
}

// One combination of depth, alpha and compression level to write. `name` becomes the test's name,
// so it keeps to letters, digits and underscores.
struct WriteCase {
    const char* name;
    host::PixelDepth depth;
    bool alpha;
    int level;
};

class OurPng : public ::testing::TestWithParam<WriteCase> {};

// What we write reads back as the image we wrote in libpng, OpenImageIO and ffmpeg, at every depth,
// with and without alpha, at every kind of level.
TEST_P(OurPng, ReadsBackAsWrittenInLibpngOpenImageIOAndFfmpeg)
{
    const WriteCase& c = GetParam();
    ScratchFolder folder;
    const bool wide = c.depth == host::PixelDepth::Short;
    const unsigned most = wide ? 65535u : 255u;
    host::Image image(c.depth, {0, 0, kWidth, kHeight});
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgba colour = sourceColour(x, y);
            for (int ch = 0; ch < 4; ++ch) {
                // Without alpha the image is made fully opaque, as dropOpaqueAlpha below is meant
                // to leave out an alpha that is 1 throughout.
                image.setChannel(x, y, ch, ch == 3 && !c.alpha ? 1.0f : colour[std::size_t(ch)]);
            }
        }
    }
    // What every reader must give: top row first, RGBA, 16 bits.
    std::vector<std::uint16_t> expected;
    // The image's row 0 is the bottom one, while the files start at the top, so the rows are
    // walked backwards.
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int ch = 0; ch < 4; ++ch) {
                // Taken from the image rather than from sourceColour(), so that what setChannel()
                // stored is what must come back. Red at x = 1 is 1/36, which rounds to level 7 of
                // 255 and is expected as 7 * 257 = 1799.
                const auto level = static_cast<unsigned>(std::lround(image.channel(x, y, ch) * static_cast<float>(most)));
                expected.push_back(static_cast<std::uint16_t>(wide ? level : level * 257));
            }
        }
    }
    image_files::WriteSettings settings;
    settings.dropOpaqueAlpha = !c.alpha;
    settings.pngCompression = c.level;
    const std::filesystem::path file = folder / "ours.png";
    const image_files::WrittenImage written = image_files::writeImage(file, image, settings);
    EXPECT_EQ(written.channels, c.alpha ? 4 : 3);
    EXPECT_EQ(written.depth, c.depth);

    int width = 0;
    int height = 0;
    // This call also fills in width and height, so it has to come before the two checks below.
    EXPECT_EQ(readWithLibpng(file, width, height), expected) << "libpng";
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);

    const PixelFile oiio = readPixels(file);
    ASSERT_EQ(oiio.channels, c.alpha ? 4 : 3);
    std::vector<std::uint16_t> fromOiio;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // An 8-bit level v arrives as v / 255, and 65535 / 255 is 257, so rounding gives the
            // same widened value as in the expected list. For an RGB file the comparison also
            // needs at() to give alpha 1.
            for (float value : oiio.at(x, y)) fromOiio.push_back(static_cast<std::uint16_t>(std::lround(value * 65535.0f)));
        }
    }
    EXPECT_EQ(fromOiio, expected) << "OpenImageIO";

    // Comes last on purpose: where ffmpeg is missing, the libpng and OpenImageIO comparisons have
    // already been made.
    if (!hasProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    // At the file's own depth: ffmpeg's widening of 8 bits is not exact.
    const ProgramRun run = runProgram({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt",
                                       wide ? "rgba64le" : "rgba", folder.file("ffmpeg.raw")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<char> raw = bytesOf(folder / "ffmpeg.raw");
    // Raw video has no header, so the size is known: 37 * 23 * 4 = 3404 samples, hence 3404 bytes
    // at 8 bits or 6808 at 16. It must hold before the loop below indexes into the bytes.
    ASSERT_EQ(raw.size(), expected.size() * (wide ? 2 : 1));
    std::vector<std::uint16_t> fromFfmpeg(expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(raw[at])); };
        // rgba64le puts the low byte first, the opposite of the PNG rows read above.
        fromFfmpeg[i] = static_cast<std::uint16_t>(wide ? byte(2 * i) | byte(2 * i + 1) << 8 : byte(i) * 257);
    }
    EXPECT_EQ(fromFfmpeg, expected) << "ffmpeg";
}

// Levels 0, 1, 3 and 9 are each tried at both depths, with alpha at one of them and without it at
// the other.
INSTANTIATE_TEST_SUITE_P(Levels, OurPng,
                         ::testing::Values(WriteCase{"rgb8_stored", host::PixelDepth::Byte, false, 0},
                                           WriteCase{"rgba8_fast", host::PixelDepth::Byte, true, 1},
                                           WriteCase{"rgb8_default", host::PixelDepth::Byte, false, 3},
                                           WriteCase{"rgba8_smallest", host::PixelDepth::Byte, true, 9},
                                           WriteCase{"rgb16_fast", host::PixelDepth::Short, false, 1},
                                           WriteCase{"rgba16_default", host::PixelDepth::Short, true, 3},
                                           WriteCase{"rgba16_stored", host::PixelDepth::Short, true, 0},
                                           WriteCase{"rgb16_smallest", host::PixelDepth::Short, false, 9}),
                         [](const auto& test) { return std::string(test.param.name); });

// Whatever the PNG library would print while the lambda runs, caught from standard error.
template <typename Run>
std::string standardErrorOf(Run run)
{
    // Text already waiting in the buffer belongs to the time before the capture, and must go to
    // the real standard error.
    std::fflush(stderr);
    char name[] = "/tmp/vekt-png-stderr-XXXXXX";
    // Fills in the X's of `name`, so the array holds the real path afterwards and must be
    // writable.
    const int capture = mkstemp(name);
    const int saved = dup(2);
    // Redirects the descriptor itself, not a C++ stream, so that what a C library prints is caught
    // too. gtest reports failures on standard output, so they don't end up in the captured text.
    dup2(capture, 2);
    // Standard error is put back only after `run` returns, so a lambda that expects a FileError
    // has to catch it itself.
    run();
    // Has to come before the descriptor is put back, or text still buffered would miss the
    // capture.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // Opened anew by name, because writing has left the capture descriptor's position at the end
    // of the file. The file is removed only after this.
    std::ifstream file(name);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    close(capture);
    unlink(name);
    return text;
}

// Files of several chunks: ours, and ImageMagick's with its metadata chunks and interlacing.
std::vector<std::filesystem::path> smallFiles(const ScratchFolder& folder)
{
    // Tiny on purpose: the tests below read each of these files once for every byte in it.
    host::Image image(host::PixelDepth::Byte, {0, 0, 9, 7});
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            // Whole levels of 255, so nothing is lost to rounding: at (1, 1), channel 1 gives 31 +
            // 17 + 50 = 98.
            for (int c = 0; c < 4; ++c) image.setChannel(x, y, c, static_cast<float>((x * 31 + y * 17 + c * 50) % 256) / 255.0f);
        }
    }
    // Our own file is there with or without ImageMagick and is the first, which
    // TheProgramSaysOneLineAndWritesNothing counts on when it takes front().
    std::vector<std::filesystem::path> files{folder / "ours.png"};
    image_files::writeImage(files.back(), image, true);
    if (hasProgram("convert")) {
        writeTestImage(folder / "source.png", 9, 7, sourceColour, OIIO::TypeDesc::UINT8, 4);
        const ProgramRun run = runProgram({"convert", folder.file("source.png"), "-interlace", "PNG", "PNG8:" + folder.file("magick.png")});
        // If the conversion fails the file is left out, and the tests go on with ours alone.
        if (run.status == 0) files.push_back(folder / "magick.png");
    }
    return files;
}

// Every file cut short, at every length, is refused with one line naming it, and the library says
// nothing of its own.
TEST(CorruptPng, EveryCutIsRefusedWithOneMessage)
{
    ScratchFolder folder;
    for (const std::filesystem::path& whole : smallFiles(folder)) {
        const std::vector<char> bytes = bytesOf(whole);
        const std::filesystem::path cut = folder / "cut.png";
        const std::string printed = standardErrorOf([&] {
            // Starts with an empty file and stops one byte before the whole one, which would be
            // read without complaint.
            for (std::size_t length = 0; length < bytes.size(); ++length) {
                writeBytes(cut, std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
                try {
                    image_files::readImage(cut);
                    ADD_FAILURE() << whole.filename() << " cut to " << length << " bytes was read";
                } catch (const image_files::FileError& error) {
                    const std::string message = error.what();
                    // The path in the message is that of the cut copy, the file handed to
                    // readImage().
                    EXPECT_NE(message.find(cut.string()), std::string::npos) << message;
                    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
                }
            }
        });
        // One check for all lengths together: a single line from the library at any cut makes it
        // fail.
        EXPECT_EQ(printed, "") << whole.filename();
    }
}

// A change of any one byte (in a length, a type, the data or a CRC) is refused as well.
TEST(CorruptPng, EveryChangedByteIsRefusedWithOneMessage)
{
    ScratchFolder folder;
    for (const std::filesystem::path& whole : smallFiles(folder)) {
        const std::vector<char> bytes = bytesOf(whole);
        const std::filesystem::path changed = folder / "changed.png";
        const std::string printed = standardErrorOf([&] {
            // Takes in the 8 bytes of signature too, and the end chunk.
            for (std::size_t at = 0; at < bytes.size(); ++at) {
                std::vector<char> copy = bytes;
                // XOR with a value other than 0 always changes the byte, so no round can leave the
                // file as it was. The change is made on a fresh copy, so exactly one byte differs
                // each time.
                copy[at] = static_cast<char>(copy[at] ^ 0x24);
                writeBytes(changed, copy);
                try {
                    image_files::readImage(changed);
                    ADD_FAILURE() << whole.filename() << " with byte " << at << " changed was read";
                } catch (const image_files::FileError& error) {
                    EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << error.what();
                }
            }
        });
        EXPECT_EQ(printed, "") << whole.filename();
    }
}

// Through the program: exit 1 and one line, for a cut, a bad CRC and a broken header.
TEST(CorruptPng, TheProgramSaysOneLineAndWritesNothing)
{
    ScratchFolder folder;
    const std::vector<char> bytes = bytesOf(smallFiles(folder).front());
    std::vector<char> badCrc = bytes;
    // The end chunk has no data and takes the last 12 bytes. The 4 before it, at size - 16 to size
    // - 13, are the CRC of the chunk ahead of it, and size - 14 is the third of these.
    badCrc[bytes.size() - 14] ^= 1;  // in the last IDAT's CRC
    std::vector<char> badDepth = bytes;
    // 7 is no PNG depth, but the header's CRC is not made to match. The case below expects the CRC
    // message, so the check sum must be looked at before the fields are judged.
    badDepth[24] = 7;
    // `says` is the part of the message that tells the faults apart. Taking 20 bytes off the end
    // removes the end chunk and 8 bytes of the chunk before it; keeping 20 at the start stops
    // after the width, inside the header.
    const struct {
        const char* name;
        std::vector<char> bytes;
        const char* says;
    } cases[] = {
        {"cut.png", std::vector<char>(bytes.begin(), bytes.end() - 20), "cut short"},
        {"crc.png", badCrc, "fails its CRC check"},
        {"depth.png", badDepth, "fails its CRC check"},
        {"header.png", std::vector<char>(bytes.begin(), bytes.begin() + 20), "cut short"},
    };
    for (const auto& c : cases) {
        writeBytes(folder / c.name, c.bytes);
        const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file(c.name), "-o", folder.file("out.png")});
        EXPECT_EQ(run.status, 1) << c.name;
        // Asserted rather than expected, so the text checks below apply to a single line.
        ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
        EXPECT_NE(run.err.find("vekt-render: cannot read " + folder.file(c.name)), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // All cases name the same output file, so one left by any of them would fail here.
        EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
    }
}

// A PNG file written by libpng with an offset (oFFs) in pixels.
void writeOffsetPng(const std::filesystem::path& path, int x, int y, int unit)
{
    // Gathered in memory and put on disk once complete, so a libpng error leaves no partial file
    // behind.
    std::vector<char> bytes;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    // A libpng error jumps back here with a value other than 0, and the assertion then fails and
    // returns. ASSERT_EQ needs a function that returns void.
    ASSERT_EQ(setjmp(png_jmpbuf(writer)), 0);
    // The flush function is empty but must be given: with a null one libpng uses its own, which
    // takes the io pointer for a FILE, and here it is a vector.
    png_set_write_fn(
        writer, &bytes,
        [](png_structp to, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<char>*>(png_get_io_ptr(to));
            out->insert(out->end(), reinterpret_cast<char*>(data), reinterpret_cast<char*>(data) + length);
        },
        [](png_structp) {});
    png_set_IHDR(writer, info, 5, 4, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Must come before png_write_info(), which writes out the chunks set so far.
    png_set_oFFs(writer, info, x, y, unit);
    png_write_info(writer, info);
    // 5 pixels of 3 bytes, the same for all 4 rows; the tests look at the offset, not at the
    // pixels.
    std::vector<png_byte> row(15, 100);
    for (int r = 0; r < 4; ++r) png_write_row(writer, row.data());
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    writeBytes(path, bytes);
}

// Where a PNG's pixels sit is read as OpenImageIO reads it, without the PNG library, which would
// print its own lines for a file that is broken.
TEST(PngWindows, AnOffsetInPixelsMovesTheDataWindowAsOpenImageIOReadsIt)
{
    ScratchFolder folder;
    // The negative y checks that the offset is read as a signed number; unsigned, -20 would be
    // 4294967276.
    writeOffsetPng(folder / "offset.png", 10, -20, PNG_OFFSET_PIXEL);
    // The same chunk in a unit that is a length on paper, not a count of pixels.
    writeOffsetPng(folder / "micrometres.png", 10, 20, PNG_OFFSET_MICROMETER);
    writeOffsetPng(folder / "origin.png", 0, 0, PNG_OFFSET_PIXEL);
    for (const char* name : {"offset.png", "micrometres.png", "origin.png"}) {
        SCOPED_TRACE(name);
        auto input = OIIO::ImageInput::open((folder / name).string());
        ASSERT_TRUE(input) << OIIO::geterror();
        const OIIO::ImageSpec& header = input->spec();
        // Position of the pixels first, then origin and size of the full image, the order in which
        // ImageWindows takes them.
        const image_files::ImageWindows library{header.x,          header.y,
                                                header.full_x,     header.full_y,
                                                header.full_width, header.full_height};
        const std::optional<image_files::ImageWindows> read =
            image_files::readWindows(folder / name);
        // An image that sits at the origin and fills its full window has nothing to tell, and for
        // it readWindows() must give no value at all rather than a window of zeros.
        if (library == image_files::ImageWindows{0, 0, 0, 0, header.width, header.height}) {
            EXPECT_FALSE(read.has_value());
        } else {
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(*read, library);
        }
    }
    // Spelled out in numbers besides the comparison above, which would also hold if both sides
    // ignored the offset.
    EXPECT_EQ(image_files::readWindows(folder / "offset.png"),
              (image_files::ImageWindows{10, -20, 0, 0, 5, 4}));

    std::vector<char> broken = bytesOf(folder / "offset.png");
    // Byte 20 is the top byte of the height, so 4 rows become 16777220.
    broken[20] ^= 1;  // the height, in a header that then fails its CRC
    writeBytes(folder / "broken.png", broken);
    // Only the silence is checked, not what readWindows() returns for such a file.
    EXPECT_EQ(standardErrorOf([&] { image_files::readWindows(folder / "broken.png"); }), "");
}

// Detail at every scale, so that libpng picks every filter, at 16 bits so that every depth is
// made from it.
Rgba detailColour(int x, int y)
{
    // Wraps every 65536 levels, so the arguments must not be negative. They stay far inside an int
    // at the sizes used here: x * y is at most about 17 million.
    const auto wave = [](int value) { return static_cast<float>(value % 65536) / 65535.0f; };
    // One pixel in seven along a row is fully transparent. Elsewhere alpha rises from 40000 /
    // 65535, about 0.61, to about 0.80 at x = 4095, so it never reaches 0 by itself.
    return {wave(x * 37 + y * 11), wave((x ^ y) * 131), wave(x * y), (x + 2 * y) % 7 == 0 ? 0.0f : wave(x * 3 + 40000)};
}

// Length and CRC are not kept: fileOf() works both out again, so changed data still ends up in a
// well-formed chunk.
struct RawChunk {
    std::string type;
    std::vector<char> data;
};

// Reads through at(), so a place too near the end throws instead of reading past the vector.
std::uint32_t bigEndianAt(const std::vector<char>& bytes, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes.at(at + i))); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

void appendBigEndian(std::vector<char>& bytes, std::uint32_t value)
{
    // The cast keeps the low 8 bits of each shift: 4160, or 0x1040, is appended as 00 00 10 40.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift));
}

std::vector<RawChunk> chunksOf(const std::vector<char>& bytes)
{
    std::vector<RawChunk> chunks;
    // Starts after the signature and needs 12 bytes, the size of a chunk without data. Give it
    // whole files: a length is not compared with the bytes that are left.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = bigEndianAt(bytes, at);
        chunks.push_back({std::string(bytes.data() + at + 4, 4),
                          std::vector<char>(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))});
        at += 12 + std::size_t(length);
    }
    return chunks;
}

// The chunks framed anew, with zlib's CRCs.
std::vector<char> fileOf(const std::vector<RawChunk>& chunks)
{
    std::vector<char> bytes{'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    for (const RawChunk& chunk : chunks) {
        appendBigEndian(bytes, static_cast<std::uint32_t>(chunk.data.size()));
        // The CRC covers type and data but not the length, so the place where the type starts is
        // remembered.
        const std::size_t typeAt = bytes.size();
        bytes.insert(bytes.end(), chunk.type.begin(), chunk.type.end());
        bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
        appendBigEndian(bytes, static_cast<std::uint32_t>(
                                   crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + typeAt),
                                         static_cast<uInt>(bytes.size() - typeAt))));
    }
    return bytes;
}

// The file with its header and its zlib stream changed, every chunk whole and with a good CRC:
// the stream goes in chunks of 64 KiB after an empty one.
std::vector<char> restreamed(const std::vector<char>& bytes,
                             const std::function<void(std::vector<char>& header, std::vector<char>& stream)>& change)
{
    // Chunks are sorted by whether any image data has been seen: an empty stream means they go
    // before it, otherwise after it. Their order is kept, so the header stays first and the end
    // chunk last.
    std::vector<RawChunk> before;
    std::vector<RawChunk> after;
    std::vector<char> stream;
    for (RawChunk& chunk : chunksOf(bytes)) {
        if (chunk.type == "IDAT") {
            stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
        } else {
            (stream.empty() ? before : after).push_back(std::move(chunk));
        }
    }
    // front() is the header's 13 bytes of data. The change works on the joined stream, before it
    // is cut up and the CRCs are computed, so its damage can't show as a bad chunk.
    change(before.front().data, stream);
    // A chunk of no bytes is not the end of the stream, and the reader must go on to the next.
    before.push_back({"IDAT", {}});
    // A stream of 150000 bytes goes out as 65536, 65536 and 18928. The cuts fall anywhere in the
    // compressed data, so the reader can't count on a chunk ending with a row.
    for (std::size_t at = 0; at < stream.size(); at += 1 << 16) {
        const auto end = stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + (1 << 16)));
        before.push_back({"IDAT", std::vector<char>(stream.begin() + static_cast<std::ptrdiff_t>(at), end)});
    }
    before.insert(before.end(), after.begin(), after.end());
    return fileOf(before);
}

// The bytes of filtered rows an image not interlaced inflates to, as its header gives it.
std::size_t filteredBytes(const std::vector<char>& bytes)
{
    const PngKind kind = kindOf(bytes);
    // Samples per pixel by colour type: 3 for RGB, 2 for grey with alpha, 4 for RGBA, and 1 for
    // grey and palette.
    const int samples = kind.colourType == 2 ? 3 : kind.colourType == 4 ? 2 : kind.colourType == 6 ? 4 : 1;
    const std::size_t rowBits = std::size_t(bigEndianAt(bytes, 16)) * std::size_t(samples * kind.bitDepth);
    // Each row is rounded up to whole bytes and has one more for its filter: 64 by 40 in 8-bit
    // RGBA gives 40 * (256 + 1) = 10280.
    return std::size_t(bigEndianAt(bytes, 20)) * ((rowBits + 7) / 8 + 1);
}

// Our reading equals OpenImageIO's (libpng's), value for value at 16 bits, row by row.
void expectReadAsOpenImageIOReadsIt(const std::filesystem::path& path)
{
    const image_files::LoadedImage loaded = image_files::readImage(path);
    // Without this OpenImageIO multiplies the colours by alpha, and the comparison would fail
    // wherever alpha is below 1, since our reader leaves them as stored.
    OIIO::ImageSpec asStored;
    asStored.attribute("oiio:UnassociatedAlpha", 1);
    auto input = OIIO::ImageInput::open(path.string(), &asStored);
    ASSERT_TRUE(input) << OIIO::geterror();
    const OIIO::ImageSpec header = input->spec();
    ASSERT_EQ(loaded.image.width(), header.width);
    ASSERT_EQ(loaded.image.height(), header.height);
    EXPECT_EQ(loaded.fileDepth, header.format == OIIO::TypeDesc::UINT16 ? host::PixelDepth::Short : host::PixelDepth::Byte);
    EXPECT_EQ(loaded.hasAlpha, header.nchannels == 2 || header.nchannels == 4);
    const int channels = header.nchannels;
    // One row at a time, so a second huge image need not be held in memory next to ours.
    std::vector<std::uint16_t> row(static_cast<std::size_t>(header.width * channels));
    for (int fileRow = 0; fileRow < header.height; ++fileRow) {
        ASSERT_TRUE(input->read_scanlines(0, 0, fileRow, fileRow + 1, 0, 0, channels, OIIO::TypeDesc::UINT16, row.data()))
            << input->geterror();
        // The file's first row is the image's last, as its rows count from the bottom.
        const int y = header.height - 1 - fileRow;
        for (int x = 0; x < header.width; ++x) {
            const std::uint16_t* pixel = row.data() + static_cast<std::ptrdiff_t>(x * channels);
            const bool alpha = channels == 2 || channels == 4;
            for (int c = 0; c < 4; ++c) {
                // Alpha is the last channel when there is one and 65535 when not. Grey goes to all
                // three colours: with 2 channels, c = 0 to 2 take pixel[0] and c = 3 takes
                // pixel[1].
                const long expected = c == 3 ? (alpha ? pixel[channels - 1] : 65535) : pixel[channels < 3 ? 0 : c];
                const long read = std::lround(loaded.image.channel(x, y, c) * 65535.0f);
                // A plain comparison, with gtest called on a mismatch alone, since an image has
                // tens of millions of values. FAIL() returns at the first one, so a broken read
                // gives one report and not a flood.
                if (read != expected) {
                    FAIL() << path.filename() << ": " << x << "," << fileRow << " channel " << c << " is " << read
                           << ", not " << expected;
                }
            }
        }
    }
}

// Size and format must inflate to more than kInflateWholeUpTo, which the test asserts.
struct HugeCase {
    const char* name;
    int width;
    int height;
    OIIO::TypeDesc format;
    int channels;
    bool ours;  // else libpng's, through OpenImageIO: every filter, in chunks of 8 KiB
};

class HugePng : public ::testing::TestWithParam<HugeCase> {};

// Images too large to inflate whole are read as OpenImageIO reads them, at every depth.
TEST_P(HugePng, ReadsAsOpenImageIOReadsIt)
{
    const HugeCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path file = folder / "huge.png";
    if (c.ours) {
        host::Image image(c.format == OIIO::TypeDesc::UINT16 ? host::PixelDepth::Short : host::PixelDepth::Byte,
                          {0, 0, c.width, c.height});
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const Rgba colour = detailColour(x, y);
                for (int ch = 0; ch < 4; ++ch) image.setChannel(x, y, ch, colour[std::size_t(ch)]);
            }
        }
        image_files::writeImage(file, image, true);
    } else {
        writeTestImage(file, c.width, c.height, detailColour, c.format, c.channels);
    }
    const std::vector<char> bytes = bytesOf(file);
    // filteredBytes() counts rows of a plain image, and would be wrong for interlace passes.
    ASSERT_EQ(kindOf(bytes).interlaced, false);
    // Guards what the test is for: should the limit be raised above these images, they would be
    // inflated whole and the reading by strips would go untested without notice.
    ASSERT_GT(filteredBytes(bytes), image_files::png::kInflateWholeUpTo);
    expectReadAsOpenImageIOReadsIt(file);
}

// The 16-bit image needs about half the rows, as its rows are twice as long: 4100 * 16385 =
// 67178500 bytes at 8 bits, and 2100 * 32769 = 68814900 at 16.
INSTANTIATE_TEST_SUITE_P(Streamed, HugePng,
                         ::testing::Values(HugeCase{"libpng_rgba8", 4096, 4100, OIIO::TypeDesc::UINT8, 4, false},
                                           HugeCase{"libpng_rgba16", 4096, 2100, OIIO::TypeDesc::UINT16, 4, false},
                                           HugeCase{"ours_rgba8", 4096, 4100, OIIO::TypeDesc::UINT8, 4, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// A file damaged the same way is refused in the same words whether it is inflated whole or a
// strip at a time, with one line and nothing from a library.
TEST(CorruptPng, HugeAndSmallFilesAreRefusedAlike)
{
    ScratchFolder folder;
    // Same colours and format as the huge one, so that the size alone decides how each is
    // inflated.
    writeTestImage(folder / "small.png", 64, 40, detailColour, OIIO::TypeDesc::UINT8, 4);
    writeTestImage(folder / "huge.png", 4096, 4160, detailColour, OIIO::TypeDesc::UINT8, 4);
    // Gives a change for restreamed(). The header's data begins with the width, so the height is
    // at 4. A change of -1 is cast to unsigned and wraps round when added, so 40 becomes 39.
    // `change` is captured by value, because the inner lambda outlives this call.
    const auto withHeight = [](int change) {
        return [change](std::vector<char>& header, std::vector<char>&) {
            const std::uint32_t height = bigEndianAt(header, 4) + static_cast<std::uint32_t>(change);
            std::vector<char> bytes;
            appendBigEndian(bytes, height);
            std::copy(bytes.begin(), bytes.end(), header.begin() + 4);
        };
    };
    using Change = std::function<std::vector<char>(const std::vector<char>&)>;
    // What a changed byte inside the stream makes of it depends on the byte.
    const char* const kAnyImageDataFault = "";
    // Every damage returns a new vector and leaves the bytes it was given alone, so the cases
    // don't build on one another.
    const struct {
        const char* name;
        Change damage;
        const char* says;  // null: read
    } cases[] = {
        {"cut in its image data",
         [](const std::vector<char>& bytes) { return std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)); },
         "the PNG file is cut short"},
        {"a byte changed in its image data",
         [](std::vector<char> bytes) {
             // The middle of the file falls in the image data, which takes up nearly all of it.
             // The chunk's CRC is left as it was, so the fault must be found there, before the
             // data is judged.
             bytes[bytes.size() / 2] ^= 0x24;
             return bytes;
         },
         "its IDAT chunk fails its CRC check: the file is corrupt"},
        {"framed anew, in other chunks",
         [](const std::vector<char>& bytes) { return restreamed(bytes, [](std::vector<char>&, std::vector<char>&) {}); },
         nullptr},
        {"its stream cut in half, chunks whole",
         [](const std::vector<char>& bytes) {
             // With the chunks whole again, the file's structure no longer shows the cut; it has
             // to be noticed that the zlib stream never reaches its end.
             return restreamed(bytes, [](std::vector<char>&, std::vector<char>& stream) { stream.resize(stream.size() / 2); });
         },
         "its image data is corrupt"},
        {"a byte changed in its stream, CRCs good",
         [](const std::vector<char>& bytes) {
             return restreamed(bytes, [](std::vector<char>&, std::vector<char>& stream) { stream[stream.size() / 2] ^= 0x24; });
         },
         kAnyImageDataFault},
        {"its Adler-32 changed",
         [](const std::vector<char>& bytes) {
             // The last 4 bytes of a zlib stream are the Adler-32 of what it inflates to. The rows
             // are all there and right, so this is refused only if the stream is read past them to
             // its end.
             return restreamed(bytes, [](std::vector<char>&, std::vector<char>& stream) { stream.back() ^= 1; });
         },
         "its image data is corrupt"},
        {"its Adler-32 cut off",
         [](const std::vector<char>& bytes) {
             return restreamed(bytes, [](std::vector<char>&, std::vector<char>& stream) { stream.resize(stream.size() - 4); });
         },
         "its image data is corrupt"},
        {"a row more in its header", [&](const std::vector<char>& bytes) { return restreamed(bytes, withHeight(1)); },
         "its image data ends before its last row"},
        {"a row fewer in its header", [&](const std::vector<char>& bytes) { return restreamed(bytes, withHeight(-1)); },
         "its image data runs past its last row"},
    };
    // The same expected words serve both files, which is how the two ways of reading are held to
    // the same messages.
    for (const char* name : {"small.png", "huge.png"}) {
        const std::vector<char> whole = bytesOf(folder / name);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + ", " + c.name);
            const std::vector<char> damaged = c.damage(whole);
            // 33 bytes are the signature and the whole header chunk, enough for the fields that
            // kindOf() and filteredBytes() read.
            if (damaged.size() > 33 && kindOf(damaged).colourType == 6) {
                // Each file is read the way its name says, damaged or not.
                const bool huge = filteredBytes(damaged) > image_files::png::kInflateWholeUpTo;
                ASSERT_EQ(huge, std::string(name) == "huge.png");
            }
            const std::filesystem::path file = folder / "damaged.png";
            writeBytes(file, damaged);
            // Stays empty when the file is read without an error, which is what the undamaged case
            // expects.
            std::string message;
            const std::string printed = standardErrorOf([&] {
                try {
                    image_files::readImage(file);
                } catch (const image_files::FileError& error) {
                    message = error.what();
                }
            });
            EXPECT_EQ(printed, "");
            if (c.says == nullptr) {
                EXPECT_EQ(message, "");
                // Being read is not enough for the file framed anew: its pixels must match too, in
                // spite of the empty chunk and the new cuts.
                expectReadAsOpenImageIOReadsIt(file);
                continue;
            }
            // Compares pointers, not text: it asks whether the case was given that very constant.
            if (c.says != kAnyImageDataFault) {
                EXPECT_EQ(message, "cannot read " + file.string() + ": " + c.says);
                continue;
            }
            const std::string prefix = "cannot read " + file.string() + ": its image data ";
            // The changed byte may break the compressed codes, or leave them valid but inflating
            // to too little or too much. Any of the three messages will do, but nothing beyond
            // them.
            EXPECT_TRUE(message == prefix + "is corrupt" || message == prefix + "ends before its last row" ||
                        message == prefix + "runs past its last row")
                << message;
        }
    }
}

}  // namespace
}  // namespace vekt::testing
