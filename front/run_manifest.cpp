#include "front/run_manifest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "front/errors.h"
#include "front/frame_pattern.h"
#include "front/text.h"
#include "image_files/file_error.h"

namespace vekt::front {

namespace {

constexpr const char* kHeading =
    "# vekt-render's record of the render that writes these frames: a render with other "
    "settings is refused unless it is given --replace\n";
constexpr const char* kFramesKey = "frames";
// The largest manifest read: a description and its frames' runs are far smaller.
constexpr off_t kLargestManifest = 4 << 20;
// How long a render waits for another to finish recording.
constexpr auto kLongestWait = std::chrono::seconds(30);

// An open file, closed at the end of its scope.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (descriptor_ >= 0) close(descriptor_);
    }
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

std::string failure(const std::string& doing, const std::filesystem::path& manifest)
{
    return "cannot " + doing + " the run manifest " + manifest.string() + ": " +
           std::strerror(errno);
}

struct Manifest {
    RunDescription run;
    std::set<int> frames;
};

// "1-8, 17, 20-24"
bool parseFrames(const std::string& text, std::set<int>& frames)
{
    for (const std::string& part : split(text, ',')) {
        std::string run = part;
        run.erase(0, run.find_first_not_of(' '));
        const std::size_t dash = run.find('-', 1);
        int first = 0;
        int last = 0;
        const auto number = [](std::string_view digits, int& value) {
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value);
            return error == std::errc() && end == digits.data() + digits.size();
        };
        if (!number(std::string_view(run).substr(0, dash), first)) return false;
        last = first;
        if (dash != std::string::npos && !number(std::string_view(run).substr(dash + 1), last)) {
            return false;
        }
        // A manifest's frames are a render's: no more than a render may have.
        if (last < first || static_cast<long long>(last) - first > 1'000'000) return false;
        for (int frame = first; frame <= last; ++frame) frames.insert(frame);
    }
    return true;
}

std::optional<Manifest> parse(const std::string& text)
{
    Manifest manifest;
    bool sawFrames = false;
    for (const std::string& line : split(text, '\n')) {
        if (line.empty() || line.front() == '#') continue;
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) return std::nullopt;
        const std::string key = line.substr(0, colon);
        const std::string value = line.substr(colon + 2);
        if (key == kFramesKey) {
            if (!parseFrames(value, manifest.frames)) return std::nullopt;
            sawFrames = true;
        } else {
            manifest.run.emplace_back(key, value);
        }
    }
    if (!sawFrames) return std::nullopt;
    return manifest;
}

std::string format(const Manifest& manifest)
{
    std::string text = kHeading;
    for (const auto& [key, value] : manifest.run) text += key + ": " + value + "\n";
    text += std::string(kFramesKey) + ": " +
            framesText({manifest.frames.begin(), manifest.frames.end()}) + "\n";
    return text;
}

// "set: Angle=30" lines one render has and the other lacks, in order.
std::string differences(const RunDescription& ours, const RunDescription& theirs)
{
    std::vector<std::string> lines;
    for (const auto& [key, value] : ours) {
        if (std::find(theirs.begin(), theirs.end(), std::pair(key, value)) == theirs.end()) {
            lines.push_back(key + " " + value);
        }
    }
    return join(lines, ", ");
}

// Waits up to kLongestWait for the lock. A file system that has no locks (an NFS mount without
// its lock service) gives none, and the render goes on without: the tasks of one job then
// record their frames as they can.
int lockWithin(int descriptor)
{
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    for (;;) {
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

std::filesystem::path manifestOf(const std::filesystem::path& output)
{
    std::string name = output.filename().string();
    if (const auto pattern = FramePattern::parse(output)) {
        name = pattern->namePaddedAs(pattern->pathOf(1).filename().string());
    }
    return output.parent_path() / (name + ".vekt-manifest");
}

namespace {

// Refuses anything but a regular file of its own, then holds the lock on it.
void lockManifest(int file, const std::filesystem::path& manifest)
{
    struct stat status {};
    if (fstat(file, &status) != 0) throw image_files::FileError(failure("read", manifest));
    // Another name of another file is not written through.
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) {
        throw image_files::FileError(
            "the run manifest " + manifest.string() +
            " is not a regular file of its own (a device, a folder or a hard link)");
    }
    if (lockWithin(file) != 0) throw image_files::FileError(failure("lock", manifest));
}

std::string readManifestText(int file, const std::filesystem::path& manifest)
{
    struct stat status {};
    if (fstat(file, &status) != 0) throw image_files::FileError(failure("read", manifest));
    if (status.st_size > kLargestManifest) {
        throw image_files::FileError(
            "the run manifest " + manifest.string() +
            " is too large to be one of ours; remove it or give --replace");
    }
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t got =
            pread(file, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw image_files::FileError(failure("read", manifest));
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return text;
}

// Throws UsageError, unless `replace`, when the manifest is not one or records another render.
void refuseAnotherRun(const std::string& text, const std::optional<Manifest>& found,
                      const RunDescription& run, const std::filesystem::path& manifest,
                      bool replace)
{
    if (!text.empty() && !found && !replace) {
        throw UsageError("the run manifest " + manifest.string() +
                         " cannot be read as one: give --replace to make it this render's");
    }
    if (found && found->run != run && !replace) {
        const std::string theirs = differences(found->run, run);
        const std::string ours = differences(run, found->run);
        throw UsageError(
            "another render wrote frames " +
            framesText({found->frames.begin(), found->frames.end()}) + " of these names (" +
            manifest.string() + " records it), and the two differ: " +
            (theirs.empty() ? "" : "that one has " + printable(theirs)) +
            (theirs.empty() || ours.empty() ? "" : "; ") +
            (ours.empty() ? "" : "this one has " + printable(ours)) +
            (theirs.empty() && ours.empty() ? "the same settings in another order" : "") +
            ". Give --replace to write over its frames, or write elsewhere");
    }
}

void writeManifestText(int file, const std::string& written, const std::filesystem::path& manifest)
{
    if (ftruncate(file, 0) != 0) throw image_files::FileError(failure("write", manifest));
    for (std::size_t done = 0; done < written.size();) {
        const ssize_t put =
            pwrite(file, written.data() + done, written.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw image_files::FileError(failure("write", manifest));
        done += static_cast<std::size_t>(put);
    }
    if (fsync(file) != 0) throw image_files::FileError(failure("write", manifest));
}

}  // namespace

void recordRun(const std::filesystem::path& manifest, const RunDescription& run,
               const std::vector<int>& frames, bool replace)
{
    // Not a link, nor anything but a regular file: the manifest is written in place.
    const Descriptor file(
        open(manifest.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    if (file.get() < 0) throw image_files::FileError(failure("open", manifest));
    lockManifest(file.get(), manifest);
    const std::string text = readManifestText(file.get(), manifest);

    Manifest recorded{run, {frames.begin(), frames.end()}};
    const std::optional<Manifest> found = text.empty() ? std::nullopt : parse(text);
    refuseAnotherRun(text, found, run, manifest, replace);
    // The frames of the same render, as other tasks of its job recorded them, are kept.
    if (found && found->run == run)
        recorded.frames.insert(found->frames.begin(), found->frames.end());
    writeManifestText(file.get(), format(recorded), manifest);
}

}  // namespace vekt::front
