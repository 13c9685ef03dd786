// Sequences and stills as users name them on the command line: the padding conventions of the
// field, names that hold pattern signs but are files, and what is said when nothing matches.
#include <gtest/gtest.h>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// Channel 0 is the one the tests compare: 0.25 inverts to 0.75, a change that green's 0.5 could
// not show.
const Rgba kGrey = {0.25f, 0.5f, 0.75f, 1.0f};

// One run: `inputFiles` are created on disk, `input` and `output` are passed as the user would
// type them, and each of `outputFiles` must exist afterwards and hold the inverted colour.
struct Naming {
    const char* name;
    std::vector<std::string> inputFiles;
    const char* input;
    const char* output;
    std::vector<std::string> outputFiles;
};

class SequenceNames : public ::testing::TestWithParam<Naming> {};

TEST_P(SequenceNames, ReadAndWriteTheFilesTheNameStandsFor)
{
    const Naming& c = GetParam();
    ScratchFolder folder;
    for (const std::string& file : c.inputFiles) writeTestImage(folder / file, 2, 2, uniform(kGrey));
    const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file(c.input), "-o", folder.file(c.output)});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& file : c.outputFiles) {
        const PixelFile written = readPixels(folder / file);
        // The expected value comes from the input as read back, not from kGrey, so rounding when
        // the file was stored does not count against the narrow tolerance. The first input serves
        // for every output because all inputs have the same colour.
        EXPECT_NEAR(written.at(1, 1)[0], 1.0f - readPixels(folder / c.inputFiles.front()).at(1, 1)[0], 1e-6f)
            << file;
    }
}

// No frame range is given, so the frames come from the files found: shot.@.png yields 9 and 10.
// Input and output are padded independently, so %04d reads 0101 and %03d writes 101.
INSTANTIATE_TEST_SUITE_P(
    Names, SequenceNames,
    ::testing::Values(
        Naming{"still_with_a_hash", {"take#3.png"}, "take#3.png", "out.png", {"out.png"}},
        Naming{"still_with_a_printf_sign", {"50%d.png"}, "50%d.png", "out.png", {"out.png"}},
        Naming{"at_sign_unpadded", {"shot.9.png", "shot.10.png"}, "shot.@.png", "out.@.png", {"out.9.png", "out.10.png"}},
        Naming{"at_signs_padded", {"shot.0009.png", "shot.0010.png"}, "shot.@@@@.png", "out.####.png",
               {"out.0009.png", "out.0010.png"}},
        Naming{"printf_padded", {"shot.0101.png"}, "shot.%04d.png", "out.%03d.png", {"out.101.png"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SequenceNames, ASequenceNotFoundNamesTheFilesPaddedOtherwise)
{
    ScratchFolder folder;
    for (int frame = 101; frame <= 110; ++frame) {
        writeTestImage(folder / ("shot." + std::to_string(frame) + ".png"), 2, 2, uniform(kGrey));
    }
    // The pattern asks for four digits while the files 101 to 110 were written with three, so none
    // of them matches.
    const ProgramRun run =
        vektRender({"render", "Invert", "-i", folder.file("shot.####.png"), "-o", folder.file("out.####.png")});
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
    for (const char* said : {"no frames of", "shot.0001.png", "10 files, shot.101.png to shot.110.png",
                             "another padding, which shot.@.png names"}) {
        EXPECT_NE(run.err.find(said), std::string::npos) << "\"" << said << "\" not in: " << run.err;
    }
}

TEST(SequenceNames, PaddingBeyondAnyFrameNumberIsRefusedInOneShortLine)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 2, 2, uniform(kGrey));
    const ProgramRun run =
        vektRender({"render", "Invert", "-i", folder.file("in.png"), "-o", folder.file("o.%0999999999d.png")});
    // Status 2 marks a command refused as written, unlike the 1 for missing frames above.
    EXPECT_EQ(run.status, 2);
    // The message is cut to 200 characters here so that a failure does not flood the log with
    // padding.
    ASSERT_EQ(run.errorLines().size(), 1u) << run.err.substr(0, 200);
    EXPECT_LT(run.err.size(), 300u);
    EXPECT_NE(run.err.find("at most 16 digits"), std::string::npos) << run.err;
    // The input is still the only file, so nothing was written before the refusal.
    EXPECT_EQ(folder.contents(), std::vector<std::string>{"in.png"});
}

}  // namespace
}  // namespace vekt::testing
