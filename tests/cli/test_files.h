// Folders and image files for tests of the program: each test writes its inputs into a
// folder of its own and reads back what the program wrote.
#pragma once

#include <OpenImageIO/typedesc.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vekt::testing {

// A new empty folder, removed with everything in it at the end of the test.
class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Every file and folder in it, hidden ones included, as paths relative to it, sorted.
    std::vector<std::string> contents() const { return contentsOf(path_); }
    static std::vector<std::string> contentsOf(const std::filesystem::path& folder);

private:
    std::filesystem::path path_;
};

using Rgba = std::array<float, 4>;
// The colour of pixel (x, y), counted from the top left as files store them.
using PixelColour = std::function<Rgba(int x, int y)>;

// Stores the values as given, alpha not multiplied in.
void writeTestImage(const std::filesystem::path& path, int width, int height, const PixelColour& colour,
                    OIIO::TypeDesc format = OIIO::TypeDesc::UINT8, int channels = 4);
// One colour everywhere.
PixelColour uniform(const Rgba& colour);

struct PixelFile {
    int width;
    int height;
    int channels;
    OIIO::TypeDesc format;
    std::vector<float> values;  // top row first

    // RGBA, alpha 1 when the file has none.
    Rgba at(int x, int y) const;
    bool operator==(const PixelFile&) const = default;
};

// The values as the file stores them.
PixelFile readPixels(const std::filesystem::path& path);

// The quantum of a stored format: 1/255 for 8 bits.
float stepOf(OIIO::TypeDesc format);

}  // namespace vekt::testing
