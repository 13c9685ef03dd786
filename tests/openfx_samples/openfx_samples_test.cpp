// The OpenFX standard's own samples, built from the standard's folder, through vekt-render:
// every one that needs no interactive host is listed, described and rendered on real images,
// and what it wrote is compared with what its source says it computes; those that need
// overlays, the draw suite or OpenGL are refused by name with the reason.
#include <gtest/gtest.h>

#include <OpenImageIO/typedesc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

const std::string kSamples = VEKT_OPENFX_SAMPLES;

// The samples first, then this build's bundles, as a user who adds a folder of plug-ins has
// them. The samples' own leaks are not ours to find.
ProgramRun withSamples(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), VEKT_RENDER_PROGRAM);
    arguments.insert(arguments.end(), {"--plugin-path", kSamples, "--plugin-path", bundleFolder().string()});
    RunSettings settings;
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
        settings.environment.push_back(std::string("ASAN_OPTIONS=") + asan + ":detect_leaks=0");
    }
    return runProgram(arguments, settings);
}

using Bytes = std::array<int, 4>;
using Computes = std::function<Bytes(const Bytes& in)>;

Bytes bytesOf(const Rgba& colour)
{
    Bytes bytes{};
    for (int c = 0; c < 4; ++c) bytes[c] = static_cast<int>(std::lround(colour[c] * 255.0f));
    return bytes;
}

// A different colour in every pixel, alpha varying too, 8 bits a channel.
Rgba varied(int x, int y)
{
    return {static_cast<float>((x * 16 + 3) % 256) / 255.0f, static_cast<float>((y * 30 + 5) % 256) / 255.0f,
            static_cast<float>((x * y * 7 + 11) % 256) / 255.0f, static_cast<float>(120 + x * 8 + y) / 255.0f};
}

constexpr int kWidth = 16;
constexpr int kHeight = 8;

void expectEveryPixel(const PixelFile& input, const PixelFile& output, const Computes& computes)
{
    ASSERT_EQ(output.width, input.width);
    ASSERT_EQ(output.height, input.height);
    ASSERT_EQ(output.format, OIIO::TypeDesc::UINT8);
    int wrong = 0;
    for (int y = 0; y < input.height; ++y) {
        for (int x = 0; x < input.width; ++x) {
            const Bytes expected = computes(bytesOf(input.at(x, y)));
            const Bytes got = bytesOf(output.at(x, y));
            if (got != expected && ++wrong <= 3) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << got[0] << " " << got[1] << " " << got[2] << " "
                              << got[3] << ", not " << expected[0] << " " << expected[1] << " " << expected[2] << " "
                              << expected[3];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

Bytes eachChannel(const Bytes& in, const std::function<int(int)>& f)
{
    return {f(in[0]), f(in[1]), f(in[2]), f(in[3])};
}

int inverted(int c)
{
    return 255 - c;
}

// The samples' gain: the product in float, clamped to the range and cut to an integer.
int scaled(int c, float scale)
{
    return static_cast<int>(std::clamp(static_cast<float>(c) * scale, 0.0f, 255.0f));
}

struct FilterCase {
    const char* name;
    const char* identifier;
    std::vector<std::string> settings;
    Computes computes;
};

class SampleFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SampleFilters, RenderWhatTheirSourceComputes)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.tif", kWidth, kHeight, varied);
    std::vector<std::string> arguments = {"render", GetParam().identifier, "-i", folder.file("in.tif"), "-o",
                                          folder.file("out.tif")};
    for (const std::string& setting : GetParam().settings) arguments.insert(arguments.end(), {"--set", setting});
    const ProgramRun run = withSamples(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    expectEveryPixel(readPixels(folder / "in.tif"), readPixels(folder / "out.tif"), GetParam().computes);
}

const auto kSame = [](const Bytes& in) { return in; };
const auto kInverted = [](const Bytes& in) { return eachChannel(in, inverted); };

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleFilters,
    ::testing::Values(
        // 255 - c in every channel, alpha too; 8 bits only.
        FilterCase{"Invert", "uk.co.thefoundry.OfxInvertExample", {}, kInverted},
        FilterCase{"InvertSupport", "net.sf.openfx.invertPlugin", {}, kInverted},
        // Rendered as frames, without fields: max - c.
        FilterCase{"Field", "net.sf.openfx.fieldPlugin", {}, kInverted},
        FilterCase{"GenericTest", "net.sf.openfx.GenericTestPlugin", {}, kInverted},
        // Every channel times the gain; 8-bit input gives 8-bit output only when the host says
        // what depth the input comes in.
        FilterCase{"Gain", "uk.co.thefoundry.BasicGainPlugin", {"scale=2"},
                   [](const Bytes& in) { return eachChannel(in, [](int c) { return scaled(c, 2.0f); }); }},
        // The support library's gain scales colour, not alpha, by the overall gain.
        FilterCase{"GainSupport", "net.sf.openfx.basicPlugin", {"scale=2"},
                   [](const Bytes& in) {
                       return Bytes{scaled(in[0], 2.0f), scaled(in[1], 2.0f), scaled(in[2], 2.0f), in[3]};
                   }},
        // Red "lots" is 1, green "lots" (listed second, valued third) 1, the string choice
        // blue_0.5 a half; alpha always 1.
        FilterCase{"ChoiceParamsSupport",
                   "org.openeffects.support.choiceParamsPlugin",
                   {"red_choice=2", "green_choice=green: lots", "blue_choice=blue_0.5"},
                   [](const Bytes& in) { return Bytes{in[0], in[1], scaled(in[2], 0.5f), in[3]}; }},
        // Each colour channel to the power of the overall gamma plus its own (1 + 0 at the
        // defaults), alpha to the power of its own alone (0): 1.
        FilterCase{"Gamma", "net.sf.openfx.gammaexample", {},
                   [](const Bytes& in) { return Bytes{in[0], in[1], in[2], 1}; }},
        // Copies the source; the colour spaces are only named.
        FilterCase{"ColourspaceBasic", "io.aswf.openfx.example.ColourspacePluginBasic", {}, kSame},
        FilterCase{"ColourspaceCore", "io.aswf.openfx.example.ColourspacePluginCore", {}, kSame},
        FilterCase{"ColourspaceFull", "io.aswf.openfx.example.ColourspacePluginFull", {}, kSame}),
    [](const auto& named) { return std::string(named.param.name); });

// The DepthConverter example at its default depth, bytes, copies the source as it addresses
// it: its pixel address steps one byte, not one pixel, a column, so output pixel x is the four
// bytes of its row from byte x on.
TEST(SampleDepthConverter, CopiesTheBytesItAddresses)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.tif", kWidth, kHeight, varied);
    const ProgramRun run = withSamples({"render", "uk.co.thefoundry.DepthConverterExample", "-i", folder.file("in.tif"),
                                        "-o", folder.file("out.tif")});
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile input = readPixels(folder / "in.tif");
    const PixelFile output = readPixels(folder / "out.tif");
    ASSERT_EQ(output.format, OIIO::TypeDesc::UINT8);
    for (int y = 0; y < kHeight; ++y) {
        std::vector<int> row;
        for (int x = 0; x < kWidth; ++x) {
            for (const int value : bytesOf(input.at(x, y))) row.push_back(value);
        }
        for (int x = 0; x < kWidth; ++x) {
            const Bytes expected = {row[x], row[x + 1], row[x + 2], row[x + 3]};
            ASSERT_EQ(bytesOf(output.at(x, y)), expected) << x << "," << y;
        }
    }
}

// The ChoiceParams example (plain C): the red choice scales red by 0, 0.5 or 1, the green
// one's options come in another order than their values, the blue one is a string choice.
TEST(SampleChoiceParams, ScaleEachChannelByItsChoice)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.tif", kWidth, kHeight, varied);
    const ProgramRun run = withSamples({"render", "org.openfx.ChoiceParamPlugin", "-i", folder.file("in.tif"), "-o",
                                        folder.file("out.tif"), "--set", "red_choice=Red: some", "--set",
                                        "green_choice=0", "--set", "blue_choice=blue_1.0"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Red "some" scales by a half, green's first option by 0, blue_1.0 by 1; alpha by 1.
    expectEveryPixel(readPixels(folder / "in.tif"), readPixels(folder / "out.tif"),
                     [](const Bytes& in) { return Bytes{scaled(in[0], 0.5f), 0, in[2], in[3]}; });
}

// The generators at their defaults, which are fractions of the frame.
TEST(SampleGenerators, DrawTheRectangleAtItsNormalisedCorners)
{
    ScratchFolder folder;
    const ProgramRun run =
        withSamples({"render", "uk.co.thefoundry.GeneratorExample", "--size", "100x50", "-o", folder.file("out.tif")});
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile output = readPixels(folder / "out.tif");
    ASSERT_EQ(output.width, 100);
    ASSERT_EQ(output.height, 50);
    // Corners at 0.4 and 0.6 of the frame: x from 40 to 60, y from 20 to 30, in opaque black
    // (the default colour); transparent elsewhere. Files count rows from the top.
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= 40 && x < 60 && y >= 20 && y < 30;
            const Bytes expected = inside ? Bytes{0, 0, 0, 255} : Bytes{0, 0, 0, 0};
            ASSERT_EQ(bytesOf(output.at(x, 49 - y)), expected) << x << "," << y;
        }
    }
}

TEST(SampleGenerators, DrawTheDotAtItsNormalisedPositionAndRadius)
{
    ScratchFolder folder;
    const ProgramRun run = withSamples({"render", "DotGenerator", "--size", "100x50", "-o", folder.file("out.tif")});
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile output = readPixels(folder / "out.tif");
    ASSERT_EQ(output.width, 100);
    // Radius 0.02 of the width, centre half the frame: (1 - d²/r²) of white, in every channel.
    const float radius = 2.0f;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            const float dx = static_cast<float>(x) - 50.0f;
            const float dy = static_cast<float>(y) - 25.0f;
            const float val = (dx * dx + dy * dy) / (radius * radius);
            const int level = val < 1.0f ? static_cast<int>((1.0f - val) * 255.0f) : 0;
            ASSERT_EQ(bytesOf(output.at(x, 49 - y)), (Bytes{level, level, level, level})) << x << "," << y;
        }
    }
}

// Lerp(from, to, t) as the samples' blender computes it: the difference times the blend, plus
// the first, cut to an integer.
int lerp(int from, int to, float blend)
{
    return static_cast<int>(static_cast<float>(to - from) * blend + static_cast<float>(from));
}

TEST(SampleTransitions, CrossFadeMixesTheTwoSources)
{
    ScratchFolder folder;
    writeTestImage(folder / "from.tif", kWidth, kHeight, varied);
    writeTestImage(folder / "to.tif", kWidth, kHeight, [](int x, int y) { return varied(kWidth - 1 - x, y); });
    const ProgramRun run = withSamples({"render", "CrossFade", "--from", folder.file("from.tif"), "--to",
                                        folder.file("to.tif"), "-o", folder.file("out.tif"), "--set",
                                        "Transition=0.25"});
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile from = readPixels(folder / "from.tif");
    const PixelFile to = readPixels(folder / "to.tif");
    const PixelFile output = readPixels(folder / "out.tif");
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Bytes a = bytesOf(from.at(x, y));
            const Bytes b = bytesOf(to.at(x, y));
            const Bytes expected = {lerp(a[0], b[0], 0.25f), lerp(a[1], b[1], 0.25f), lerp(a[2], b[2], 0.25f),
                                    lerp(a[3], b[3], 0.25f)};
            ASSERT_EQ(bytesOf(output.at(x, y)), expected) << x << "," << y;
        }
    }
}

// The retimer in the filter context integrates its speed to the source time it shows, blending
// the frames either side; the frame after the last is missing, which it is told by being given
// no image there, and it carries on.
TEST(SampleRetimer, ShowsTheFramesItsSpeedNamesAndCarriesOnPastTheEnd)
{
    ScratchFolder folder;
    const int levels[] = {0, 100, 200};
    for (int frame = 0; frame < 3; ++frame) {
        const float level = static_cast<float>(levels[frame]) / 255.0f;
        writeTestImage(folder / ("in." + std::to_string(frame) + ".tif"), 4, 4, uniform({level, level, level, 1.0f}));
    }
    const ProgramRun run = withSamples({"render", "Retimer", "-i", folder.file("in.#.tif"), "-o",
                                        folder.file("out.#.tif"), "--set", "Speed=0.5"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Source times 0, 0.5 and 1: frame 0, halfway from 0 to 1, frame 1.
    const int expected[] = {0, lerp(0, 100, 0.5f), 100};
    for (int frame = 0; frame < 3; ++frame) {
        const Bytes got = bytesOf(readPixels(folder / ("out." + std::to_string(frame) + ".tif")).at(1, 1));
        EXPECT_EQ(got, (Bytes{expected[frame], expected[frame], expected[frame], 255})) << "frame " << frame;
    }
    // It asks for frame 3 to render frame 2.
    EXPECT_NE(run.err.find("vekt-render: note: frame 3 of " + folder.file("in.#.tif") + " is missing"),
              std::string::npos)
        << run.err;

    // At speed 1.5, frame 2 shows source time 3, after the last: no image on either side, so
    // transparent black; frames 3 and 4 are noted missing, once each.
    const ProgramRun past = withSamples({"render", "Retimer", "-i", folder.file("in.#.tif"), "--frames", "2", "-o",
                                         folder.file("past.tif"), "--set", "Speed=1.5"});
    ASSERT_EQ(past.status, 0) << past.err;
    EXPECT_EQ(bytesOf(readPixels(folder / "past.tif").at(1, 1)), (Bytes{0, 0, 0, 0}));
}

// GPUGain renders with OpenCL where the host offers it: red, green and blue times the gain,
// alpha as it is, in float.
TEST(SampleGpuGain, ScalesColourOnOpenCL)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.exr", kWidth, kHeight, varied, OIIO::TypeDesc::FLOAT);
    const ProgramRun run = withSamples(
        {"render", "GPUGain", "-i", folder.file("in.exr"), "-o", folder.file("out.exr"), "--set", "scale=2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile input = readPixels(folder / "in.exr");
    const PixelFile output = readPixels(folder / "out.exr");
    ASSERT_EQ(output.width, kWidth);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgba in = input.at(x, y);
            const Rgba out = output.at(x, y);
            for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out[c], in[c] * 2.0f) << x << "," << y << " channel " << c;
            EXPECT_FLOAT_EQ(out[3], in[3]) << x << "," << y;
        }
    }
}

// Every sample that needs no interactive host is listed; those that do are named, each with
// what it lacks.
TEST(SampleListing, ListsTheUsableAndNamesTheRefusedWithTheReason)
{
    const ProgramRun run = withSamples({"list"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* identifier :
         {"uk.co.thefoundry.OfxInvertExample", "uk.co.thefoundry.BasicGainPlugin", "org.openfx.ChoiceParamPlugin",
          "uk.co.thefoundry.GeneratorExample", "uk.co.thefoundry.DepthConverterExample",
          "io.aswf.openfx.example.ColourspacePluginBasic", "io.aswf.openfx.example.ColourspacePluginCore",
          "io.aswf.openfx.example.ColourspacePluginFull", "net.sf.openfx:PropertyTestPlugin",
          "net.sf.openfx.invertPlugin", "net.sf.openfx.basicPlugin", "net.sf.openfx.gammaexample",
          "net.sf.openfx.dotexample", "org.openeffects.support.choiceParamsPlugin", "net.sf.openfx.crossFade",
          "net.sf.openfx.noisePlugin", "net.sf.openfx.fieldPlugin", "net.sf.openfx.GenericTestPlugin",
          "net.sf.openfx.retimer", "net.sf.openfx.propertyTester", "com.OpenFXSample.GPUGain",
          "com.vekt.corvane:Invert"}) {
        EXPECT_NE(run.out.find(identifier), std::string::npos) << identifier << " not in\n" << run.out;
    }
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"uk.co.thefoundry.CustomParamPlugin", "it asked for OfxInteractSuite v1, which this host does not have"},
        {"uk.co.thefoundry.BasicDrawSuitePlugin",
         "it asked for OfxInteractSuite v1, OfxDrawSuite v1, which this host does not have"},
        {"com.genarts:OpenGLSamplePlugin", "renders only with OpenGL"},
    };
    for (const auto& [identifier, reason] : refused) {
        EXPECT_EQ(run.out.find(identifier), std::string::npos) << identifier;
        const auto lines = run.errorLines();
        const auto named = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with("vekt-render: note: " + identifier + " in ");
        });
        ASSERT_NE(named, lines.end()) << identifier << " not named in\n" << run.err;
        EXPECT_NE(named->find(reason), std::string::npos) << *named;
    }
}

class SampleDescriptions : public ::testing::TestWithParam<std::string> {};

TEST_P(SampleDescriptions, DescribeTheSample)
{
    const ProgramRun run = withSamples({"describe", GetParam()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("(" + GetParam() + ")"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleDescriptions,
    ::testing::Values("uk.co.thefoundry.OfxInvertExample", "uk.co.thefoundry.BasicGainPlugin",
                      "org.openfx.ChoiceParamPlugin", "uk.co.thefoundry.GeneratorExample",
                      "uk.co.thefoundry.DepthConverterExample", "io.aswf.openfx.example.ColourspacePluginBasic",
                      "io.aswf.openfx.example.ColourspacePluginCore", "io.aswf.openfx.example.ColourspacePluginFull",
                      "net.sf.openfx:PropertyTestPlugin", "net.sf.openfx.invertPlugin", "net.sf.openfx.basicPlugin",
                      "net.sf.openfx.gammaexample", "net.sf.openfx.dotexample",
                      "org.openeffects.support.choiceParamsPlugin", "net.sf.openfx.crossFade",
                      "net.sf.openfx.noisePlugin", "net.sf.openfx.fieldPlugin", "net.sf.openfx.GenericTestPlugin",
                      "net.sf.openfx.retimer", "net.sf.openfx.propertyTester", "com.OpenFXSample.GPUGain"),
    [](const auto& named) {
        std::string text = named.param;
        for (char& c : text) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return text;
    });

TEST(SampleDescriptions, ShowNormalisedDefaultsAsFractionsOfTheFrame)
{
    const ProgramRun run = withSamples({"describe", "uk.co.thefoundry.GeneratorExample"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("0.4,0.4 of the frame"), std::string::npos) << run.out;
}

// A short name two plug-ins share names the one found first; identifiers name each.
TEST(SampleNames, TheFirstFoundWinsAShortNameAndIdentifiersNameEach)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Invert", "Invert (net.sf.openfx.invertPlugin)"},
        {"net.sf.openfx.invertPlugin", "Invert (net.sf.openfx.invertPlugin)"},
        {"com.vekt.corvane:Invert", "Invert (com.vekt.corvane:Invert)"},
        {"vekt.Invert", "Invert (com.vekt.corvane:Invert)"},
    };
    for (const auto& [name, first] : cases) {
        const ProgramRun run = withSamples({"describe", name});
        ASSERT_EQ(run.status, 0) << run.err;
        // Some samples log on the standard output too; the description's first line is its own.
        const std::string other = std::string(first).find("vekt") != std::string::npos
                                      ? "Invert (net.sf.openfx.invertPlugin)\n"
                                      : "Invert (com.vekt.corvane:Invert)\n";
        const std::string shown = "\n" + run.out;
        EXPECT_NE(shown.find("\n" + std::string(first) + "\n"), std::string::npos) << name << ":\n" << run.out;
        EXPECT_EQ(shown.find("\n" + other), std::string::npos) << name << ":\n" << run.out;
    }
}

// The refused ones, asked for by name, say why they cannot be used, not that they are unknown.
TEST(SampleNames, ARefusedSampleSaysWhy)
{
    const std::pair<const char*, const char*> cases[] = {
        {"uk.co.thefoundry.CustomParamPlugin", "OfxInteractSuite"},
        {"com.genarts:OpenGLSamplePlugin", "renders only with OpenGL"},
    };
    for (const auto& [name, why] : cases) {
        const ProgramRun run = withSamples({"describe", name});
        EXPECT_EQ(run.status, 1) << run.err;
        const auto lines = run.errorLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().starts_with(std::string("vekt-render: cannot use ") + name + ": ")) << lines.back();
        EXPECT_NE(lines.back().find(why), std::string::npos) << lines.back();
    }
}

}  // namespace
}  // namespace vekt::testing
