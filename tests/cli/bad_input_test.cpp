// Every kind of bad input: the program exits non-zero with one line that names what is wrong,
// and leaves nothing behind, not even a temporary file.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// One row of the table: a command line and what the program must answer to it.
struct BadInput {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest demands.
    const char* name;
    // "{dir}" stands for the test's folder, which holds in.png, a sequence in.1.png, in.2.png
    // and in.4.png, notes.png (not an image) and a folder named taken.png.
    std::vector<std::string> arguments;
    // In the table, 2 goes with a command line refused for what it says, and 1 with files that
    // cannot be found, read or written.
    int status;
    // Each fragment must occur in the one error line, in any order, so the rest of the wording may
    // change freely.
    std::vector<std::string> says;
};

// GoogleTest builds a new fixture for each case, so every row starts with its own folder and the
// same files, whatever an earlier case did.
class BadInputs : public ::testing::TestWithParam<BadInput> {
protected:
    void SetUp() override
    {
        writeTestImage(folder / "in.png", 4, 4, uniform({0.5f, 0.5f, 0.5f, 1.0f}));
        // Frame 3 is left out on purpose: the missing_frame case needs a sequence with a hole
        // between frames that exist.
        for (int frame : {1, 2, 4}) {
            writeTestImage(folder / ("in." + std::to_string(frame) + ".png"), 4, 4, uniform({0, 0, 0, 1}));
        }
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the program runs. The name ends in .png so that the contents, not the extension, are at
        // fault.
        std::ofstream(folder / "notes.png") << "not an image\n";
        std::filesystem::create_directory(folder / "taken.png");
    }

    // Works on copies, as the parameters are shared and constant. Only the first "{dir}" in an
    // argument is replaced, and arguments without one pass unchanged; the 5 is the length of the
    // placeholder.
    std::vector<std::string> arguments() const
    {
        std::vector<std::string> result;
        for (std::string argument : GetParam().arguments) {
            if (const auto at = argument.find("{dir}"); at != std::string::npos) {
                argument.replace(at, 5, folder.path().string());
            }
            result.push_back(argument);
        }
        return result;
    }

    ScratchFolder folder;
};

TEST_P(BadInputs, FailWithOneMessageAndLeaveNothingBehind)
{
    // Taken after SetUp and before the run, so the comparison at the end shows up a file added as
    // well as one removed.
    const auto before = folder.contents();
    const ProgramRun run = vektRender(arguments());
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    const auto lines = run.errorLines();
    // An ASSERT, unlike the checks around it, because the lines below call front(), which is
    // undefined on an empty vector.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines.front().starts_with("vekt-render: ")) << lines.front();
    for (const std::string& said : GetParam().says) {
        EXPECT_NE(lines.front().find(said), std::string::npos) << "\"" << said << "\" not in: " << lines.front();
    }
    EXPECT_EQ(lines.front().find("partial"), std::string::npos) << lines.front();
    EXPECT_EQ(folder.contents(), before);
}

// Written with the placeholder because the table is built before any fixture, and so any folder,
// exists.
const std::string in = "{dir}/in.png";
const std::string out = "{dir}/out.png";

// Many rows start from a command that would work, render Invert with in.png and out.png, and spoil
// one thing, so the message can be pinned to that fault. "Invrt" is one letter short of a real
// name, which is what earns the suggestion; 1.5 lies just outside the range 0 to 1; and --frames
// 1-3 asks for 3 frames while out.png names a single file. A new row needs no code beyond the
// table, provided the files it uses are made in SetUp.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputs,
    ::testing::Values(
        BadInput{"unknown_plugin", {"render", "Invrt", "-i", in, "-o", out}, 2,
                 {"unknown plug-in \"Invrt\"", "did you mean Invert?"}},
        BadInput{"unknown_parameter", {"render", "Invert", "-i", in, "-o", out, "--set", "Blend=1"}, 2,
                 {"unknown parameter \"Blend\"", "BlendAmount"}},
        BadInput{"value_out_of_range", {"render", "Invert", "-i", in, "-o", out, "--set", "BlendAmount=1.5"}, 2,
                 {"BlendAmount must be from 0 to 1, not 1.5"}},
        BadInput{"value_of_wrong_type", {"render", "Invert", "-i", in, "-o", out, "--set", "BlendAmount=half"}, 2,
                 {"\"half\" is not a number", "BlendAmount"}},
        BadInput{"setting_without_value", {"render", "Invert", "-i", in, "-o", out, "--set", "BlendAmount"}, 2,
                 {"NAME=VALUE", "\"BlendAmount\""}},
        BadInput{"keyframe_at_no_time", {"render", "Invert", "-i", in, "-o", out, "--set", "BlendAmount@x=1"}, 2,
                 {"\"x\" is not a time"}},
        BadInput{"missing_input", {"render", "Invert", "-i", "{dir}/absent.png", "-o", out}, 1,
                 {"absent.png does not exist"}},
        BadInput{"unreadable_input", {"render", "Invert", "-i", "{dir}/notes.png", "-o", out}, 1,
                 {"cannot read", "notes.png"}},
        BadInput{"input_sequence_not_found", {"render", "Invert", "-i", "{dir}/shot.####.png", "-o", out}, 1,
                 {"no frames of", "shot.####.png"}},
        BadInput{"missing_frame", {"render", "Invert", "-i", "{dir}/in.#.png", "-o", "{dir}/out.#.png"}, 1,
                 {"frame 3 of", "in.3.png does not exist"}},
        BadInput{"output_folder_missing", {"render", "Invert", "-i", in, "-o", "{dir}/absent/out.png"}, 1,
                 {"cannot write", "absent/out.png", "does not exist"}},
        BadInput{"output_is_a_folder", {"render", "Invert", "-i", in, "-o", "{dir}/taken.png"}, 1,
                 {"cannot write", "taken.png", "it is a folder"}},
        BadInput{"output_of_unknown_format", {"render", "Invert", "-i", in, "-o", "{dir}/out.unknown"}, 1,
                 {"cannot write", "out.unknown", "no image format"}},
        BadInput{"output_over_input", {"render", "Invert", "-i", in, "-o", in}, 2, {"would write over the input"}},
        BadInput{"frames_into_one_file", {"render", "Invert", "-i", in, "-o", out, "--frames", "1-3"}, 2,
                 {"names one file", "3 frames"}},
        BadInput{"frames_backwards", {"render", "Invert", "-i", in, "-o", out, "--frames", "9-3"}, 2,
                 {"--frames 9-3"}},
        BadInput{"frames_not_numbers", {"render", "Invert", "-i", in, "-o", out, "--frames", "all"}, 2,
                 {"--frames all"}},
        BadInput{"filter_without_input", {"render", "Invert", "-o", out}, 2, {"Invert is a filter", "-i"}},
        BadInput{"size_for_a_filter", {"render", "Invert", "-i", in, "-o", out, "--size", "8x8"}, 2,
                 {"--size is for generators"}},
        BadInput{"filter_and_transition_inputs", {"render", "Invert", "-i", in, "--from", in, "--to", in, "-o", out},
                 2, {"either -i", "--from and --to"}},
        BadInput{"unknown_device", {"render", "Invert", "-i", in, "-o", out, "--device", "NoSuchDevice"}, 2,
                 {"NoSuchDevice"}}),
    [](const auto& test) { return std::string(test.param.name); });

// Stands outside the table and asks for less: the option and the bad value may appear anywhere in
// the error text, which need not be a single line.
TEST(BadCommandLine, AnUnknownDepthIsRefusedByName)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 2, 2, uniform({0, 0, 0, 1}));
    const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file("in.png"), "-o",
                                       folder.file("out.png"), "--depth", "12bit"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--depth"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("12bit"), std::string::npos) << run.err;
    // Looks for the output file alone, where the table's test compares the whole folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
}

}  // namespace
}  // namespace vekt::testing
