/*
 * Turns the names a page sends into opened image files, and keeps each within the inputs given at
 * start. The constructor makes one entry per input, in canonical form, and entries do not change
 * afterwards, so an entry's index can serve as the first part of a name. choices() hands out such
 * names, and entryOf() and resolve() take them apart again and check them by path. open() goes on
 * to openInside(), which repeats the checks on the descriptor it holds, because the disk may
 * change between a check by name and the opening.
 */
#include "preview/allowed_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <system_error>

#include "front/errors.h"
#include "front/frame_pattern.h"
#include "front/text.h"
#include "image_files/file_error.h"

namespace vekt::preview {

namespace fs = std::filesystem;

namespace {

// Entries directly in the folder have depth 0, so "a/b/c/plate.png" (depth 3) is still listed
// while nothing inside "a/b/c/d" is.
constexpr int kSearchDepth = 3;
// Counts every directory entry visited in one input folder, subfolders and other files included,
// not just images.
constexpr std::size_t kMostFiles = 4000;
constexpr std::size_t kLongestName = 1024;

bool isImageName(const fs::path& path)
{
    static const std::set<std::string> extensions = {".png",  ".exr", ".tif", ".tiff", ".jpg",
                                                     ".jpeg", ".dpx", ".tga", ".bmp",  ".hdr",
                                                     ".webp", ".ppm", ".pgm", ".sgi",  ".cin"};
    return extensions.contains(front::lower(path.extension().string()));
}

// Compares whole path components, so "/shots2/a.png" is not inside "/shots" although the text
// begins the same. The test is purely lexical: both paths must already be canonical, or a link or
// ".." would defeat it. A folder counts as inside itself.
bool isInside(const fs::path& folder, const fs::path& path)
{
    const auto [stop, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return stop == folder.end();
}

// A relative path of plain names: no root, no "..", nothing empty.
fs::path plainRelative(std::string_view text)
{
    if (text.size() > kLongestName) throw RefusedPath("the file name is too long");
    // System calls take the path as a C string and would stop at the NUL, opening another name
    // than the one whose extension was checked.
    if (text.find('\0') != std::string_view::npos) {
        throw RefusedPath("the file name holds a NUL character");
    }
    const fs::path path(text);
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) {
        throw RefusedPath("\"" + std::string(text) +
                          "\" is an absolute path; name a file in one "
                          "of the folders the preview was started with");
    }
    // This must come before the normalising below, which would fold "a/../b" into "b" and hide the
    // "..". Even a ".." that stays inside the folder is refused.
    for (const fs::path& part : path) {
        if (part == "..") {
            throw RefusedPath("\"" + std::string(text) + "\" climbs out with \"..\"");
        }
    }
    // Folds "a/./b" into "a/b". Empty text passes through as an empty path, and "." stays ".";
    // resolve() turns both away.
    return path.lexically_normal();
}

// "plate.0001.png" and its neighbours become "plate.####.png".
struct NumberedName {
    std::string pattern;
    int frame;
};

std::optional<NumberedName> numberedName(const std::string& name)
{
    // The first group is lazy so that the second takes the whole run of digits: "plate.0012.png"
    // splits into "plate.", "0012" and ".png". A greedy group would leave only the "2".
    static const std::regex numbered(R"(^(.*?)([0-9]+)(\.[A-Za-z0-9]+)$)");
    std::smatch match;
    if (!std::regex_match(name, match, numbered)) return std::nullopt;
    const std::string digits = match[2].str();
    int frame = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), frame);
    // A number too large for an int, as in "20240101123000.png", is no frame number; the caller
    // then lists the file under its own name.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // One "#" per digit, so files numbered with different widths, "a.9.png" and "a.10.png", fall
    // under two patterns.
    return NumberedName{match[1].str() + std::string(digits.size(), '#') + match[3].str(), frame};
}

// Holds the change time beside the modification time, since a program can set the latter back
// after writing but not the former.
FileIdentity identityOf(const struct stat& status)
{
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
    };
    return {status.st_dev, status.st_ino, static_cast<long long>(status.st_size),
            nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

}  // namespace

// Takes ownership of the descriptor, which the destructor closes.
CheckedFile::CheckedFile(int descriptor, const FileIdentity& identity, std::string shown)
    : descriptor_(descriptor), identity_(identity), shown_(std::move(shown))
{
}

// Leaves -1 in the moved-from object so that the descriptor is closed once only.
CheckedFile::CheckedFile(CheckedFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), identity_(other.identity_),
      shown_(std::move(other.shown_))
{
}

CheckedFile::~CheckedFile()
{
    if (descriptor_ >= 0) ::close(descriptor_);
}

// The path is good only while this object lives: once the descriptor is closed, its number may be
// given to another file.
fs::path CheckedFile::readPath() const
{
    return "/proc/self/fd/" + std::to_string(descriptor_);
}

// Each input either adds exactly one entry or throws, so an entry's index is its input's position
// on the command line.
AllowedFiles::AllowedFiles(const std::vector<fs::path>& inputs)
{
    for (const fs::path& input : inputs) {
        std::error_code error;
        if (fs::is_directory(input, error)) {
            const fs::path folder = fs::canonical(input, error);
            entries_.push_back({folder, folder, true});
            continue;
        }
        // An existing file whose name merely looks like a pattern falls through and is taken as a
        // single file.
        if (front::FramePattern::parse(input) && !fs::exists(input, error)) {
            // A bare "plate.####.png" has an empty parent path, which canonical() cannot resolve,
            // hence the ".". Only the folder is made canonical, as the pattern itself names no
            // file.
            const fs::path folder =
                fs::canonical(input.parent_path().empty() ? "." : input.parent_path(), error);
            if (error)
                throw front::UsageError("the folder of " + input.string() + " does not exist");
            const fs::path pattern = folder / input.filename();
            if (front::FramePattern::parse(pattern)->framesOnDisk().empty()) {
                throw front::UsageError("no frames of " + input.string() + " exist");
            }
            entries_.push_back({pattern, folder, false});
            continue;
        }
        // Follows links, so an input that is a link allows its target, and the entry's folder is
        // the target's. openInside() compares real paths with this one.
        const fs::path file = fs::canonical(input, error);
        if (error == std::errc::no_such_file_or_directory) {
            throw front::UsageError(input.string() + " does not exist");
        }
        if (error || !fs::is_regular_file(file, error)) {
            throw front::UsageError(input.string() +
                                    " is neither an image file, a sequence nor a folder");
        }
        entries_.push_back({file, file.parent_path(), false});
    }
}

std::vector<InputChoice> AllowedFiles::choices() const
{
    std::vector<InputChoice> found;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const Entry& entry = entries_[index];
        const std::string number = std::to_string(index);
        if (!entry.isFolder) {
            // The name is the bare number, such as "2"; entryOf() gives an empty rest for it.
            InputChoice choice{number, entry.path.filename().string(), {}};
            if (const auto pattern = front::FramePattern::parse(entry.path)) {
                choice.frames = pattern->framesOnDisk();
            }
            found.push_back(std::move(choice));
            continue;
        }
        // Sequences by pattern, single files by name, in name order.
        std::map<std::string, std::vector<int>> named;
        std::error_code error;
        auto walk = fs::recursive_directory_iterator(
            entry.path, fs::directory_options::skip_permission_denied, error);
        std::size_t seen = 0;
        // The error_code forms keep the walk from throwing: an error ends it, and what was found
        // so far is still listed.
        for (auto it = walk; !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            if (++seen > kMostFiles) break;
            // Has to be called before the increment, which would otherwise step into the folder.
            if (it.depth() >= kSearchDepth) it.disable_recursion_pending();
            std::error_code kind;
            if (!it->is_regular_file(kind) || !isImageName(it->path())) continue;
            // A link that leads out of the folder is left out of the list. When canonical() fails
            // it returns an empty path, which is not inside either.
            if (!isInside(entry.folder, fs::canonical(it->path(), kind)) || kind) continue;
            const fs::path relative = it->path().lexically_relative(entry.path);
            const auto numbered = numberedName(relative.filename().string());
            if (numbered) {
                named[(relative.parent_path() / numbered->pattern).generic_string()].push_back(
                    numbered->frame);
            } else {
                // Creates the key with no frames, which marks a single file.
                named[relative.generic_string()];
            }
        }
        for (auto& [name, frames] : named) {
            // A lone numbered file is an image of its own.
            std::string shown = name;
            // A lone "plate.0007.png" was gathered as "plate.####.png" with frame 7. Its own name
            // is put back, and the frames are cleared because an empty list means a single image.
            if (frames.size() == 1) {
                const auto pattern = front::FramePattern::parse(name);
                shown = pattern->pathOf(frames.front()).generic_string();
                frames.clear();
            }
            // Directory order is unspecified, so the frames arrive unsorted.
            std::sort(frames.begin(), frames.end());
            found.push_back(
                {number + "/" + shown, entry.path.filename().string() + "/" + shown, frames});
        }
    }
    return found;
}

void AllowedFiles::requireInside(const Entry& entry, const fs::path& file) const
{
    std::error_code error;
    // canonical() needs the path to exist, so this also reports a missing file or folder.
    const fs::path real = fs::canonical(file, error);
    if (error) throw image_files::FileError(file.filename().string() + " does not exist");
    if (!isInside(entry.folder, real)) {
        throw RefusedPath(file.lexically_relative(entry.folder).string() +
                          " leads out of the folders the preview may read");
    }
    if (!entry.isFolder && front::FramePattern::parse(entry.path) == std::nullopt &&
        real != entry.path) {
        throw RefusedPath("only " + entry.path.filename().string() + " may be read there");
    }
}

// Splits "0/shots/a.png" into entry 0 and "shots/a.png"; "2" alone gives entry 2 and an empty
// rest. The results refer into entries_ and into the caller's name, so they must not outlive
// either.
std::pair<const AllowedFiles::Entry&, std::string_view>
AllowedFiles::entryOf(std::string_view name) const
{
    const std::size_t slash = name.find('/');
    const std::string_view number = name.substr(0, slash);
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
    // from_chars() takes no sign or space for an unsigned number, so "-1" and " 1" fail, and the
    // test of `end` refuses "1x".
    if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
        index >= entries_.size()) {
        throw RefusedPath("\"" + std::string(name) + "\" names no input of this preview");
    }
    return {entries_[index], slash == std::string_view::npos ? "" : name.substr(slash + 1)};
}

fs::path AllowedFiles::resolve(std::string_view name) const
{
    const auto [entry, rest] = entryOf(name);
    if (!entry.isFolder) {
        if (!rest.empty()) {
            throw RefusedPath("\"" + std::string(name) + "\" names a file inside a file");
        }
        // The path was settled at start; whether it still exists is left to find() and
        // openInside().
        return entry.path;
    }
    const fs::path relative = plainRelative(rest);
    if (rest.empty() || relative.empty() || relative == ".") {
        throw RefusedPath("\"" + std::string(name) + "\" names a folder, not an image");
    }
    const fs::path path = entry.path / relative;
    // Keeps other files that lie in an allowed folder from being read by name.
    if (!isImageName(path)) {
        throw RefusedPath(relative.string() + " is not named as an image file");
    }
    // A sequence's folder is checked here, its frames once they are found.
    const bool sequence = front::FramePattern::parse(path).has_value() && !fs::exists(path);
    // A pattern is no file on disk and canonical() would fail on it, so its parent folder is
    // checked instead.
    requireInside(entry, sequence ? path.parent_path() : path);
    return path;
}

NamedInput AllowedFiles::find(std::string_view name) const
{
    NamedInput found{resolve(name), std::nullopt, {}};
    std::error_code error;
    // A name that is a file is that file, whatever signs it holds ("take#3.png").
    if (!fs::is_regular_file(found.path, error))
        found.pattern = front::FramePattern::parse(found.path);
    if (found.pattern) {
        found.frames = found.pattern->framesOnDisk();
        if (found.frames.empty()) {
            throw image_files::FileError("no frames of " + found.path.filename().string() +
                                         " were found");
        }
    }
    return found;
}

// Looks the name up on disk again at each call. `frame` is ignored for a single image and is not
// compared with the frames found; a missing one fails in openInside().
CheckedFile AllowedFiles::open(std::string_view name, int frame) const
{
    const NamedInput found = find(name);
    return openInside(entryOf(name).first,
                      found.pattern ? found.pattern->pathOf(frame) : found.path);
}

CheckedFile AllowedFiles::openInside(const Entry& entry, const fs::path& file) const
{
    const std::string shown = file.lexically_relative(entry.folder).generic_string();
    // Devices and pipes are refused before they are opened: opening some has effects.
    struct stat named {};
    if (::stat(file.c_str(), &named) != 0) throw image_files::FileError(shown + " does not exist");
    if (S_ISDIR(named.st_mode))
        throw image_files::FileError("cannot read " + shown + ": it is a folder");
    if (!S_ISREG(named.st_mode)) {
        throw image_files::FileError("cannot read " + shown + ": it is not a regular file");
    }
    // What was stat'ed by name may be another file by now: the file opened is what is checked.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        throw image_files::FileError("cannot read " + shown + ": " + std::strerror(errno));
    }
    struct stat opened {};
    const bool known = ::fstat(descriptor, &opened) == 0;
    // Made before the checks below so that its destructor closes the descriptor when one of them
    // throws.
    CheckedFile checked(descriptor, identityOf(opened), shown);
    if (!known || !S_ISREG(opened.st_mode)) {
        throw image_files::FileError("cannot read " + shown + ": it is not a regular file");
    }
    std::error_code error;
    // The link under /proc/self/fd gives the real path of the file held open, whatever links its
    // name went through.
    const fs::path real = fs::read_symlink(checked.readPath(), error);
    if (error || !isInside(entry.folder, real)) {
        throw RefusedPath(shown + " leads out of the folders the preview may read");
    }
    // A single-file entry allows just that file, while files of a folder or sequence are held only
    // to the folder.
    if (!entry.isFolder && !front::FramePattern::parse(entry.path) && real != entry.path) {
        throw RefusedPath("only " + entry.path.filename().string() + " may be read there");
    }
    return checked;
}

}  // namespace vekt::preview
