// vekt-render against input an attacker or an unlucky user gives it: frame numbers at and past
// the ends of an int, outputs that would land on an input at some later frame, files cut short
// or claiming sizes beyond any memory, files that are not files. Each exits non-zero with one
// message naming the thing and its limit, quickly, and changes nothing on disk.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

std::string contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file under the folder with what it holds, so that a test sees any change.
std::map<std::string, std::string> snapshot(const ScratchFolder& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : folder.contents()) {
        const auto path = folder.path() / name;
        const auto status = std::filesystem::symlink_status(path);
        files[name] = std::filesystem::is_regular_file(status) ? contentsOf(path) : std::string("(not a file)");
    }
    return files;
}

PixelColour gradient()
{
    return [](int x, int y) {
        return Rgba{static_cast<float>(x % 17) / 16.0f, static_cast<float>(y % 13) / 12.0f, 0.25f, 1.0f};
    };
}

// A complete PNG (signature, IHDR, one small IDAT, IEND, each with its CRC) whose header claims
// a size far beyond memory.
void writeClaimingPng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height)
{
    std::string bytes = "\x89PNG\r\n\x1a\n";
    const auto crc = [](const std::string& data) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (unsigned char byte : data) {
            c ^= byte;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        bytes += be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc(type + data));
    };
    chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5));
    chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    chunk("IEND", "");
    std::ofstream(path, std::ios::binary) << bytes;
}

struct HostileCase {
    const char* name;
    // "{dir}" is the test's folder: in.png, a still x.0003.png, a sequence s.1.png to s.3.png,
    // a still c.2.png, link.png (a hard link to in.png), huge.png (a complete PNG claiming
    // 30000 x 30000 pixels), wide.png (claiming 20000 x 1000), and a named pipe pipe.png.
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> says;
};

class HostileRenders : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override
    {
        writeTestImage(folder / "in.png", 8, 6, gradient());
        writeTestImage(folder / "x.0003.png", 8, 6, gradient());
        writeTestImage(folder / "c.2.png", 8, 6, gradient());
        for (int frame = 1; frame <= 3; ++frame) {
            writeTestImage(folder / ("s." + std::to_string(frame) + ".png"), 8, 6, gradient());
        }
        std::filesystem::create_hard_link(folder / "in.png", folder / "link.png");
        writeClaimingPng(folder / "huge.png", 30000, 30000);
        writeClaimingPng(folder / "wide.png", 20000, 1000);
        ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0644), 0);
    }

    std::vector<std::string> arguments() const
    {
        std::vector<std::string> result;
        for (std::string argument : GetParam().arguments) {
            for (auto at = argument.find("{dir}"); at != std::string::npos; at = argument.find("{dir}")) {
                argument.replace(at, 5, folder.path().string());
            }
            result.push_back(argument);
        }
        return result;
    }

    ScratchFolder folder;
};

TEST_P(HostileRenders, FailWithOneMessageNamingTheLimitAndChangeNothing)
{
    const auto before = snapshot(folder);
    const ProgramRun run = vektRender(arguments());
    EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines.front().starts_with("vekt-render: ")) << lines.front();
    for (std::string said : GetParam().says) {
        if (const auto at = said.find("{dir}"); at != std::string::npos) said.replace(at, 5, folder.path().string());
        EXPECT_NE(lines.front().find(said), std::string::npos) << "\"" << said << "\" not in: " << lines.front();
    }
    EXPECT_EQ(snapshot(folder), before);
}

const std::string in = "{dir}/in.png";
const std::string out = "{dir}/o.png";
const std::string outs = "{dir}/o.####.png";
const std::string frameLimit = "frame numbers go from -999999999 to 999999999";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileRenders,
    ::testing::Values(
        // Frame numbers and counts.
        HostileCase{"frames_at_the_end_of_an_int", {"render", "Invert", "-i", in, "-o", outs, "--frames", "2147483646-2147483647"}, 2,
                    {"--frames 2147483646-2147483647", frameLimit}},
        HostileCase{"last_int_frame_to_one_file", {"render", "Invert", "-i", in, "-o", out, "--frames", "2147483647"}, 2,
                    {frameLimit}},
        HostileCase{"frames_past_64_bits", {"render", "Invert", "-i", in, "-o", outs, "--frames", "1-99999999999999999999"}, 2,
                    {frameLimit}},
        HostileCase{"frames_from_minus_to_plus_two_billion", {"render", "Invert", "-i", in, "-o", outs, "--frames", "-2000000000-2000000000"}, 2,
                    {frameLimit}},
        HostileCase{"frames_one_past_the_largest", {"render", "Invert", "-i", in, "-o", outs, "--frames", "1000000000"}, 2,
                    {frameLimit}},
        HostileCase{"more_frames_than_one_command_renders", {"render", "Invert", "-i", in, "-o", outs, "--frames", "-500000-500000"}, 2,
                    {"1000001 frames are more than the 1000000 one command renders"}},
        // Outputs over inputs, at any frame.
        HostileCase{"sequence_over_a_still_at_its_third_frame", {"render", "Invert", "-i", "{dir}/x.0003.png", "-o", "{dir}/x.####.png", "--frames", "1-5"}, 2,
                    {"would write over the input {dir}/x.0003.png"}},
        HostileCase{"transition_over_its_to_still_at_the_second_frame",
                    {"render", "LinearWipe", "--from", "{dir}/s.#.png", "--to", "{dir}/c.2.png", "-o", "{dir}/c.#.png"}, 2,
                    {"would write over the input {dir}/c.2.png"}},
        HostileCase{"sequence_over_itself", {"render", "Invert", "-i", "{dir}/s.#.png", "-o", "{dir}/s.#.png"}, 2,
                    {"would write over the input {dir}/s.#.png"}},
        HostileCase{"a_hard_link_to_the_input", {"render", "Invert", "-i", in, "-o", "{dir}/link.png"}, 2,
                    {"would write over the input {dir}/in.png"}},
        // Sizes beyond the largest image, refused before any memory is taken.
        HostileCase{"png_claiming_30000_square", {"render", "Invert", "-i", "{dir}/huge.png", "-o", out}, 1,
                    {"cannot read {dir}/huge.png", "30000 x 30000 pixels", "16384 pixels a side"}},
        HostileCase{"png_wider_than_the_largest_side", {"render", "Invert", "-i", "{dir}/wide.png", "-o", out}, 1,
                    {"cannot read {dir}/wide.png", "20000 x 1000 pixels"}},
        HostileCase{"generator_beyond_the_host_window", {"render", "SolidColor", "--size", "16384x16384", "-o", out}, 2,
                    {"--size 16384x16384", "268435456 pixels are more than the largest image has (134217728"}},
        // Inputs that are not regular files, and outputs that are not.
        HostileCase{"endless_device_input", {"render", "Invert", "-i", "/dev/zero", "-o", out}, 1,
                    {"cannot read /dev/zero: it is not a regular file"}},
        HostileCase{"named_pipe_input", {"render", "Invert", "-i", "{dir}/pipe.png", "-o", out}, 1,
                    {"cannot read {dir}/pipe.png: it is not a regular file"}},
        HostileCase{"named_pipe_output", {"render", "Invert", "-i", in, "-o", "{dir}/pipe.png"}, 1,
                    {"cannot write {dir}/pipe.png: it is not a regular file"}}),
    [](const auto& hostile) { return std::string(hostile.param.name); });

// A device node of the test's own, standing for /dev/null, stays the device it was.
TEST(HostileOutputs, ADeviceIsNotReplaced)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, gradient());
    const auto device = folder / "null.png";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "making a device node needs root: " << std::strerror(errno);
    }
    const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file("in.png"), "-o", device.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errorLines(), std::vector<std::string>{"vekt-render: cannot write " + device.string() +
                                                         ": it is not a regular file"});
    struct stat status {};
    ASSERT_EQ(stat(device.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(folder.contents(), (std::vector<std::string>{"in.png", "null.png"}));
}

// The frames at either end of the limit render, each to its own file, and the frame after the
// last is never reached.
TEST(HostileOutputs, TheLargestFrameNumbersRender)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, gradient());
    for (const char* frames : {"999999998-999999999", "-999999999--999999998"}) {
        const ProgramRun run =
            vektRender({"render", "Invert", "-i", folder.file("in.png"), "-o", folder.file("o.#.png"), "--frames", frames});
        EXPECT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(folder.contents(), (std::vector<std::string>{"in.png", "o.-999999998.png", "o.-999999999.png",
                                                           "o.999999998.png", "o.999999999.png"}));
}

// The limit on frames a command renders holds for the frames rendered: a sequence whose files
// lie far apart renders the frames chosen, and only its whole span is refused.
TEST(HostileOutputs, TheFrameLimitCountsTheFramesRenderedNotTheSpanOnDisk)
{
    ScratchFolder folder;
    for (const char* name : {"s.1.png", "s.999999999.png"}) writeTestImage(folder / name, 4, 4, gradient());
    for (const char* frames : {"1", "999999999"}) {
        const ProgramRun run = vektRender(
            {"render", "Invert", "-i", folder.file("s.#.png"), "-o", folder.file("o.#.png"), "--frames", frames});
        EXPECT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(folder.contents(),
              (std::vector<std::string>{"o.1.png", "o.999999999.png", "s.1.png", "s.999999999.png"}));
    const ProgramRun whole = vektRender({"render", "Invert", "-i", folder.file("s.#.png"), "-o", folder.file("o.#.png")});
    EXPECT_EQ(whole.status, 2);
    ASSERT_EQ(whole.errorLines().size(), 1u) << whole.err;
    EXPECT_NE(whole.err.find("the input frames run 1-999999999"), std::string::npos) << whole.err;
    EXPECT_NE(whole.err.find("choose frames with --frames"), std::string::npos) << whole.err;
}

// An image within the size limit that the memory the program may have cannot hold ends it with
// one plain message, not a bare exception name.
TEST(HostileOutputs, RunningOutOfMemoryIsSaidPlainly)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
    if (std::getenv("ASAN_OPTIONS") != nullptr) GTEST_SKIP() << "the address sanitizer needs unlimited address space";
    ScratchFolder folder;
    const ProgramRun run = runProgram({"prlimit", "--as=3000000000", VEKT_RENDER_PROGRAM, "render", "SolidColor", "--size",
                                       "16384x8192", "--depth", "float", "-o", folder.file("big.exr"), "--plugin-path",
                                       bundleFolder().string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.errorLines(), std::vector<std::string>{"vekt-render: out of memory: the images of this render need more "
                                                         "memory than the program may have"});
    EXPECT_TRUE(folder.contents().empty());
}

// Time Slice renders at 8 bits only: asked for float, it says so in one line and writes float
// values, each exactly one of its 8-bit values.
TEST(HostileOutputs, TimeSliceAtFloatIsWrittenAsFloatWithANote)
{
    VEKT_REQUIRE_PLUGIN("vekt.am.qrx.timeslice");
    ScratchFolder folder;
    for (int frame = 0; frame < 20; ++frame) {
        writeTestImage(folder / ("in." + std::to_string(frame) + ".png"), 16, 16,
                       uniform({static_cast<float>(frame * 12) / 255.0f, 0.5f, 0.25f, 1.0f}));
    }
    const ProgramRun run = vektRender({"render", "TimeSlice", "-i", folder.file("in.#.png"), "--frames", "2", "-o",
                                       folder.file("slices.exr"), "--depth", "float", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.errorLines(), std::vector<std::string>{"vekt-render: note: TimeSlice renders at byte depth only; "
                                                         "its output is written at float depth as --depth asks"});
    const ProgramRun bytes = vektRender({"render", "TimeSlice", "-i", folder.file("in.#.png"), "--frames", "2", "-o",
                                         folder.file("slices.png")});
    ASSERT_EQ(bytes.status, 0) << bytes.err;
    const PixelFile floats = readPixels(folder / "slices.exr");
    const PixelFile reference = readPixels(folder / "slices.png");
    EXPECT_EQ(floats.format, OIIO::TypeDesc::FLOAT);
    ASSERT_EQ(floats.width, reference.width);
    ASSERT_EQ(floats.height, reference.height);
    for (int y = 0; y < floats.height; ++y) {
        for (int x = 0; x < floats.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(floats.at(x, y)[c], reference.at(x, y)[c], 1e-6f) << x << "," << y << " channel " << c;
            }
        }
    }
}

struct WindowCase {
    const char* name;
    int x, y, width, height;                                // the data window
    int displayX, displayY, displayWidth, displayHeight;  // the display window
};

class ExrWindows : public ::testing::TestWithParam<WindowCase> {};

// An OpenEXR's overscan or crop: the output's pixels sit where the input's did, in the same
// display window, each the input's pixel inverted.
TEST_P(ExrWindows, AreCarriedThroughToTheOutput)
{
    const WindowCase& w = GetParam();
    ScratchFolder folder;
    {
        OIIO::ImageSpec layout(w.width, w.height, 4, OIIO::TypeDesc::FLOAT);
        layout.x = w.x;
        layout.y = w.y;
        layout.full_x = w.displayX;
        layout.full_y = w.displayY;
        layout.full_width = w.displayWidth;
        layout.full_height = w.displayHeight;
        std::vector<float> pixels;
        for (int y = 0; y < w.height; ++y) {
            for (int x = 0; x < w.width; ++x) {
                pixels.insert(pixels.end(), {static_cast<float>(x) / 32.0f, static_cast<float>(y) / 32.0f, 0.25f, 1.0f});
            }
        }
        auto output = OIIO::ImageOutput::create(folder.file("in.exr"));
        ASSERT_TRUE(output && output->open(folder.file("in.exr"), layout));
        ASSERT_TRUE(output->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
        ASSERT_TRUE(output->close());
    }
    const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file("in.exr"), "-o", folder.file("out.exr")});
    ASSERT_EQ(run.status, 0) << run.err;
    auto input = OIIO::ImageInput::open(folder.file("out.exr"));
    ASSERT_TRUE(input) << OIIO::geterror();
    const OIIO::ImageSpec& header = input->spec();
    EXPECT_EQ(std::vector<int>({header.x, header.y, header.width, header.height}), std::vector<int>({w.x, w.y, w.width, w.height}));
    EXPECT_EQ(std::vector<int>({header.full_x, header.full_y, header.full_width, header.full_height}),
              std::vector<int>({w.displayX, w.displayY, w.displayWidth, w.displayHeight}));
    input->close();
    const PixelFile written = readPixels(folder / "out.exr");
    for (int y = 0; y < w.height; ++y) {
        for (int x = 0; x < w.width; ++x) {
            ASSERT_NEAR(written.at(x, y)[0], 1.0f - static_cast<float>(x) / 32.0f, 1e-3f) << x << "," << y;
            ASSERT_NEAR(written.at(x, y)[1], 1.0f - static_cast<float>(y) / 32.0f, 1e-3f) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExrWindows,
                         ::testing::Values(WindowCase{"overscan", -4, -2, 24, 12, 0, 0, 16, 8},
                                           WindowCase{"crop", 3, 2, 6, 5, 0, 0, 16, 8},
                                           WindowCase{"display_off_the_origin", 10, 20, 8, 4, 10, 20, 8, 4}),
                         [](const auto& windowCase) { return std::string(windowCase.param.name); });

TEST(HostileOutputs, ANameOf244CharactersIsWritten)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, gradient());
    const std::string name = std::string(240, 'n') + ".png";
    const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file("in.png"), "-o", folder.file(name)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder.contents(), (std::vector<std::string>{"in.png", name}));
    EXPECT_EQ(readPixels(folder / name).width, 4);
}

// Cut at a tenth, at half and a few bytes short of the end, a file of every format the program
// reads is refused with its name, in one line, and nothing is written.
struct CutCase {
    const char* extension;
    double kept;
};

class CutInputs : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutInputs, AreRefusedWithTheFileName)
{
    ScratchFolder folder;
    const std::string whole = folder.file(std::string("whole.") + GetParam().extension);
    writeTestImage(whole, 64, 48, [](int x, int y) {
        return Rgba{static_cast<float>((x * 7 + y * 3) % 256) / 255.0f, static_cast<float>((x * y) % 256) / 255.0f,
                    static_cast<float>((x ^ y) % 256) / 255.0f, 1.0f};
    }, OIIO::TypeDesc::UINT8, 3);
    const std::string bytes = contentsOf(whole);
    const std::string cut = folder.file(std::string("cut.") + GetParam().extension);
    const auto keep = GetParam().kept < 1.0 ? static_cast<std::size_t>(static_cast<double>(bytes.size()) * GetParam().kept) : bytes.size() - 4;
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, keep);
    const ProgramRun run = vektRender({"render", "Invert", "-i", cut, "-o", folder.file("o.png")});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines.front().starts_with("vekt-render: cannot read " + cut + ": ")) << lines.front();
    EXPECT_FALSE(std::filesystem::exists(folder / "o.png"));
}

std::vector<CutCase> cutCases()
{
    std::vector<CutCase> cases;
    for (const char* extension : {"png", "jpg", "tif", "exr", "bmp", "tga", "hdr", "ppm", "dpx", "sgi"}) {
        for (const double kept : {0.1, 0.5, 1.0}) {
            // A TGA file's last bytes are its optional footer: without them it is a whole TGA 1.0 file.
            if (kept == 1.0 && std::string(extension) == "tga") continue;
            cases.push_back({extension, kept});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, CutInputs, ::testing::ValuesIn(cutCases()), [](const auto& cutCase) {
    const double kept = cutCase.param.kept;
    return std::string(cutCase.param.extension) + (kept < 1.0 ? "_at_" + std::to_string(static_cast<int>(kept * 100)) + "_percent" : "_short_of_the_end");
});

}  // namespace
}  // namespace vekt::testing
