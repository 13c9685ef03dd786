// The kernel text each GPU plug-in hands the host to build: its own OpenCL C file's tokens,
// single-spaced, with a line break after every tenth token and after nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "tests/support/effect_descriptions.h"
#include "tests/support/images.h"
#include "tests/support/plugins.h"
#include "tools/kernel_tokenizer/tokenizer.h"

namespace vekt::testing {
namespace {

// "vekt.Invert=/path/to/invert.cl" lines, written when the build was configured.
std::map<std::string, std::string> kernelFiles()
{
    std::map<std::string, std::string> files;
    // A list that cannot be opened gives an empty map, which the count check in the test then
    // reports as a missing kernel file.
    std::ifstream list(VEKT_EFFECT_KERNELS);
    for (std::string line; std::getline(list, line);) {
        // The split is at the first equals sign, so a path may contain others. Lines without one
        // are skipped, and a repeated name keeps its last path.
        const auto equals = line.find('=');
        if (equals != std::string::npos) files[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return files;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class ShippedKernel : public ::testing::TestWithParam<EffectDescription> {};

TEST_P(ShippedKernel, IsItsKernelFileTenTokensToALine)
{
    const EffectDescription& effect = GetParam();
    const auto files = kernelFiles();
    ASSERT_EQ(files.count(effect.deliverable), 1u) << "no kernel file listed for " << effect.deliverable;

    EffectUnderTest tested = createEffect(effect.deliverable, effect.secondContext);
    for (const std::string& clip : effect.clips) {
        if (clip != kOfxImageEffectOutputClipName) {
            tested.instance->connect(clip, std::make_shared<host::StillSource>(randomImage({0, 0, 4, 4}, 1)));
        }
    }
    host::RenderRequest request;
    request.window = {0, 0, 4, 4};
    tested.instance->render(request);
    const std::string built = tested.host->programs().lastSource();
    ASSERT_FALSE(built.empty()) << "the plug-in asked for no build";
    // The form's definitions come first, one to a line, each a preprocessor directive.
    std::size_t tokensStart = 0;
    while (built.compare(tokensStart, 8, "#define ") == 0) tokensStart = built.find('\n', tokensStart) + 1;
    ASSERT_GT(tokensStart, 0u) << "no definitions of the pixel form";
    const std::string text = built.substr(tokensStart);

    std::vector<std::string> expected;
    for (const auto& token : kernel_tokenizer::tokenize(readFile(files.at(effect.deliverable)))) {
        expected.push_back(token.text);
    }
    std::vector<std::string> stored;
    std::string token;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\n') {
            token += c;
            continue;
        }
        ASSERT_FALSE(token.empty()) << "two separators in a row at " << i;
        stored.push_back(token);
        token.clear();
        const bool tenth = stored.size() % 10 == 0;
        ASSERT_EQ(c == '\n', tenth) << "separator after token " << stored.size();
    }
    EXPECT_TRUE(token.empty()) << "the text does not end with a separator";
    EXPECT_EQ(stored, expected);
    EXPECT_LE(std::set<std::string>(stored.begin(), stored.end()).size(), 255u);
}

INSTANTIATE_TEST_SUITE_P(Effects, ShippedKernel, ::testing::ValuesIn(effectDescriptions()), nameOfEffect);

}  // namespace
}  // namespace vekt::testing
