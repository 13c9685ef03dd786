// Transitions through the program: the Transition parameter driven over the frames the two
// sequences share, or held at a value given with --set.
#include <gtest/gtest.h>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

constexpr Rgba kBlack = {0, 0, 0, 1};
constexpr Rgba kWhite = {1, 1, 1, 1};
// A soft edge may still touch a few pixels at either end of a transition.
constexpr float kEdge = 0.02f;

struct Transition {
    const char* deliverable;
    const char* name;
};

class Transitions : public ::testing::TestWithParam<Transition> {
protected:
    // Five frames of black to go from and five of white to go to.
    void SetUp() override
    {
        VEKT_REQUIRE_PLUGIN(GetParam().deliverable);
        for (int frame = 1; frame <= 5; ++frame) {
            writeTestImage(folder / ("from." + std::to_string(frame) + ".png"), 16, 8, uniform(kBlack));
            writeTestImage(folder / ("to." + std::to_string(frame) + ".png"), 16, 8, uniform(kWhite));
        }
    }

    ProgramRun transition(std::vector<std::string> extra)
    {
        std::vector<std::string> arguments = {"render", GetParam().name, "--from", folder.file("from.#.png"),
                                              "--to", folder.file("to.#.png"), "-o", folder.file("out.#.png")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return vektRender(arguments);
    }

    // How much of the frame shows the "to" image, from 0 to 1.
    float shareOfTo(int frame) const
    {
        const PixelFile file = readPixels(folder / ("out." + std::to_string(frame) + ".png"));
        float sum = 0;
        for (int y = 0; y < file.height; ++y) {
            for (int x = 0; x < file.width; ++x) sum += file.at(x, y)[0];
        }
        return sum / static_cast<float>(file.width * file.height);
    }

    ScratchFolder folder;
};

TEST_P(Transitions, RunFromTheFirstImageToTheSecondOverTheSharedFrames)
{
    const ProgramRun run = transition({});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(shareOfTo(1), 0.0f, kEdge);
    EXPECT_GT(shareOfTo(3), kEdge);
    EXPECT_LT(shareOfTo(3), 1.0f - kEdge);
    EXPECT_LT(shareOfTo(2), shareOfTo(4));
    EXPECT_NEAR(shareOfTo(5), 1.0f, kEdge);
}

TEST_P(Transitions, HoldAValueGivenWithSet)
{
    const ProgramRun run = transition({"--set", "Transition=1", "--frames", "2-3"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(shareOfTo(2), 1.0f, kEdge);
    EXPECT_NEAR(shareOfTo(3), 1.0f, kEdge);
    EXPECT_FALSE(std::filesystem::exists(folder / "out.1.png"));
}

INSTANTIATE_TEST_SUITE_P(Effects, Transitions,
                         ::testing::Values(Transition{"vekt.LinearWipe", "LinearWipe"},
                                           Transition{"vekt.ClockWipe", "ClockWipe"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vekt::testing
