/*
 * Writes the input's bytes to a scratch folder as a run manifest, then calls front::recordRun on
 * it up to three times. The first call may be refused, but then the error must name the manifest
 * and the bytes must be unchanged, and the drive ends there. If it records, a second call adds one
 * more frame for the same run, the file is read back to find the frames of both calls, and a third
 * call with a changed setting must be refused. Each broken rule is added as text to the list
 * returned.
 */
#include "tests/fuzz/manifest_driver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "front/errors.h"
#include "front/run_manifest.h"
#include "image_files/file_error.h"

namespace vekt::fuzzing {

namespace {

// The regression test's attack texts spell out these same four pairs, so changing a value here
// turns them into another render's manifest. "set" must stay last, because driveManifest alters
// the last pair to make its other render.
const front::RunDescription kRun = {{"program", "vekt-render 1.0.0"},
                                    {"effect", "com.vekt.corvane:Mirror"},
                                    {"depth", "half"},
                                    {"set", "Angle=30"}};

// A folder of its own for each input, removed after it.
class Folder {
public:
    Folder()
    {
        // mkdtemp overwrites the X's in place, so it needs a string it may write to. If it fails,
        // path_ stays empty: driveManifest reports that, and the destructor removes nothing.
        std::string pattern = (std::filesystem::temp_directory_path() / "vekt-manifest-fuzz.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    // A copy would remove the folder while the first object still used it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string.
std::string contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the manifest's frames line, "frames: 1-6, 11", holds every frame of first-last.
bool holdsFrames(const std::string& text, int first, int last)
{
    // The match starts at a line break, so a frames line at the very top of the file is not found.
    // The 9 below is the length of this search text.
    const std::size_t at = text.find("\nframes: ");
    if (at == std::string::npos) return false;
    const std::size_t end = text.find('\n', at + 1);
    std::string runs = text.substr(at + 9, end - at - 9);
    std::vector<std::pair<long, long>> spans;
    // "1-6, 11" gives the runs "1-6" and " 11", and strtol skips the space. At the last run comma
    // is the text's size, so start passes it and the loop ends.
    for (std::size_t start = 0; start <= runs.size();) {
        const std::size_t comma = std::min(runs.find(',', start), runs.size());
        const std::string run = runs.substr(start, comma - start);
        // Searching from index 1 passes over the minus sign of a run that opens with one: "-3--1"
        // splits at index 2, into -3 and -1.
        const std::size_t dash = run.find('-', 1);
        const long from = std::strtol(run.c_str(), nullptr, 10);
        const long to = dash == std::string::npos ? from : std::strtol(run.c_str() + dash + 1, nullptr, 10);
        spans.emplace_back(from, to);
        start = comma + 1;
    }
    // The work grows with the frames asked for, not with a run's length, so "1-999999999" costs
    // one comparison a frame.
    for (int frame = first; frame <= last; ++frame) {
        bool held = false;
        for (const auto& [from, to] : spans) held = held || (frame >= from && frame <= to);
        if (!held) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> driveManifest(std::span<const std::uint8_t> input)
{
    std::vector<std::string> broken;
    const Folder folder;
    if (folder.path().empty()) return {"no folder for the manifest"};
    const std::filesystem::path manifest = folder.path() / "out.####.exr.vekt-manifest";
    const std::string bytes(input.begin(), input.end());
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // recordRun reads them.
    std::ofstream(manifest, std::ios::binary) << bytes;

    bool recorded = false;
    try {
        front::recordRun(manifest, kRun, {7, 8, 9}, false);
        recorded = true;
    } catch (const front::UsageError& error) {
        if (std::string(error.what()).find(manifest.string()) == std::string::npos) {
            broken.push_back("a refusal that does not name the manifest: " + std::string(error.what()));
        }
    } catch (const image_files::FileError& error) {
        if (std::string(error.what()).find(manifest.string()) == std::string::npos) {
            broken.push_back("a failure that does not name the manifest: " + std::string(error.what()));
        }
    } catch (const std::exception& error) {
        broken.push_back(std::string("not one of the program's errors: ") + error.what());
    }
    if (!recorded) {
        if (contentsOf(manifest) != bytes) broken.push_back("a refused render changed the manifest");
        return broken;
    }
    // Recorded: the same render again finds its frames, and another is refused.
    try {
        front::recordRun(manifest, kRun, {10}, false);
    } catch (const std::exception& error) {
        broken.push_back(std::string("the render's own manifest refused it: ") + error.what());
        return broken;
    }
    const std::string text = contentsOf(manifest);
    // Frames 7 to 9 come from the first call and 10 from the second, so this also shows that the
    // second call kept the earlier frames.
    if (!holdsFrames(text, 7, 10)) broken.push_back("the frames recorded do not read back: " + text);
    front::RunDescription other = kRun;
    other.back().second = "Angle=31";
    try {
        front::recordRun(manifest, other, {1}, false);
        broken.push_back("another render was not refused");
    } catch (const front::UsageError&) {
    } catch (const std::exception& error) {
        broken.push_back(std::string("another render failed otherwise: ") + error.what());
    }
    return broken;
}

}  // namespace vekt::fuzzing
