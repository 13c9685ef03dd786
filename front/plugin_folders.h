// Where the program looks for plug-in bundles.
#pragma once

#include <filesystem>
#include <vector>

namespace vekt::front {

// The --plugin-path folders, then those of OFX_PLUGIN_PATH, then the bundles that came with
// this program (installed with it, or those of its build tree when it runs from there), then
// the standard folder.
std::vector<std::filesystem::path> pluginFolders(const std::vector<std::filesystem::path>& extra);

}  // namespace vekt::front
