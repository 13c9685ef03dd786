// Where hosts look for plug-ins: the folders of OFX_PLUGIN_PATH, first to last, then the
// standard folder, each searched recursively for bundles.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vekt::host {

inline constexpr const char* kStandardPluginFolder = "/usr/OFX/Plugins";

// The folders named by OFX_PLUGIN_PATH (':'-separated), then the standard folder.
std::vector<std::filesystem::path> standardPluginFolders();

// How far a search goes, so that a search path such as "/" ends soon, with a note, instead of
// walking the whole machine.
struct SearchLimits {
    int depth = 12;                // folders below each searched folder
    std::size_t folders = 20'000;  // folders visited in all
    std::size_t bundles = 2'000;   // bundles found in all
    std::chrono::milliseconds time{5'000};
};

struct BundleSearch {
    std::vector<std::filesystem::path> bundles;
    // Where the search stopped short of a limit, said for a user.
    std::vector<std::string> notes;
};

// Every "*.ofx.bundle" under the folders, in folder order, skipping folders and bundles whose
// names start with '@', within the limits. Folders that do not exist are passed over; a folder
// or bundle reached again, through a link or a repeated folder, is passed over too. Nothing
// inside a bundle is searched.
BundleSearch searchBundles(const std::vector<std::filesystem::path>& folders,
                           const SearchLimits& limits = {});
std::vector<std::filesystem::path> findBundles(const std::vector<std::filesystem::path>& folders);

}  // namespace vekt::host
