// Which parameter --set means by a name: its script name as written, or its script name or
// label in any letter case, refused with the candidates when more than one fits.
#include <gtest/gtest.h>

#include "front/parameters.h"
#include "openfx/core.h"
#include "openfx/param.h"
#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// Script names and labels as mixed as the plug-ins' own, with one label that is another
// parameter's script name in another case.
class ParameterNames : public ::testing::Test {
protected:
    // The last two parameters cross over: "strength" is the script name of one and, in another
    // case, the label of the other, and "mix" likewise. The tests of exact and of ambiguous names
    // rest on this pair.
    ParameterNames()
    {
        define("fangle", "Feather angle");
        define("dBlendStrength", "Blending strength");
        define("Amount", "Amount");
        define("strength", "Mix");
        define("mix", "Strength");
    }

    // A void function because ASSERT_NE returns from the function it stands in, which a
    // constructor does not allow.
    void define(const char* name, const char* label)
    {
        OfxStatus status = kOfxStatOK;
        host::Param* param = params_.define(kOfxParamTypeDouble, name, &status);
        ASSERT_NE(param, nullptr);
        param->properties().set(kOfxPropLabel, 0, std::string(label));
    }

    host::ParamSet params_;
};

TEST_F(ParameterNames, FindAParameterByScriptNameOrLabelInAnyCase)
{
    // "strength" and "mix" each fit two parameters when case is ignored, yet a script name exactly
    // as written wins. "amount" fits both the script name and the label of one parameter, which is
    // no ambiguity.
    const std::pair<const char*, const char*> cases[] = {
        {"fangle", "fangle"},
        {"FANGLE", "fangle"},
        {"Feather angle", "fangle"},
        {"feather ANGLE", "fangle"},
        {"dblendstrength", "dBlendStrength"},
        {"Blending Strength", "dBlendStrength"},
        {"amount", "Amount"},
        {"strength", "strength"},
        {"mix", "mix"},
    };
    for (const auto& [name, found] : cases) {
        EXPECT_EQ(front::findParameter(params_, name).name(), found) << name;
    }
}

TEST_F(ParameterNames, RefuseANameThatFitsTwoWithTheCandidates)
{
    try {
        // No script name is written "Strength"; with case ignored it fits the script name of one
        // parameter and the label of another.
        front::findParameter(params_, "Strength");
        FAIL() << "\"Strength\" fits two parameters";
    } catch (const front::UnknownParameterError& error) {
        // Handlers are tried in order, so an unknown-name error ends here even if it is a
        // ParameterError as well.
        FAIL() << "a name that fits two is not unknown: " << error.what();
    } catch (const front::ParameterError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("strength (\"Mix\")"), std::string::npos) << message;
        EXPECT_NE(message.find("mix (\"Strength\")"), std::string::npos) << message;
    }
}

TEST_F(ParameterNames, RefuseAnUnknownNameWithTheParametersThereAre)
{
    try {
        // The first word of the label "Feather angle" is not enough: a name has to match whole.
        front::findParameter(params_, "Feather");
        FAIL() << "no parameter is named \"Feather\"";
    } catch (const front::UnknownParameterError& error) {
        EXPECT_NE(std::string(error.what()).find("unknown parameter \"Feather\""),
                  std::string::npos)
            << error.what();
    }
}

TEST(ParameterNamesOnTheCommandLine, ALabelSetsTheParameter)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 2, uniform({0.2f, 0.4f, 0.8f, 1.0f}));
    // The label is in neither its script form nor a fixed case, and its space stays inside one
    // argument. At 0 the picture must come back unchanged; a full invert would turn the red of 0.2
    // into 0.8, so a setting that was ignored would show.
    const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file("in.png"), "-o",
                                       folder.file("out.png"), "--set", "blend AMOUNT=0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readPixels(folder / "out.png"), readPixels(folder / "in.png"));
}

}  // namespace
}  // namespace vekt::testing
