// The same frame written again is the same file to the byte, whatever the format, the process
// and the chunk of frames it was rendered in: nothing in a file says when, where or under which
// temporary name it was written.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

struct FormatCase {
    const char* name;
    const char* extension;
    std::vector<std::string> depth;  // --depth, when not the input's
};

std::string bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A keyframed filter over a sequence, so that every frame differs.
ProgramRun renderChunk(const ScratchFolder& folder, const std::string& output,
                       const FormatCase& format, const std::string& frames)
{
    std::vector<std::string> arguments = {
        "render",   "Invert",
        "-i",       folder.file("in.#.png"),
        "-o",       folder.file(output + "/out.#." + format.extension),
        "--frames", frames,
        "--set",    "BlendAmount@1=0.2",
        "--set",    "BlendAmount@6=0.9"};
    arguments.insert(arguments.end(), format.depth.begin(), format.depth.end());
    return vektRender(arguments);
}

class ReproducibleFiles : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ReproducibleFiles, AreTheSameBytesInEveryChunking)
{
    VEKT_REQUIRE_PLUGIN("vekt.Invert");
    const FormatCase& format = GetParam();
    ScratchFolder folder;
    for (int frame = 1; frame <= 6; ++frame) {
        // 64x32: OpenJPEG writes smaller images that it cannot read back.
        writeTestImage(
            folder / ("in." + std::to_string(frame) + ".png"), 64, 32, [&](int x, int y) {
                return Rgba{static_cast<float>(frame) / 6.0f, static_cast<float>(x) / 64.0f,
                            static_cast<float>(y) / 32.0f, 0.5f + static_cast<float>(x) / 128.0f};
            });
    }
    // Three renders: the whole job, and the same frames in chunks cut at two other places.
    const std::vector<std::pair<std::string, std::vector<std::string>>> chunkings = {
        {"whole", {"1-6"}}, {"halves", {"1-3", "4-6"}}, {"uneven", {"1-1", "2-5", "6"}}};
    for (const auto& [name, chunks] : chunkings) {
        std::filesystem::create_directory(folder / name);
        for (const std::string& chunk : chunks) {
            const ProgramRun run = renderChunk(folder, name, format, chunk);
            ASSERT_EQ(run.status, 0) << name << " " << chunk << ": " << run.err;
        }
    }

    for (int frame = 1; frame <= 6; ++frame) {
        const std::string file = "out." + std::to_string(frame) + "." + format.extension;
        const std::string whole = bytesOf(folder / "whole" / file);
        ASSERT_FALSE(whole.empty()) << file;
        EXPECT_TRUE(whole == bytesOf(folder / "halves" / file))
            << file << " differs between chunkings";
        EXPECT_TRUE(whole == bytesOf(folder / "uneven" / file))
            << file << " differs between chunkings";
    }
    for (const auto& [name, chunks] : chunkings) {
        EXPECT_EQ(ScratchFolder::contentsOf(folder / name).size(), 6u)
            << "more than the frames in " << name;
    }

    // Renders a second apart would still differ if a time were stamped in: look for one.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    auto input = OIIO::ImageInput::open(
        (folder / "whole" / ("out.1." + std::string(format.extension))).string());
    ASSERT_TRUE(input) << OIIO::geterror();
    for (const OIIO::ParamValue& attribute : input->spec().extra_attribs) {
        const std::string value = attribute.get_string();
        EXPECT_FALSE(attribute.name() == "DateTime" && !value.empty()) << "written at " << value;
        EXPECT_EQ(value.find("vekt-partial"), std::string::npos)
            << attribute.name() << " = " << value;
        if (host[0] != '\0') {
            EXPECT_EQ(value.find(host), std::string::npos)
                << attribute.name() << " names the host: " << value;
        }
    }
}

struct SignatureCase {
    const char* name;
    const char* extension;
    std::size_t offset;
    std::string signature;  // the bytes at `offset` that say what the file is
};

class FormatByName : public ::testing::TestWithParam<SignatureCase> {};

// Files are written under a temporary name first; still each is the kind its name says.
TEST_P(FormatByName, IsTheKindOfFileItsNameSays)
{
    VEKT_REQUIRE_PLUGIN("vekt.TestPattern");
    ScratchFolder folder;
    const std::string file = folder.file(std::string("bars.") + GetParam().extension);
    const ProgramRun run = vektRender({"render", "TestPattern", "--size", "64x32", "-o", file});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = bytesOf(file);
    ASSERT_GE(bytes.size(), GetParam().offset + GetParam().signature.size());
    EXPECT_EQ(bytes.substr(GetParam().offset, GetParam().signature.size()), GetParam().signature);
}

// (HEIF's own HEVC output is left out: its encoder leaks under the leak checker.)
INSTANTIATE_TEST_SUITE_P(Kinds, FormatByName,
                         ::testing::Values(SignatureCase{"avif", "avif", 4, "ftypavif"},
                                           SignatureCase{"avif_upper_case", "AVIF", 4, "ftypavif"},
                                           SignatureCase{"jp2", "jp2", 4, "jP  "},
                                           SignatureCase{"j2k", "j2k", 0, "\xff\x4f\xff\x51"}),
                         [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Formats, ReproducibleFiles,
    ::testing::Values(
        FormatCase{"png", "png", {}}, FormatCase{"exr_half", "exr", {"--depth", "half"}},
        FormatCase{"exr_float", "exr", {"--depth", "float"}}, FormatCase{"tiff", "tif", {}},
        FormatCase{"tiff_short", "tif", {"--depth", "short"}}, FormatCase{"jpeg", "jpg", {}},
        FormatCase{"dpx", "dpx", {}}, FormatCase{"sgi", "sgi", {}}, FormatCase{"targa", "tga", {}},
        FormatCase{"bmp", "bmp", {}}, FormatCase{"webp", "webp", {}},
        FormatCase{"jpeg2000", "jp2", {}}, FormatCase{"ppm", "ppm", {}},
        FormatCase{"radiance", "hdr", {"--depth", "float"}},
        FormatCase{"fits", "fits", {"--depth", "float"}}, FormatCase{"avif", "avif", {}},
        FormatCase{"gif", "gif", {}}, FormatCase{"iff", "iff", {}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vekt::testing
