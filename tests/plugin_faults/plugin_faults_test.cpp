// A bundle whose plug-ins crash past describe, when described in a context or made an instance
// of, beside a sound one: vekt-render names each as the faulty plug-in and what it was doing,
// leaves it out, and goes on with the sound plug-in of the same bundle and with every other.
#include <gtest/gtest.h>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

const std::string kFaulty = VEKT_FAULTY_PLUGINS;

ProgramRun withFaulty(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), VEKT_RENDER_PROGRAM);
    arguments.insert(arguments.end(), {"--plugin-path", kFaulty, "--plugin-path", bundleFolder().string()});
    return runProgram(arguments);
}

const char* const kInContext =
    "com.vekt.test:CrashInContext in " VEKT_FAULTY_PLUGINS
    "/test.Faulty.ofx.bundle crashed while it was described in the filter context (Segmentation fault), so it is "
    "left out";
const char* const kOnCreate =
    "com.vekt.test:CrashOnCreate in " VEKT_FAULTY_PLUGINS
    "/test.Faulty.ofx.bundle crashed while an instance was made in the filter context (Segmentation fault), so it "
    "is left out";

TEST(PluginFaults, ListNamesEachFaultyPluginAndShowsTheSoundOne)
{
    const ProgramRun run = withFaulty({"list"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.errorLines();
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], std::string("vekt-render: note: ") + kInContext);
    EXPECT_EQ(lines[1], std::string("vekt-render: note: ") + kOnCreate);
    EXPECT_NE(run.out.find("com.vekt.test:Sound"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("com.vekt.corvane:Invert"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("CrashInContext"), std::string::npos) << run.out;
}

struct Named {
    const char* name;
    const char* says;  // empty: described
};

class DescribingFromTheFaultyBundle : public ::testing::TestWithParam<Named> {};

TEST_P(DescribingFromTheFaultyBundle, SaysWhichPluginFailedAndHowOrDescribesTheSoundOne)
{
    const ProgramRun run = withFaulty({"describe", GetParam().name});
    if (std::string(GetParam().says).empty()) {
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Sound (com.vekt.test:Sound)"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Clips (filter context): Output, Source"), std::string::npos) << run.out;
        return;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    const auto lines = run.errorLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string("vekt-render: cannot use ") + GetParam().name + ": " + GetParam().says);
}

INSTANTIATE_TEST_SUITE_P(Names, DescribingFromTheFaultyBundle,
                         ::testing::Values(Named{"com.vekt.test:CrashInContext", kInContext},
                                           Named{"CrashOnCreate", kOnCreate}, Named{"Sound", ""},
                                           Named{"com.vekt.test:Sound", ""}),
                         [](const auto& named) {
                             std::string text = named.param.name;
                             for (char& c : text) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return text;
                         });

TEST(PluginFaults, DoNotStopARenderOfAnotherPlugin)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, uniform({0.25f, 0.5f, 1.0f, 1.0f}));
    const ProgramRun run = withFaulty({"render", "Invert", "-i", folder.file("in.png"), "-o", folder.file("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile written = readPixels(folder / "out.png");
    EXPECT_NEAR(written.at(0, 0)[0], 0.75f, 1.0f / 255);
}

}  // namespace
}  // namespace vekt::testing
