// A file written beside its final name and renamed into place once complete, so that a
// failed or interrupted write never leaves a partial file under that name.
#pragma once

#include <filesystem>

namespace vekt::cli {

struct PendingSlot;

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
    void release();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool committed_ = false;
    PendingSlot* slot_ = nullptr;
};

}  // namespace vekt::cli
