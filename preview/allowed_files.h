// The image files the preview may read: those under the folders named on its command line, and
// the files and sequences named there. Paths from the page are names relative to one of these,
// checked before anything is opened.
#pragma once

#include <sys/types.h>

#include <compare>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "front/frame_pattern.h"

namespace vekt::preview {

// A path the page may not read: outside every allowed folder, or not a plain relative name.
class RefusedPath : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An image or sequence the page can choose, by the name it sends back.
struct InputChoice {
    std::string name;   // "0/shots/plate.####.png": the allowed entry's number, then the path in it
    std::string shown;  // "footage/shots/plate.####.png"
    std::vector<int> frames;  // a sequence's frames; empty for a single image
};

// What a file was when it was opened. A name that comes to point at another file, or a file
// written again, has another identity, so that nothing kept by identity outlives a change.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    long long size = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// A file opened for reading, then checked as opened (not by its name) to be a regular file
// inside what the preview may read. Reading through readPath() reads that very file, whatever
// its name points at by then.
class CheckedFile {
public:
    CheckedFile(int descriptor, const FileIdentity& identity, std::string shown);
    CheckedFile(CheckedFile&& other) noexcept;
    CheckedFile& operator=(CheckedFile&&) = delete;
    CheckedFile(const CheckedFile&) = delete;
    ~CheckedFile();

    const FileIdentity& identity() const { return identity_; }
    // "/proc/self/fd/N": opens the file already open, not a name.
    std::filesystem::path readPath() const;
    // The name the page knows it by, for messages.
    const std::string& shown() const { return shown_; }

private:
    int descriptor_;
    FileIdentity identity_;
    std::string shown_;
};

// An image or sequence the page named, as found on disk when it was named.
struct NamedInput {
    std::filesystem::path path;                  // the file, or the sequence's pattern
    std::optional<front::FramePattern> pattern;  // a sequence's
    std::vector<int> frames;                     // a sequence's frames on disk, in order
};

class AllowedFiles {
public:
    // Throws UsageError when an input names nothing that exists.
    explicit AllowedFiles(const std::vector<std::filesystem::path>& inputs);

    // Every image and sequence found, folders searched a few levels deep, at most a few thousand.
    std::vector<InputChoice> choices() const;

    // The image or sequence `name` (as InputChoice::name gives it). Throws RefusedPath when
    // the name is absolute, climbs out with "..", or leads (through a symbolic link, too) out
    // of the allowed entry; FileError when there is nothing to read there.
    NamedInput find(std::string_view name) const;

    // Opens the file of `name` (its `frame`, for a sequence) and checks the file opened, as
    // find() checks names. Throws RefusedPath or FileError.
    CheckedFile open(std::string_view name, int frame) const;

    // The file or pattern `name` stands for, checked as open() checks it, without reading it.
    std::filesystem::path resolve(std::string_view name) const;

private:
    struct Entry {
        std::filesystem::path path;    // canonical folder, file, or pattern in a canonical folder
        std::filesystem::path folder;  // what every file read must lie in
        bool isFolder;
    };

    // The allowed entry a name from the page begins with, and the rest of the name.
    std::pair<const Entry&, std::string_view> entryOf(std::string_view name) const;
    void requireInside(const Entry& entry, const std::filesystem::path& file) const;
    CheckedFile openInside(const Entry& entry, const std::filesystem::path& file) const;

    std::vector<Entry> entries_;
};

}  // namespace vekt::preview
