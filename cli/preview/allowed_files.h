// The image files the preview may read: those under the folders named on its command line, and
// the files and sequences named there. Paths from the page are names relative to one of these,
// checked before anything is opened.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/input_files.h"

namespace vekt::cli::preview {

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

class AllowedFiles {
public:
    // Throws UsageError when an input names nothing that exists.
    explicit AllowedFiles(const std::vector<std::filesystem::path>& inputs);

    // Every image and sequence found, folders searched a few levels deep, at most a few thousand.
    std::vector<InputChoice> choices() const;

    // Opens the image or sequence `name` (as InputChoice::name gives it). Throws RefusedPath when
    // the name is absolute, climbs out with "..", or leads (through a symbolic link, too) to a
    // file outside the allowed entry; FileError when there is nothing to read there.
    InputFiles open(std::string_view name) const;

    // Checks again that a sequence opened from `name` still reads `frame` from inside, since
    // its frames are read when they are rendered, which can be long after open().
    void recheck(std::string_view name, const InputFiles& files, int frame) const;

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

    std::vector<Entry> entries_;
};

}  // namespace vekt::cli::preview
