// Any range of frames renders on its own: the frames of a part of a job are the same files, to
// the byte, as the same frames of the whole job. This is what lets a render farm split it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

struct SplitJob {
    // Also the suffix of the test's name, so gtest needs it unique and made of letters, digits and
    // underscores.
    const char* name;
    const char* deliverable;
    std::vector<std::string> arguments;  // "{in}", "{from}" and "{to}" stand for the inputs
};

std::string bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Red moves by 1/30 from one frame to the next, about 8 steps of an 8-bit file, so a pixel taken
// from the wrong frame shows in the output bytes.
Rgba ramp(int frame, int x, int y)
{
    return {static_cast<float>(frame) / 30.0f, static_cast<float>(x) / 8.0f, static_cast<float>(y) / 4.0f, 1.0f};
}

class SplitJobs : public ::testing::TestWithParam<SplitJob> {};

TEST_P(SplitJobs, RenderTheSameFramesAsTheWholeJob)
{
    VEKT_REQUIRE_PLUGIN(GetParam().deliverable);
    ScratchFolder folder;
    // The inputs reach past the last frame rendered because Time Slice reads 16 frames in a row:
    // frame 8 needs 8 to 23.
    for (int frame = 1; frame <= 24; ++frame) {
        const std::string number = std::to_string(frame);
        writeTestImage(folder / ("in." + number + ".png"), 8, 4, [&](int x, int y) { return ramp(frame, x, y); });
        writeTestImage(folder / ("to." + number + ".png"), 8, 4, [&](int x, int y) { return ramp(24 - frame, y, x); });
    }
    std::filesystem::create_directory(folder / "whole");
    std::filesystem::create_directory(folder / "part");
    // The two runs differ in output folder and frame range alone, so a difference between their
    // files comes from one of those.
    const auto job = [&](const std::string& output, const std::string& frames) {
        std::vector<std::string> arguments = {"render"};
        for (const std::string& argument : GetParam().arguments) {
            if (argument == "{in}") arguments.push_back(folder.file("in.#.png"));
            else if (argument == "{to}") arguments.push_back(folder.file("to.#.png"));
            else arguments.push_back(argument);
        }
        arguments.insert(arguments.end(), {"-o", folder.file(output + "/out.#.png"), "--frames", frames});
        return vektRender(arguments);
    };

    // The part lies inside the whole, clear of the keyframes at 1 and 8. If a blend or transition
    // were spread over the requested frames, frame 5 would be the start of one job and the middle
    // of the other, and the bytes would differ.
    const ProgramRun whole = job("whole", "1-8");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const ProgramRun part = job("part", "5-6");
    ASSERT_EQ(part.status, 0) << part.err;

    // The exact listing, hidden files included, catches an extra frame or a leftover temporary
    // file. It also proves the files exist, since bytesOf gives an empty string for one it cannot
    // open.
    EXPECT_EQ(ScratchFolder::contentsOf(folder / "part"), (std::vector<std::string>{"out.5.png", "out.6.png"}));
    for (const char* frame : {"out.5.png", "out.6.png"}) {
        EXPECT_EQ(bytesOf(folder / "part" / frame), bytesOf(folder / "whole" / frame)) << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, SplitJobs,
    ::testing::Values(
        SplitJob{"keyframed_filter", "vekt.Invert",
                 {"Invert", "-i", "{in}", "--set", "BlendAmount@1=0", "--set", "BlendAmount@8=1"}},
        SplitJob{"driven_transition", "vekt.LinearWipe", {"LinearWipe", "--from", "{in}", "--to", "{to}"}},
        SplitJob{"time_slice", "vekt.am.qrx.timeslice", {"TimeSlice", "-i", "{in}"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vekt::testing
