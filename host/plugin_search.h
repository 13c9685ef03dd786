// Where hosts look for plug-ins: the folders of OFX_PLUGIN_PATH, first to last, then the
// standard folder, each searched recursively for bundles.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vekt::host {

inline constexpr const char* kStandardPluginFolder = "/usr/OFX/Plugins";

// The folders named by OFX_PLUGIN_PATH (':'-separated), then the standard folder.
std::vector<std::filesystem::path> standardPluginFolders();

// Every "*.ofx.bundle" under the folders, in folder order, skipping folders and bundles whose
// names start with '@'. Folders that do not exist are passed over; a folder or bundle reached
// again, through a link or a repeated folder, is passed over too.
std::vector<std::filesystem::path> findBundles(const std::vector<std::filesystem::path>& folders);

}  // namespace vekt::host
