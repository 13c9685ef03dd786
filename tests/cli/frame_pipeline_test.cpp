// Frames read, rendered and written in a pipeline: the files are those of frames rendered one at
// a time, whatever the number of workers; an interrupted render leaves no partial file and every
// finished frame whole; files keep the channels and depth the user's input had.
#include <OpenImageIO/imageio.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>

#include "front/text.h"
#include "tests/cli/program.h"
#include "tests/cli/test_files.h"
#include "tests/support/quiet_child.h"

namespace vekt::testing {
namespace {

// The inputs are small: handing their conversions to OpenImageIO's thread pool costs far more
// than it saves, hundreds of files over.
void writeOnThisThread()
{
    // The setting holds for this whole test process. The vekt-render programs it starts are
    // processes of their own and do not see it.
    OIIO::attribute("threads", 1);
}

// The two files hold the same pixels, bit for bit, in the same layout (TIFF files carry the time
// they were written, so their bytes differ).
::testing::AssertionResult samePixels(const std::filesystem::path& a,
                                      const std::filesystem::path& b)
{
    const PixelFile first = readPixels(a);
    const PixelFile second = readPixels(b);
    // Layout is compared before values because the loop below walks the first file's values and
    // uses the same index in the second.
    if (first.width != second.width || first.height != second.height ||
        first.channels != second.channels || first.format != second.format) {
        return ::testing::AssertionFailure() << a << " and " << b << " differ in layout";
    }
    for (std::size_t i = 0; i < first.values.size(); ++i) {
        // Comparing bytes instead of floats tells 0 from -0 and lets two identical NaNs match,
        // which == would not.
        if (std::memcmp(&first.values[i], &second.values[i], sizeof(float)) != 0) {
            return ::testing::AssertionFailure()
                   << a << " and " << b << " differ at value " << i << ": " << first.values[i]
                   << " against " << second.values[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// A colour that differs from frame to frame and pixel to pixel, with an alpha that is not
// everywhere opaque.
Rgba moving(int frame, int x, int y)
{
    // Each modulus is one more than its divisor, so a channel runs from 0 to 1 inclusive. Frame 1
    // at x 2, y 3 gives red 13/23, green 6/15, blue 6/8 and alpha 1, since (2 + 1) % 5 is not 0.
    return {static_cast<float>((frame * 7 + x * 3) % 24) / 23.0f,
            static_cast<float>((frame * 5 + y * 11) % 16) / 15.0f,
            static_cast<float>((x + y + frame) % 9) / 8.0f, (x + frame) % 5 == 0 ? 0.5f : 1.0f};
}

// Decides which arguments render() passes: one input sequence, two, or a size and depth with no
// input at all.
enum class Feeds { Filter, Transition, Generator };

// An effect the build makes, by its bundle ("vekt.Invert"), which vekt-render takes as its name.
struct PipelineEffect {
    std::string bundle;
};

// What the pipeline test sets, beyond its defaults, on effects whose parameters should move from
// frame to frame or which need more frames than one.
const std::map<std::string, std::vector<std::string>> kSettings = {
    {"vekt.ASC-CDL", {"slope_R=1.2", "slope_G=0.9"}},
    {"vekt.BrightnessAndContrast", {"contrast@1=0", "contrast@8=0.5"}},
    {"vekt.Invert", {"BlendAmount@1=0", "BlendAmount@8=1"}},
    {"vekt.Mirror", {"Angle@1=0", "Angle@8=90"}},
    {"vekt.SolidColor", {"Color@1=1,0,0,1", "Color@8=0,0,1,0.5"}},
    {"vekt.am.qrx.timeslice", {"outputcolumns=2", "outputrows=2"}},
};

std::vector<PipelineEffect> builtEffects()
{
    std::vector<PipelineEffect> effects;
    // The build passes the bundles as one comma-separated list, so an effect added to that list is
    // tested here without a change to this file.
    for (const std::string& bundle : front::split(VEKT_PLUGIN_BUNDLES, ','))
        effects.push_back({bundle});
    return effects;
}

// How vekt-render feeds the effect: the first of filter, transition and generator it describes.
Feeds feedsOf(const std::string& bundle)
{
    const ProgramRun described = vektRender({"describe", bundle});
    // EXPECT and not ASSERT: GoogleTest's fatal assertions return without a value, which a
    // function returning Feeds cannot do.
    EXPECT_EQ(described.status, 0) << described.err;
    const auto line = described.out.find("Contexts:");
    EXPECT_NE(line, std::string::npos) << bundle << " describes no contexts";
    // The failure is already recorded. Returning here keeps npos out of substr below, which would
    // throw.
    if (line == std::string::npos) return Feeds::Filter;
    // Only the Contexts line is searched, so the word "filter" elsewhere in the description does
    // not count. If that line ends the output without a newline, the length comes out huge and
    // substr stops at the end of the text.
    const std::string contexts = described.out.substr(line, described.out.find('\n', line) - line);
    if (contexts.find("filter") != std::string::npos) return Feeds::Filter;
    if (contexts.find("transition") != std::string::npos) return Feeds::Transition;
    // The last kind is checked and not assumed, so an effect with none of the three contexts fails
    // here by name.
    EXPECT_NE(contexts.find("generator"), std::string::npos) << bundle << ": " << contexts;
    return Feeds::Generator;
}

// A pixel depth under both its names: the word that --depth takes, also used in the test's name,
// and the OpenImageIO type the input files are written in.
struct PipelineDepth {
    const char* name;
    OIIO::TypeDesc format;
};

// The frames rendered in each run. The inputs go up to three times this number.
constexpr int kFrames = 8;
// The width and height are repeated as text in the "24x16" that render() gives generators, so the
// two must change together.
constexpr int kWidth = 24;
constexpr int kHeight = 16;

// Runs once for each pair of effect and depth. A test must set feeds_ before it calls render(),
// because the default would hand a transition or a generator the arguments of a filter.
class PipelinedRender : public ::testing::TestWithParam<std::tuple<PipelineEffect, PipelineDepth>> {
protected:
    // Renders `frames` into the folder `into` with extra arguments; the output files' names.
    ProgramRun render(const ScratchFolder& folder, const std::string& into,
                      const std::string& frames, std::vector<std::string> extra) const
    {
        const auto& [effect, depth] = GetParam();
        std::vector<std::string> arguments = {"render", effect.bundle};
        if (feeds_ == Feeds::Filter) {
            arguments.insert(arguments.end(), {"-i", folder.file("in.#.tif")});
        } else if (feeds_ == Feeds::Transition) {
            arguments.insert(arguments.end(),
                             {"--from", folder.file("in.#.tif"), "--to", folder.file("to.#.tif")});
        } else {
            // A generator has no input file to take its size and depth from, so both are given.
            // For the other two kinds the depth comes in with the files, which the test writes in
            // depth.format.
            arguments.insert(arguments.end(), {"--size", "24x16", "--depth", depth.name});
        }
        // An effect without an entry renders with its default parameters.
        if (const auto found = kSettings.find(effect.bundle); found != kSettings.end()) {
            for (const std::string& setting : found->second) {
                arguments.insert(arguments.end(), {"--set", setting});
            }
        }
        // Does not fail when the folder exists, which matters for "one": it is rendered into once
        // for each sampled frame.
        std::filesystem::create_directories(folder / into);
        arguments.insert(arguments.end(),
                         {"-o", folder.file(into + "/out.#.tif"), "--frames", frames});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return vektRender(arguments);
    }

    // Set by the test body from feedsOf() and read by render(), which is const.
    Feeds feeds_ = Feeds::Filter;
};

TEST_P(PipelinedRender, WritesTheFilesOfFramesRenderedOneAtATimeWhateverTheWorkers)
{
    const auto& [effect, depth] = GetParam();
    // Must come before the first render(), which picks its input arguments by this value.
    feeds_ = feedsOf(effect.bundle);
    writeOnThisThread();
    ScratchFolder folder;
    // More frames than are rendered: Time Slice reads frames after the one it renders.
    for (int frame = 1; frame <= 3 * kFrames; ++frame) {
        const std::string number = std::to_string(frame);
        writeTestImage(
            folder / ("in." + number + ".tif"), kWidth, kHeight,
            [&](int x, int y) { return moving(frame, x, y); }, depth.format);
        // The second input counts frames down from 100 and swaps x and y, so that a transition's
        // two sides differ. Frames stop at 24, which keeps 100 - frame positive and the colours of
        // moving() within 0 to 1.
        writeTestImage(
            folder / ("to." + number + ".tif"), kWidth, kHeight,
            [&](int x, int y) { return moving(100 - frame, y, x); }, depth.format);
    }

    // The reference: frames rendered each by a program of its own, the first, one between and
    // the last of the sequence.
    const std::vector<int> sampled = {1, kFrames / 2, kFrames};
    for (const int frame : sampled) {
        const ProgramRun one = render(folder, "one", std::to_string(frame), {"--threads", "1"});
        // Stops the test at once, since the comparisons below would have no reference file to
        // read.
        ASSERT_EQ(one.status, 0) << one.err;
    }
    const std::string all = "1-" + std::to_string(kFrames);
    // One worker, fewer workers than frames, and twice as many workers as the 8 frames. The run
    // with one worker must stay first, as the later ones are compared with its files.
    for (const char* workers : {"1", "3", "16"}) {
        const std::string into = std::string("workers") + workers;
        const ProgramRun run = render(folder, into, all, {"--threads", workers});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> expected;
        for (int frame = 1; frame <= kFrames; ++frame) {
            expected.push_back("out." + std::to_string(frame) + ".tif");
        }
        // Text order, not frame order: with ten frames or more, out.10 would come before out.2.
        std::sort(expected.begin(), expected.end());
        // The whole listing is compared, so a missing frame and a leftover temporary file both
        // fail.
        EXPECT_EQ(ScratchFolder::contentsOf(folder / into), expected) << workers << " workers";
        for (const int frame : sampled) {
            const std::string name = "out." + std::to_string(frame) + ".tif";
            // Compares with the frame rendered alone, which shows up state carried over from one
            // frame of a sequence to the next. Runs that all carried it over in the same way would
            // still agree with each other.
            EXPECT_TRUE(samePixels(folder / into / name, folder / "one" / name))
                << workers << " workers";
        }
        // Each frame of the sequence is the same whatever the workers.
        if (into != "workers1") {
            // Covers the frames that have no single render to compare with.
            for (const std::string& name : expected) {
                EXPECT_TRUE(samePixels(folder / into / name, folder / "workers1" / name))
                    << workers << " workers";
            }
        }
    }
}

const PipelineDepth kDepths[] = {
    {"byte", OIIO::TypeDesc::UINT8},
    {"short", OIIO::TypeDesc::UINT16},
    {"half", OIIO::TypeDesc::HALF},
    {"float", OIIO::TypeDesc::FLOAT},
};

// GoogleTest allows only letters, digits and underscores in a test's name, so everything else
// becomes an underscore: ASC-CDL gives ASC_CDL. The cast is needed because isalnum is undefined
// for negative chars.
std::string caseName(const std::string& name)
{
    std::string out;
    for (const char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryEffectAndDepth, PipelinedRender,
                         ::testing::Combine(::testing::ValuesIn(builtEffects()),
                                            ::testing::ValuesIn(kDepths)),
                         [](const auto& test) {
                             const std::string& bundle = std::get<0>(test.param).bundle;
                             // Drops the text up to the first dot only: vekt.am.qrx.timeslice at
                             // byte becomes am_qrx_timeslice_byte. Without a dot, find gives npos,
                             // npos + 1 wraps to 0 and the whole name is kept.
                             return caseName(bundle.substr(bundle.find('.') + 1)) + "_" +
                                    std::get<1>(test.param).name;
                         });

// render() looks settings up by bundle name and passes over a missing entry in silence. A misspelt
// or outdated key in kSettings would therefore leave an effect tested at its defaults, and this
// test reports it.
TEST(PipelinedRenderSettings, NameOnlyEffectsTheBuildMakes)
{
    const std::vector<PipelineEffect> built = builtEffects();
    for (const auto& [bundle, settings] : kSettings) {
        EXPECT_TRUE(
            std::any_of(built.begin(), built.end(),
                        [&](const PipelineEffect& effect) { return effect.bundle == bundle; }))
            << bundle << " has pipeline settings but is not built";
    }
}

// One effect on one kind of file. The effect goes without its "vekt." prefix, and the extension
// without its dot; the test adds both where they are needed.
struct FileSequenceCase {
    const char* name;
    const char* effect;
    std::vector<std::string> settings;
    const char* extension;
    OIIO::TypeDesc format;
    int channels;        // of the input files
    int outputChannels;  // RGB stays RGB unless the effect makes alpha
};

// Needs no state of its own: each case carries the effect, its settings and the file format.
class PipelinedFiles : public ::testing::TestWithParam<FileSequenceCase> {};

// Files without alpha, decoded in strips and widened to RGBA, and images handed from frame to
// frame for reuse, on a sequence long enough for every buffer to be reused several times: the
// files are those of frames rendered one at a time, whatever the workers.
TEST_P(PipelinedFiles, AreTheFilesOfFramesRenderedOneAtATime)
{
    const FileSequenceCase& c = GetParam();
    VEKT_REQUIRE_PLUGIN(std::string("vekt.") + c.effect);
    writeOnThisThread();
    constexpr int kSequence = 14;
    // Wider than a word-wide pass's last pixel and taller than a strip of rows.
    constexpr int width = 29;
    constexpr int height = 37;
    ScratchFolder folder;
    const std::string extension = std::string(".") + c.extension;
    for (int frame = 1; frame <= kSequence; ++frame) {
        writeTestImage(
            folder / ("in." + std::to_string(frame) + extension), width, height,
            [&](int x, int y) {
                const Rgba colour = moving(frame, x, y);
                // The colour moves but alpha is held at 1, since these cases are written with one
                // or three channels and have no place for it.
                return Rgba{colour[0], colour[1], colour[2], 1.0f};
            },
            c.format, c.channels);
    }
    // Renders a frame or a range into its own folder under the scratch folder, so that runs with
    // different workers never overwrite each other's files.
    const auto render = [&](const std::string& into, const std::string& frames,
                            const char* workers) {
        std::filesystem::create_directories(folder / into);
        std::vector<std::string> arguments = {"render", c.effect, "-i",
                                              folder.file("in.#" + extension)};
        for (const std::string& setting : c.settings) {
            arguments.insert(arguments.end(), {"--set", setting});
        }
        arguments.insert(arguments.end(), {"-o", folder.file(into + "/out.#" + extension),
                                           "--frames", frames, "--threads", workers, "--quiet"});
        return vektRender(arguments);
    };
    // First, middle and last frame, each rendered by a separate program as the reference.
    const std::vector<int> sampled = {1, 8, kSequence};
    for (const int frame : sampled) {
        const ProgramRun one = render("one", std::to_string(frame), "1");
        ASSERT_EQ(one.status, 0) << one.err;
    }
    for (const char* workers : {"1", "16"}) {
        const std::string into = std::string("workers") + workers;
        const ProgramRun run = render(into, "1-" + std::to_string(kSequence), workers);
        ASSERT_EQ(run.status, 0) << run.err;
        // Checked before any file is opened, so a missing frame stops the test here and not in the
        // reading below.
        ASSERT_EQ(ScratchFolder::contentsOf(folder / into).size(),
                  static_cast<std::size_t>(kSequence));
        for (const int frame : sampled) {
            const std::string name = "out." + std::to_string(frame) + extension;
            EXPECT_TRUE(samePixels(folder / into / name, folder / "one" / name))
                << workers << " workers";
        }
        for (int frame = 1; frame <= kSequence; ++frame) {
            const std::string name = "out." + std::to_string(frame) + extension;
            // Checked on every frame and not just the sampled ones, because the channel count must
            // not change within a sequence.
            EXPECT_EQ(readPixels(folder / into / name).channels, c.outputChannels) << name;
            // The folder workers1 is filled by the first pass of the loop, so it is complete when
            // the second compares with it.
            if (into != "workers1") {
                EXPECT_TRUE(samePixels(folder / into / name, folder / "workers1" / name)) << name;
            }
        }
    }
}

// Three channels in give three out, and grey also gives three. Only Mirror turns opaque input into
// four, because its turned reflection leaves some pixels uncovered.
INSTANTIATE_TEST_SUITE_P(
    RgbAndGreyFiles, PipelinedFiles,
    ::testing::Values(
        FileSequenceCase{"invert_rgb_png", "Invert", {}, "png", OIIO::TypeDesc::UINT8, 3, 3},
        FileSequenceCase{"invert_rgb_16bit_png", "Invert", {}, "png", OIIO::TypeDesc::UINT16, 3, 3},
        FileSequenceCase{"invert_grey_png", "Invert", {}, "png", OIIO::TypeDesc::UINT8, 1, 3},
        FileSequenceCase{"invert_rgb_half_exr", "Invert", {}, "exr", OIIO::TypeDesc::HALF, 3, 3},
        // Transparent where the reflection falls outside the source: alpha made, and kept.
        FileSequenceCase{"mirror_rgb_png_makes_alpha",
                         "Mirror",
                         {"Angle=30", "Center=0.3,0.5"},
                         "png",
                         OIIO::TypeDesc::UINT8,
                         3,
                         4}),
    [](const auto& test) { return std::string(test.param.name); });

// Starts vekt-render without waiting for it; its output goes nowhere.
pid_t startRender(std::vector<std::string> arguments)
{
    // The program's path goes in front, as the first argument, and the plugin path at the end, so
    // callers pass only the command and its options.
    arguments.insert(arguments.begin(), VEKT_RENDER_PROGRAM);
    arguments.insert(arguments.end(), {"--plugin-path", VEKT_TEST_BUNDLE_DIR});
    // The caller gets the process id and has to collect the process with waitpid, or it stays
    // behind as a zombie.
    return startQuietly(std::move(arguments));
}

// Counts entries while another process is creating and renaming them. The error_code forms do not
// throw for a file system error: the loop ends and the count so far is returned, which is enough
// for polling.
std::size_t filesIn(const std::filesystem::path& folder)
{
    std::error_code error;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

// The parameter is the number of the signal sent to the render.
class InterruptedRender : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedRender, LeavesNoPartialFileAndEveryFinishedFrameWhole)
{
    VEKT_REQUIRE_PLUGIN("vekt.Invert");
    writeOnThisThread();
    // Long enough that the render should still be busy when the first handful of files is seen.
    constexpr int kLongSequence = 200;
    constexpr int width = 256;
    constexpr int height = 144;
    ScratchFolder folder;
    const auto source = [](int frame, int x, int y) {
        // Red depends on the frame, so a file holding another frame's pixels is caught. Every
        // channel is a whole number of 255ths, which a byte file stores exactly.
        return Rgba{static_cast<float>((x + frame) % 256) / 255.0f,
                    static_cast<float>(y % 256) / 255.0f,
                    static_cast<float>((x * y) % 256) / 255.0f, 1.0f};
    };
    for (int frame = 1; frame <= kLongSequence; ++frame) {
        writeTestImage(
            folder / ("in." + std::to_string(frame) + ".png"), width, height,
            [&](int x, int y) { return source(frame, x, y); }, OIIO::TypeDesc::UINT8, 3);
    }
    std::filesystem::create_directory(folder / "out");
    const pid_t render = startRender({"render", "Invert", "-i", folder.file("in.#.png"), "-o",
                                      folder.file("out/out.#.png"), "--threads", "4"});
    // A failed start must end the test here: kill with a pid of 0 or -1 would signal a whole group
    // of processes.
    ASSERT_GT(render, 0);
    // Interrupted once a few frames are out and others are on their way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    pid_t ended = 0;
    // Polls until six entries are seen, two minutes are over or the program has ended. The count
    // includes files still being written. With WNOHANG, waitpid returns 0 while the program runs,
    // so ended stays 0 unless it is gone or the call failed.
    while (filesIn(folder / "out") < 6 && std::chrono::steady_clock::now() < deadline &&
           (ended = waitpid(render, &status, WNOHANG)) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Signals only a process not yet collected, since the system may reuse a collected pid. The
    // second waitpid blocks until the render is gone, so no file changes while the folder is
    // examined.
    if (ended == 0) {
        kill(render, GetParam());
        ended = waitpid(render, &status, 0);
    }
    ASSERT_EQ(ended, render);
    // True only when the signal itself ended the process. A render that caught the signal, cleaned
    // up and then called exit with a code would fail here, as would one that finished all its
    // frames.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the render ended before it was interrupted";
    EXPECT_EQ(WTERMSIG(status), GetParam());

    const std::vector<std::string> left = ScratchFolder::contentsOf(folder / "out");
    ASSERT_FALSE(left.empty());
    // Fewer files than frames shows that the signal really cut the sequence short.
    EXPECT_LT(left.size(), static_cast<std::size_t>(kLongSequence));
    for (const std::string& name : left) {
        // A temporary file left behind under a name with another beginning fails here.
        ASSERT_EQ(name.rfind("out.", 0), 0u) << name << " is not a finished frame";
        // Skips the four characters of "out." and stops at the next dot: out.17.png gives 17. That
        // number picks the source colours to compare with.
        const int frame = std::stoi(name.substr(4));
        const PixelFile written = readPixels(folder / "out" / name);
        ASSERT_EQ(written.width, width) << name;
        ASSERT_EQ(written.height, height) << name;
        ASSERT_EQ(written.channels, 3) << name;
        // Whole: every pixel is the inverse of the source's, the last rows too.
        for (int y = 0; y < height; y += 7) {
            // The first, middle and last column of every seventh row, so a row written only in
            // part shows up without reading every pixel.
            for (const int x : {0, width / 2, width - 1}) {
                const Rgba in = source(frame, x, y);
                const Rgba out = written.at(x, y);
                for (int c = 0; c < 3; ++c) {
                    // Source and inverse are both whole 255ths, so the right byte differs by float
                    // rounding alone, and half a level is enough to tell it from its neighbours.
                    EXPECT_NEAR(out[c], 1.0f - in[c], 0.5f / 255.0f)
                        << name << " at " << x << "," << y;
                }
            }
        }
        // The rows above stop at 140, as 143 is not a multiple of seven, so the final pixel is
        // checked by itself. Its red in the source is (255 + frame) % 256, which for frame 10 is
        // 9, a different value for each of the 200 frames.
        const Rgba last = written.at(width - 1, height - 1);
        EXPECT_NEAR(last[0], 1.0f - source(frame, width - 1, height - 1)[0], 0.5f / 255.0f) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRender, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& test) {
                             // Names the two cases by signal, as the parameter is a bare number
                             // that differs between neither run nor report.
                             return test.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

// One render of a single file: what goes in, what the output must be, and what the program must
// say about it.
struct FileCase {
    const char* name;
    std::vector<std::string> arguments;  // "{in}" stands for the input file
    int inputChannels;
    OIIO::TypeDesc inputFormat;
    const char* input;
    const char* output;
    int channels;  // of the output
    OIIO::TypeDesc format;
    const char* note;  // a line standard error must have, if any
};

// Each case writes its own input in a scratch folder, so the cases share nothing.
class FilesAsMade : public ::testing::TestWithParam<FileCase> {};

TEST_P(FilesAsMade, KeepTheInputsChannelsAndDepthOrSayWhy)
{
    const FileCase& c = GetParam();
    ScratchFolder folder;
    const Rgba colour = {0.25f, 0.5f, 0.75f, 1.0f};
    // Written for generators too, although their arguments have no "{in}" and never name the file.
    writeTestImage(folder / c.input, 6, 4, uniform(colour), c.inputFormat, c.inputChannels);
    std::vector<std::string> arguments = {"render"};
    for (const std::string& argument : c.arguments) {
        // The input's full path is known only now that the scratch folder exists, so the table
        // holds a placeholder that is replaced here.
        arguments.push_back(argument == "{in}" ? folder.file(c.input) : argument);
    }
    // Quiet: no line per frame beside the note, in a log.
    arguments.insert(arguments.end(), {"-o", folder.file(c.output), "--quiet"});
    const ProgramRun run = vektRender(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const PixelFile written = readPixels(folder / c.output);
    EXPECT_EQ(written.channels, c.channels);
    EXPECT_EQ(written.format, c.format);
    // With a note, standard error must hold that one line and nothing else. Without one it must be
    // empty, so an unexpected warning fails the case as well.
    if (c.note[0] != '\0') {
        EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
        EXPECT_EQ(run.errorLines().size(), 1u) << run.err;
    } else {
        EXPECT_EQ(run.err, "");
    }
    // Only Invert has a result that follows from the input colour. For the generators, channels
    // and depth are all that is checked.
    if (c.arguments.front() == "Invert") {
        // JPEG's colour transform may move a uniform colour by a level or two.
        const bool lossy = std::filesystem::path(c.output).extension() == ".jpg";
        // One step of the output's depth, not the input's, because the result is rounded when it
        // is stored. JPEG gets three steps.
        const float step = stepOf(c.format) * (lossy ? 3.0f : 1.0f);
        for (int ch = 0; ch < 3; ++ch) {
            // A grey file holds only the first channel, 0.25, so all three output channels must be
            // 0.75. With three channels the expected values are 0.75, 0.5 and 0.25.
            const float in = c.inputChannels == 1 ? colour[0] : colour[ch];
            EXPECT_NEAR(written.at(2, 1)[ch], 1.0f - in, step) << ch;
        }
    }
}

// The depth follows the input unless the output format cannot store it: half becomes 16-bit in
// PNG, float becomes byte in JPEG, and both are reported. A generator's alpha is written only when
// it is not opaque: SolidColor at 0.5 gives four channels, TestPattern three.
INSTANTIATE_TEST_SUITE_P(Files, FilesAsMade,
                         ::testing::Values(FileCase{"rgb_png_stays_rgb",
                                                    {"Invert", "-i", "{in}"},
                                                    3,
                                                    OIIO::TypeDesc::UINT8,
                                                    "in.png",
                                                    "out.png",
                                                    3,
                                                    OIIO::TypeDesc::UINT8,
                                                    ""},
                                           FileCase{"rgba_png_keeps_alpha",
                                                    {"Invert", "-i", "{in}"},
                                                    4,
                                                    OIIO::TypeDesc::UINT8,
                                                    "in.png",
                                                    "out.png",
                                                    4,
                                                    OIIO::TypeDesc::UINT8,
                                                    ""},
                                           FileCase{"rgb_half_exr_stays_rgb_half",
                                                    {"Invert", "-i", "{in}"},
                                                    3,
                                                    OIIO::TypeDesc::HALF,
                                                    "in.exr",
                                                    "out.exr",
                                                    3,
                                                    OIIO::TypeDesc::HALF,
                                                    ""},
                                           FileCase{"grey_png_gives_rgb",
                                                    {"Invert", "-i", "{in}"},
                                                    1,
                                                    OIIO::TypeDesc::UINT8,
                                                    "in.png",
                                                    "out.png",
                                                    3,
                                                    OIIO::TypeDesc::UINT8,
                                                    ""},
                                           FileCase{"half_exr_to_png_says_short",
                                                    {"Invert", "-i", "{in}"},
                                                    3,
                                                    OIIO::TypeDesc::HALF,
                                                    "in.exr",
                                                    "out.png",
                                                    3,
                                                    OIIO::TypeDesc::UINT16,
                                                    "cannot hold half"},
                                           FileCase{"byte_png_at_float_to_jpeg_says_byte",
                                                    {"Invert", "-i", "{in}", "--depth", "float"},
                                                    3,
                                                    OIIO::TypeDesc::UINT8,
                                                    "in.png",
                                                    "out.jpg",
                                                    3,
                                                    OIIO::TypeDesc::UINT8,
                                                    "cannot hold float"},
                                           FileCase{"opaque_generator_is_rgb",
                                                    {"TestPattern", "--size", "6x4"},
                                                    3,
                                                    OIIO::TypeDesc::UINT8,
                                                    "unused.png",
                                                    "out.png",
                                                    3,
                                                    OIIO::TypeDesc::UINT8,
                                                    ""},
                                           FileCase{"generator_making_alpha_keeps_it",
                                                    {"SolidColor", "--size", "6x4", "--set",
                                                     "Color=1,0,0,0.5"},
                                                    3,
                                                    OIIO::TypeDesc::UINT8,
                                                    "unused.png",
                                                    "out.png",
                                                    4,
                                                    OIIO::TypeDesc::UINT8,
                                                    ""}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(PngCompression, ChangesTheSizeNeverThePixels)
{
    VEKT_REQUIRE_PLUGIN("vekt.Invert");
    ScratchFolder folder;
    writeTestImage(
        folder / "in.png", 128, 64,
        [](int x, int y) {
            // A smooth ramp across and down leaves the compressor something to gain at each level.
            // On a flat image the higher levels could come out equal, and the strict size
            // comparisons below would fail.
            return Rgba{static_cast<float>(x) / 127.0f, static_cast<float>(y) / 63.0f, 0.5f, 1.0f};
        },
        OIIO::TypeDesc::UINT8, 3);
    std::vector<std::uintmax_t> sizes;
    std::vector<PixelFile> pixels;
    // From no compression to the strongest. The order matters, as the sizes and pixels are
    // compared by position.
    for (const char* level : {"0", "3", "9"}) {
        const std::string out = folder.file(std::string("out") + level + ".png");
        const ProgramRun run = vektRender(
            {"render", "Invert", "-i", folder.file("in.png"), "-o", out, "--compression", level});
        ASSERT_EQ(run.status, 0) << run.err;
        sizes.push_back(std::filesystem::file_size(out));
        pixels.push_back(readPixels(out));
    }
    // Strictly smaller at each step, which shows that the option reaches the PNG writer and is not
    // merely accepted.
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GT(sizes[1], sizes[2]);
    EXPECT_EQ(pixels[0], pixels[1]);
    EXPECT_EQ(pixels[0], pixels[2]);

    // Deflate levels end at 9, so 10 must be refused with the option's name in the message and
    // before an output file appears.
    const ProgramRun refused = vektRender({"render", "Invert", "-i", folder.file("in.png"), "-o",
                                           folder.file("x.png"), "--compression", "10"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("--compression"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "x.png"));
}

TEST(WorkerCount, IsRefusedOutsideItsRange)
{
    ScratchFolder folder;
    writeTestImage(folder / "in.png", 4, 4, uniform({0.5f, 0.5f, 0.5f, 1.0f}),
                   OIIO::TypeDesc::UINT8, 3);
    // Zero, a negative number and a word: the first two parse but are out of range, the last is
    // not a number.
    for (const char* threads : {"0", "-2", "many"}) {
        const ProgramRun run = vektRender({"render", "Invert", "-i", folder.file("in.png"), "-o",
                                           folder.file("out.png"), "--threads", threads});
        EXPECT_NE(run.status, 0) << threads;
        // The message has to name the option, which also shows that the run failed for this reason
        // and not for another.
        EXPECT_NE(run.err.find("--threads"), std::string::npos) << threads << ": " << run.err;
        // All three runs share one output name, so a file written by one of them would fail the
        // later ones too.
        EXPECT_FALSE(std::filesystem::exists(folder / "out.png")) << threads;
    }
}

}  // namespace
}  // namespace vekt::testing
