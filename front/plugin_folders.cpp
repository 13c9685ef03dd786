#include "front/plugin_folders.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "host/plugin_search.h"

namespace vekt::front {

namespace {

bool holdsBundles(const std::filesystem::path& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().ends_with(".ofx.bundle")) return true;
    }
    return false;
}

// The build tree's bundles when the program runs from there; PREFIX when it runs as
// PREFIX/bin/vekt-render and bundles were installed into PREFIX.
std::optional<std::filesystem::path> bundlesOfThisProgram()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const std::filesystem::path folder = program.parent_path();
    if (folder == std::filesystem::path(VEKT_BUILD_PROGRAM_DIR)) return VEKT_BUILD_BUNDLE_DIR;
    const std::filesystem::path prefix = folder.parent_path();
    if (folder.filename() == "bin" && holdsBundles(prefix)) return prefix;
    return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> pluginFolders(const std::vector<std::filesystem::path>& extra)
{
    std::vector<std::filesystem::path> folders = extra;
    std::vector<std::filesystem::path> standard = host::standardPluginFolders();
    // Before the standard folder, so that a program finds its own plug-ins before those of
    // another install.
    if (const auto own = bundlesOfThisProgram()) standard.insert(standard.end() - 1, *own);
    folders.insert(folders.end(), standard.begin(), standard.end());

    std::vector<std::filesystem::path> distinct;
    std::vector<std::filesystem::path> seen;
    for (const auto& folder : folders) {
        std::error_code error;
        const std::filesystem::path key = std::filesystem::weakly_canonical(folder, error);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        distinct.push_back(folder);
    }
    return distinct;
}

}  // namespace vekt::front
