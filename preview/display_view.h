// How the preview shows float and half frames on a display: an exposure in stops, a display
// transform through OpenColorIO and a gamma, as grading viewers show scene-linear light.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vekt::preview {

struct ViewSettings {
    std::string display;    // one of DisplayTransforms::displays(); empty: the values as stored
    double exposure = 0.0;  // stops
    double gamma = 1.0;
    bool showClipping = false;  // values above the display's range red, below it blue
};

// Pixels that left the display's range in a transform.
struct Clipping {
    std::uint64_t above = 0;
    std::uint64_t below = 0;
};

class DisplayTransforms {
public:
    // OpenColorIO's config in `configFile`, else the one $OCIO names, else built-in display
    // transforms (sRGB, Rec.1886 / Rec.709) from linear Rec.709 light. Throws UsageError when
    // the config cannot be read.
    explicit DisplayTransforms(const std::filesystem::path& configFile);
    ~DisplayTransforms();
    DisplayTransforms(const DisplayTransforms&) = delete;
    DisplayTransforms& operator=(const DisplayTransforms&) = delete;

    // The displays the page offers: a config's as "display / view".
    const std::vector<std::string>& displays() const { return displays_; }
    // Where they come from: the config file, or "built in".
    const std::string& source() const { return source_; }

    // Straight-alpha RGBA floats, rows in any order, to 8-bit display RGBA. Throws BadRequest
    // for a display it does not offer.
    Clipping toDisplay(const ViewSettings& view, std::vector<float>& rgba,
                       std::vector<std::uint8_t>& bytes) const;

private:
    struct Processors;

    std::unique_ptr<Processors> processors_;
    std::vector<std::string> displays_;
    std::string source_;
};

}  // namespace vekt::preview
