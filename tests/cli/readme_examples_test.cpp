// The examples of the README's "Using vekt-render" block, run as written on small images of
// their own: each must succeed, and each render must give an image that shows its effect, not
// flat and not its input unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "front/frame_pattern.h"
#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

using Command = std::vector<std::string>;

// A shell line split into words: double quotes group, a word starting with '#' starts a comment.
Command words(const std::string& line)
{
    Command result;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) result.push_back(word);
            word.clear();
            inWord = false;
        } else if (!quoted && !inWord && c == '#') {
            break;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) result.push_back(word);
    return result;
}

// The commands of the first shell block after the "Using vekt-render" heading, without the
// program's name; lines ending in a backslash go on on the next.
std::vector<Command> readmeExamples()
{
    std::ifstream readme(VEKT_SOURCE_DIR "/README.md");
    std::string line;
    while (std::getline(readme, line) && line != "## Using vekt-render") {
    }
    while (std::getline(readme, line) && line != "```sh") {
    }
    std::vector<Command> commands;
    std::string pending;
    while (std::getline(readme, line) && line != "```") {
        const bool continued = !line.empty() && line.back() == '\\';
        pending += continued ? line.substr(0, line.size() - 1) : line;
        if (continued) continue;
        Command command = words(pending);
        pending.clear();
        if (command.empty()) continue;
        EXPECT_EQ(command.front(), "vekt-render") << "a README example that is not vekt-render's";
        commands.emplace_back(command.begin() + 1, command.end());
    }
    return commands;
}

std::optional<std::string> optionValue(const Command& command, const std::string& option)
{
    const auto found = std::find(command.begin(), command.end(), option);
    if (found == command.end() || found + 1 == command.end()) return std::nullopt;
    return *(found + 1);
}

// Every input differs from the others and from frame to frame, and has no symmetry an effect
// could leave unchanged; a hard-edged square gives sharpening and blurring an edge to act on.
Rgba fixturePixel(int input, int frame, int x, int y)
{
    const float u = static_cast<float>(x) / 31.0f;
    const float v = static_cast<float>(y) / 23.0f;
    const float f = static_cast<float>(frame % 16) / 15.0f;
    const float square = x >= 8 && x < 16 && y >= 6 && y < 14 ? 0.4f : 0.0f;
    if (input == 0) return {0.6f * u + square, 0.6f * v * v + square, 0.2f + 0.6f * f, 1.0f};
    return {1.0f - v, 0.3f + 0.5f * f - square, u * v, 1.0f};
}

constexpr int kWidth = 32;
constexpr int kHeight = 24;

struct Fixture {
    std::filesystem::path name;
    int input;
};

class Example {
public:
    Example(const Command& command, const ScratchFolder& folder) : command_(command)
    {
        if (const auto range = optionValue(command, "--frames")) {
            const auto dash = range->find('-', 1);
            first_ = std::stoi(range->substr(0, dash));
            last_ = dash == std::string::npos ? first_ : std::stoi(range->substr(dash + 1));
        }
        int input = 0;
        for (std::size_t i = 0; i + 1 < command_.size(); ++i) {
            const std::string& option = command_[i];
            if (option != "-i" && option != "--from" && option != "--to" && option != "-o")
                continue;
            command_[i + 1] = folder.file(command_[i + 1]);
            if (option == "-o") {
                output_ = command_[i + 1];
            } else {
                inputs_.push_back({command_[i + 1], input++});
            }
        }
    }

    const Command& command() const { return command_; }
    bool isTransition() const { return optionValue(command_, "--from").has_value(); }

    // Sequences get the frames rendered and the fifteen after, which Time Slice's grid reads.
    void writeInputs() const
    {
        for (const Fixture& fixture : inputs_) {
            const auto pattern = front::FramePattern::parse(fixture.name);
            if (!pattern) {
                writeTestImage(fixture.name, kWidth, kHeight,
                               [&](int x, int y) { return fixturePixel(fixture.input, 0, x, y); });
                continue;
            }
            for (int frame = first_; frame <= last_ + 15; ++frame) {
                writeTestImage(pattern->pathOf(frame), kWidth, kHeight, [&](int x, int y) {
                    return fixturePixel(fixture.input, frame, x, y);
                });
            }
        }
    }

    // The output files, with the frame each shows.
    std::vector<std::pair<int, std::filesystem::path>> outputs() const
    {
        const auto pattern = front::FramePattern::parse(output_);
        if (!pattern) return {{first_, output_}};
        std::vector<std::pair<int, std::filesystem::path>> files;
        for (int frame = first_; frame <= last_; ++frame) {
            files.emplace_back(frame, pattern->pathOf(frame));
        }
        return files;
    }

    std::vector<std::filesystem::path> inputsAt(int frame) const
    {
        std::vector<std::filesystem::path> files;
        for (const Fixture& fixture : inputs_) {
            const auto pattern = front::FramePattern::parse(fixture.name);
            files.push_back(pattern ? pattern->pathOf(frame) : fixture.name);
        }
        return files;
    }

private:
    Command command_;
    int first_ = 1;
    int last_ = 1;
    std::vector<Fixture> inputs_;
    std::filesystem::path output_;
};

// The widest spread of any channel over the image.
float spread(const PixelFile& image)
{
    float widest = 0.0f;
    for (int c = 0; c < 4; ++c) {
        float low = INFINITY;
        float high = -INFINITY;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                low = std::min(low, image.at(x, y)[c]);
                high = std::max(high, image.at(x, y)[c]);
            }
        }
        widest = std::max(widest, high - low);
    }
    return widest;
}

// The largest change of any channel of any pixel; an image of another size differs wholly.
float largestChange(const PixelFile& from, const PixelFile& to)
{
    if (from.width != to.width || from.height != to.height) return 1.0f;
    float largest = 0.0f;
    for (int y = 0; y < from.height; ++y) {
        for (int x = 0; x < from.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                largest = std::max(largest, std::abs(from.at(x, y)[c] - to.at(x, y)[c]));
            }
        }
    }
    return largest;
}

constexpr float kVisible = 0.05f;

std::string shown(const Command& command)
{
    std::ostringstream text;
    for (const std::string& word : command) text << ' ' << word;
    return text.str();
}

TEST(ReadmeExamples, EveryRenderShowsItsEffect)
{
    const std::vector<Command> examples = readmeExamples();
    int renders = 0;
    for (const Command& written : examples) {
        if (written.empty() || written.front() == "demo") continue;  // the demo tests run it
        SCOPED_TRACE("vekt-render" + shown(written));
        ScratchFolder folder;
        const Example example(written, folder);
        example.writeInputs();
        const ProgramRun run = vektRender(example.command());
        ASSERT_EQ(run.status, 0) << run.err;
        if (written.front() != "render") {
            EXPECT_FALSE(run.out.empty());
            continue;
        }
        ++renders;
        const auto outputs = example.outputs();
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const auto& [frame, file] = outputs[i];
            SCOPED_TRACE(file.filename().string());
            const PixelFile image = readPixels(file);
            EXPECT_GT(spread(image), kVisible) << "a flat image";
            // A transition shows its sources exactly at its ends.
            const bool atAnEnd = i == 0 || i + 1 == outputs.size();
            if (example.isTransition() && atAnEnd) continue;
            for (const auto& input : example.inputsAt(frame)) {
                EXPECT_GT(largestChange(readPixels(input), image), kVisible)
                    << "unchanged from " << input.filename();
            }
        }
    }
    EXPECT_GE(renders, 5) << "the README's examples were not found";
}

TEST(ReadmeExamples, TheirWordsAreReadAsAShellReadsThem)
{
    EXPECT_EQ(words(R"x(render A --set "Type=SMPTE Bars (NTSC)" -o x.####.png   # a comment)x"),
              (Command{"render", "A", "--set", "Type=SMPTE Bars (NTSC)", "-o", "x.####.png"}));
    EXPECT_EQ(words(R"x(--set "Feather angle"=12)x"), (Command{"--set", "Feather angle=12"}));
}

}  // namespace
}  // namespace vekt::testing
