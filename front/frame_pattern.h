// File names that stand for a numbered sequence, as the tools of the field write them:
// "shot.####.exr" or "shot.@@@@.exr" (zero padded to as many digits as there are signs),
// "shot.%04d.exr" (printf's padding) and "shot.#.exr", "shot.@.exr" or "shot.%d.exr" (the number
// as it is, with no padding). Any other name is a single file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vekt::front {

class FramePattern {
public:
    // Frame numbers are padded to at most this many digits.
    static constexpr int kMaxPadding = 16;

    // Nullopt when the file name holds no frame number. Throws UsageError for padding wider
    // than kMaxPadding.
    static std::optional<FramePattern> parse(const std::filesystem::path& path);

    // The pattern as the user wrote it.
    const std::filesystem::path& text() const { return text_; }
    std::filesystem::path pathOf(int frame) const;
    // The frames whose files exist, in increasing order.
    std::vector<int> framesOnDisk() const;
    // Files in the pattern's folder that differ from it only in the padding of their number
    // ("shot.101.exr" against "shot.####.exr"), sorted.
    std::vector<std::string> filesPaddedOtherwise() const;
    // The pattern's file name padded as `file`, one of those files, is: "shot.@.exr" for
    // "shot.101.exr", "shot.###.exr" for "shot.007.exr".
    std::string namePaddedAs(const std::string& file) const;

private:
    FramePattern(std::filesystem::path text, std::string prefix, std::string suffix, int width);

    std::filesystem::path text_;
    std::filesystem::path folder_;
    std::string prefix_;
    std::string suffix_;
    // Digits to pad to; 1 writes numbers as they are.
    int width_;
};

}  // namespace vekt::front
