// A file written beside its final name and renamed into place once complete, so that a
// failed or interrupted write never leaves a partial file under that name.
#pragma once

#include <cstddef>
#include <filesystem>

namespace vekt::cli {

// What the temporary files' names end in: ".<target's name>.<pid>-<n>.vekt-partial".
inline constexpr const char* kPartialFileSuffix = ".vekt-partial";
// The longest name of a folder entry; longer targets' names are cut to fit.
inline constexpr std::size_t kLongestFileName = 255;

class PartialFile {
public:
    // Creates the temporary file; throws FileError naming `target` when it cannot.
    explicit PartialFile(std::filesystem::path target);
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~PartialFile();

    const std::filesystem::path& path() const { return temporary_; }
    const std::filesystem::path& target() const { return target_; }
    // Renames the temporary file to the target, replacing any file there.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool committed_ = false;
};

}  // namespace vekt::cli
