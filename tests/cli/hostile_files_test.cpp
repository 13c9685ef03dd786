// vekt-render against image files made to break the image library's readers: each file the
// command-line fuzzer found crashing, hanging or exhausting a reader (kept among its replayed
// inputs), and files of the formats it does not read at all. Each is refused like any corrupt
// file: exit status 1, one line naming the file and why, and no output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// The image file inside one of the command-line fuzzer's kept inputs, whose first byte picks
// the file's extension and whose second counts the option text that follows before the file.
std::string imageOfFuzzInput(const std::string& name)
{
    const std::filesystem::path path =
        std::filesystem::path(VEKT_SOURCE_DIR) / "tests/fuzz/command_line_regressions" / name;
    std::ifstream in(path, std::ios::binary);
    const std::string input{std::istreambuf_iterator<char>(in), {}};
    if (input.size() < 2) return {};
    const std::size_t text = std::min<std::size_t>(static_cast<unsigned char>(input[1]), input.size() - 2);
    return input.substr(2 + text);
}

struct HostileFile {
    const char* name;
    const char* fuzzInput;  // the kept input whose image file it is
    const char* file;       // what it is called
    const char* says;       // what the message says after the file's name
};

class HostileFiles : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileFiles, AreRefusedAsCorruptFilesAre)
{
    ScratchFolder folder;
    const std::string bytes = imageOfFuzzInput(GetParam().fuzzInput);
    ASSERT_FALSE(bytes.empty()) << GetParam().fuzzInput;
    const std::string input = folder.file(GetParam().file);
    std::ofstream(input, std::ios::binary) << bytes;
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = vektRender({"render", "Invert", "-i", input, "-o", folder.file("out.png")});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines.front().starts_with("vekt-render: cannot read " + input + ": ")) << lines.front();
    EXPECT_NE(lines.front().find(GetParam().says), std::string::npos) << lines.front();
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Readers, HostileFiles,
    ::testing::Values(
        HostileFile{"dpx_user_data_past_the_end", "dpx-user-data-beyond-the-file", "f.dpx",
                    "bytes of user data, more than the file's"},
        HostileFile{"cineon_user_data_past_the_end", "cineon-user-data-beyond-the-file", "f.cin",
                    "bytes of user data, more than the file's"},
        HostileFile{"sgi_no_bytes_a_channel", "sgi-no-bytes-a-channel", "f.sgi", "which no SGI image has"},
        HostileFile{"sgi_rows_of_no_bytes", "sgi-rows-of-no-bytes", "f.sgi",
                    "its table of rows names rows outside the file or of no length"},
        HostileFile{"rla_channels_of_no_bits", "rla-channels-of-no-bits", "f.rla",
                    "its header names 2 channels of 0 bits"},
        HostileFile{"rla_channel_type_unknown_to_its_reader", "rla-channel-type-unknown-to-its-reader",
                    "f.rla", "its size is -14 x -10"},
        HostileFile{"dds_channel_without_bits", "dds-channel-without-bits", "f.dds",
                    "gives a channel of its pixels no bits"},
        HostileFile{"dds_premultiplied_with_alpha_of_zero", "dds-premultiplied-alpha-of-zero", "f.dds",
                    "names DXT4 (premultiplied)"},
        HostileFile{"gif_screen_past_the_largest_image", "gif-screen-beyond-the-library", "f.gif",
                    "its GIF screen is too large: it is 64264 x 65529 pixels"},
        HostileFile{"iff_origin_away_from_zero", "iff-origin-away-from-zero", "f.iff",
                    "its header puts its pixels away from the origin"},
        HostileFile{"iff_channels_beyond_rgba", "iff-channels-beyond-rgba", "f.iff",
                    "names channels, a depth or a compression no IFF image has"},
        HostileFile{"iff_runs_past_the_tile", "iff-runs-past-the-tile", "f.iff",
                    "its tile at 0,0 holds other than the pixels it covers"},
        HostileFile{"iff_runs_corrupting_the_heap", "iff-runs-corrupting-the-heap", "f.iff",
                    "its tile at 0,0 holds other than the pixels it covers"},
        HostileFile{"iff_size_past_the_largest_image", "iff-size-beyond-the-largest-image", "f.iff",
                    "it is 134217744 x 268435468 pixels, and the largest image is"},
        HostileFile{"iff_chunk_past_the_end", "iff-chunk-beyond-the-file", "f.iff",
                    "a chunk of it claims more bytes than it holds"},
        HostileFile{"psd_layer_beyond_memory", "psd-layer-beyond-memory", "f.psd",
                    "a layer of it is too large"},
        HostileFile{"psd_colour_data_past_the_end", "psd-colour-data-beyond-the-file", "f.psd",
                    "a section of it claims more bytes than the file has"},
        HostileFile{"psd_fewer_channels_than_its_colours", "psd-fewer-channels-than-its-colours", "f.psd",
                    "its header names 1 channels of 16 bits in colour mode 3"},
        HostileFile{"psd_merged_transparency_without_a_channel", "psd-merged-transparency-without-a-channel",
                    "f.psd", "a transparency it has no channel for"},
        // Formats left out are refused by name, their readers never given the file.
        HostileFile{"movie", "sgi-no-bytes-a-channel", "clip.mov", "its name says it is a movie"},
        HostileFile{"camera_raw", "sgi-no-bytes-a-channel", "shot.CR2", "a camera's raw file"},
        HostileFile{"dicom", "sgi-no-bytes-a-channel", "scan.dcm", "a medical scan (DICOM)"},
        HostileFile{"openvdb", "sgi-no-bytes-a-channel", "smoke.vdb", "a volume (OpenVDB)"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vekt::testing
