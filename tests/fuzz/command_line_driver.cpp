/*
 * Turns one fuzzer input into an image file and lines of command-line text, feeds them to the
 * program's own readers and parsers, and returns a description of each broken rule. The input is
 * split into a format, a text and the bytes of the image; the image is read and encoded again,
 * then each line goes to the parser that its position selects. Refusing an input with the
 * program's own errors is a good outcome; other standard exceptions, and accepted values outside
 * the limits, are reported. The folder and the parameters are made once and shared by all inputs
 * of the process.
 */
#include "tests/fuzz/command_line_driver.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <typeinfo>

#include "front/errors.h"
#include "front/frame_pattern.h"
#include "front/frame_range.h"
#include "front/image_size.h"
#include "front/parameters.h"
#include "host/param.h"
#include "host/window_limits.h"
#include "image_files/file_error.h"
#include "image_files/image_files.h"
#include "openfx/param.h"

namespace vekt::fuzzing {

namespace {

// One folder per process for the file under test, removed at exit.
class FuzzFolder {
public:
    // The process id in the name keeps fuzzers running side by side from overwriting each other's
    // files.
    FuzzFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("vekt-cli-fuzz-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    // A copy would remove the folder in its destructor while the original still used it.
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;
    ~FuzzFolder()
    {
        std::error_code ignored;
        // The overload with an error code is used because an exception leaving a destructor would
        // end the process.
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const std::filesystem::path& fuzzFolder()
{
    // Made at first use and removed when static objects are destroyed, so a process that crashes
    // leaves its folder behind.
    static const FuzzFolder folder;
    return folder.path();
}

// Parameters of every kind a --set value may meet, as a plug-in would define them.
host::ParamSet& fuzzedParams()
{
    // Defined once for the process: a value set by one input is still there when the next one
    // runs.
    static host::ParamSet params = [] {
        host::ParamSet set;
        OfxStatus status = kOfxStatOK;
        for (const auto& [type, name] :
             std::vector<std::pair<const char*, const char*>>{{kOfxParamTypeDouble, "Amount"},
                                                              {kOfxParamTypeDouble2D, "Center"},
                                                              {kOfxParamTypeInteger, "Count"},
                                                              {kOfxParamTypeBoolean, "Enabled"},
                                                              {kOfxParamTypeRGBA, "Color"},
                                                              {kOfxParamTypeRGB, "Tint"},
                                                              {kOfxParamTypeString, "Title"}}) {
            set.define(type, name, &status);
        }
        for (const auto& param : set.params()) param->resetToDefault();
        return set;
    }();
    return params;
}

// A final newline adds no empty line, but empty lines in between are kept and hold their position:
// "a\n\nb\n" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Runs `step`, which may fail only with one of the program's own errors.
template <typename Step>
void expectOwnErrors(std::vector<std::string>& broken, const std::string& what, Step&& step)
{
    // The order of the handlers matters: the program's own errors are swallowed first, and
    // bad_alloc must come before std::exception, its base, to get its own message.
    try {
        step();
    } catch (const front::UsageError&) {
    } catch (const image_files::FileError&) {
    } catch (const std::bad_alloc&) {
        broken.push_back(what + " ran out of memory");
    } catch (const std::exception& error) {
        broken.push_back(what + " threw " + typeid(error).name() + ": " + error.what());
    }
}

void readAndWriteAgain(std::vector<std::string>& broken, const std::filesystem::path& file)
{
    expectOwnErrors(broken, "reading " + file.string(), [&] {
        image_files::LoadedImage loaded = image_files::readImage(file);
        const host::Bounds& bounds = loaded.image.bounds();
        // Held as long long so that the product below cannot overflow an int: 100000 x 100000 is
        // already 10000000000. The sides are checked first, so the product is only formed from
        // sides within the limit.
        const long long width = loaded.image.width();
        const long long height = loaded.image.height();
        if (bounds.x1 != 0 || bounds.y1 != 0 || width < 1 || height < 1 ||
            width > host::kLargestWindowSide || height > host::kLargestWindowSide ||
            width * height > host::kLargestWindowPixels) {
            broken.push_back("read an image of " + std::to_string(width) + " x " +
                             std::to_string(height));
            return;
        }
        // Only returns bytes; no file is written until the comparison further down needs one.
        const std::vector<std::byte> again = image_files::encodeImage(
            fuzzFolder() / "again.png", loaded.image, loaded.straightAlpha);
        if (again.empty()) {
            broken.push_back("wrote an image read back as no bytes at all");
            return;
        }
        // PNG holds 8 and 16 bits exactly: what it is given of those, it gives back.
        const host::PixelDepth depth = loaded.image.depth();
        // Other images are done here: they had to encode without a foreign error and to some
        // bytes, but their pixels are not compared.
        if (!loaded.straightAlpha ||
            (depth != host::PixelDepth::Byte && depth != host::PixelDepth::Short)) {
            return;
        }
        image_files::writeFile(fuzzFolder() / "again.png", again);
        const image_files::LoadedImage back = image_files::readImage(fuzzFolder() / "again.png");
        // Depth, bounds and size are compared before memcmp, which would otherwise read past the
        // end of a smaller image.
        if (back.image.depth() != depth || back.image.bounds() != loaded.image.bounds() ||
            back.image.sizeInBytes() != loaded.image.sizeInBytes() ||
            std::memcmp(back.image.data(), loaded.image.data(), back.image.sizeInBytes()) != 0) {
            broken.push_back("an image written as PNG read back with other pixels");
        }
    });
}

void readFrames(std::vector<std::string>& broken, const std::string& text)
{
    expectOwnErrors(broken, "--frames " + text, [&] {
        const front::FrameRange range = front::parseFrameRange(text);
        // Reached only if the text was accepted, since a refusal throws. A range running from 9 to
        // 3, one past the largest frame number at either end, or one with too many frames is
        // reported.
        if (range.first > range.last || range.first < -front::kLargestFrameNumber ||
            range.last > front::kLargestFrameNumber || range.count() > front::kMostFrames) {
            broken.push_back("--frames " + text + " read as " + std::to_string(range.first) + "-" +
                             std::to_string(range.last));
        }
    });
}

void readSize(std::vector<std::string>& broken, const std::string& text)
{
    expectOwnErrors(broken, "--size " + text, [&] {
        const host::Bounds size = front::parseSize(text, "--size");
        // Widened before multiplying, as for images, so that a huge size is caught by the limit
        // and does not wrap round to a small number.
        const long long width = size.width();
        const long long height = size.height();
        if (width < 1 || height < 1 || width * height > host::kLargestWindowPixels) {
            broken.push_back("--size " + text + " read as " + std::to_string(width) + " x " +
                             std::to_string(height));
        }
    });
}

void readPattern(std::vector<std::string>& broken, const std::string& text)
{
    expectOwnErrors(broken, "the pattern " + text, [&] {
        const auto pattern = front::FramePattern::parse(fuzzFolder() / text);
        // An empty result is a valid answer, and there are no paths to check.
        if (!pattern) return;
        // Zero, both signs and the two extremes, which are the longest numbers a path has to hold.
        for (const int frame :
             {0, 1, -1, front::kLargestFrameNumber, -front::kLargestFrameNumber}) {
            if (pattern->pathOf(frame).empty()) {
                broken.push_back("the pattern " + text + " gives no path for frame " +
                                 std::to_string(frame));
            }
        }
    });
}

}  // namespace

const std::vector<std::string>& fuzzedFormats()
{
    // The order is part of the input format, because the first byte picks an entry by its
    // remainder. With 12 entries, 14 picks index 2, "tif"; adding or moving one changes what saved
    // inputs mean.
    static const std::vector<std::string> formats = {"png", "jpg", "tif", "exr", "bmp", "tga",
                                                     "hdr", "ppm", "dpx", "sgi", "gif", "webp"};
    return formats;
}

// Byte 0 picks the format, byte 1 gives the length of the text, then come the text and the image,
// which takes all that is left. The result is empty if no rule was broken.
std::vector<std::string> driveCommandLine(std::span<const std::uint8_t> input)
{
    std::vector<std::string> broken;
    if (input.size() < 2) return broken;
    const std::string& format = fuzzedFormats()[input[0] % fuzzedFormats().size()];
    // The stated length is cut to what is there: with 10 bytes of input and a length of 200, the
    // text gets 8 and the image none. The check above keeps the subtraction from going below zero.
    const std::size_t textSize = std::min<std::size_t>(input[1], input.size() - 2);
    const std::string text(reinterpret_cast<const char*>(input.data() + 2), textSize);
    const auto image = input.subspan(2 + textSize);

    // The extension comes from the first byte alone, so the content need not match it, and readers
    // also meet bytes of another format.
    const std::filesystem::path file = fuzzFolder() / ("input." + format);
    {
        // The stream must be closed by the end of this scope before the file is read, or bytes
        // could still sit in its buffer. Truncating removes what an earlier input of the same
        // format left.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    readAndWriteAgain(broken, file);

    // Position decides the parser: frames, size, pattern, and every further line a setting. An
    // empty line still takes its place, so a text can reach the later parsers without a range or
    // size.
    const std::vector<std::string> lines = linesOf(text);
    if (lines.size() > 0) readFrames(broken, lines[0]);
    if (lines.size() > 1) readSize(broken, lines[1]);
    if (lines.size() > 2) readPattern(broken, lines[2]);
    for (std::size_t i = 3; i < lines.size(); ++i) {
        // Each setting is wrapped on its own, so one that is refused does not keep the following
        // ones from being tried.
        expectOwnErrors(broken, "--set " + lines[i], [&] {
            front::applySetting(fuzzedParams(), front::parseSetting(lines[i]));
        });
    }
    return broken;
}

}  // namespace vekt::fuzzing
