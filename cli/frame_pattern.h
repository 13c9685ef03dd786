// File names that stand for a numbered sequence: "shot.####.exr" (one '#' per digit, zero
// padded) or "shot.%04d.exr". Any other name is a single file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vekt::cli {

class FramePattern {
public:
    // Nullopt when the file name holds no frame number.
    static std::optional<FramePattern> parse(const std::filesystem::path& path);

    // The pattern as the user wrote it.
    const std::filesystem::path& text() const { return text_; }
    std::filesystem::path pathOf(int frame) const;
    // The frames whose files exist, in increasing order.
    std::vector<int> framesOnDisk() const;

private:
    FramePattern(std::filesystem::path text, std::string prefix, std::string suffix, int width);

    std::filesystem::path text_;
    std::filesystem::path folder_;
    std::string prefix_;
    std::string suffix_;
    // Digits to pad to; 1 writes numbers as they are.
    int width_;
};

}  // namespace vekt::cli
