// `vekt-render render`: one effect applied to an image.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image.h"

namespace vekt::cli {

struct RenderOptions {
    std::string plugin;
    std::filesystem::path input;
    std::filesystem::path output;
    std::vector<std::string> settings;
    std::optional<host::PixelDepth> depth;
    std::vector<std::filesystem::path> pluginPaths;
    std::string device;
};

// Renders and writes the output; throws with a message for the user on any failure.
void runRender(const RenderOptions& options);

}  // namespace vekt::cli
