/*
 * Builds the ordered list of folders to search for plug-ins: the caller's own first, then the
 * standard ones, then the one belonging to this program.
 */
#include "plugin_folders.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "plugin_search.h"

namespace vekt::cli {

namespace {

std::optional<std::filesystem::path> bundlesOfThisProgram()
{
    std::error_code error;
    // On Linux this link names the running executable, however it was started.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const std::filesystem::path folder = program.parent_path();
    if (folder == std::filesystem::path(VEKT_BUILD_PROGRAM_DIR)) return VEKT_BUILD_BUNDLE_DIR;
    // Resolves ".." in the text alone, so the folder need not exist.
    return (folder / VEKT_INSTALLED_BUNDLES_FROM_PROGRAM).lexically_normal();
}

}  // namespace

std::vector<std::filesystem::path> pluginFolders(const std::vector<std::filesystem::path>& extra)
{
    std::vector<std::filesystem::path> folders = extra;
    for (const auto& folder : host::standardPluginFolders()) folders.push_back(folder);
    if (const auto own = bundlesOfThisProgram()) folders.push_back(*own);

    std::vector<std::filesystem::path> distinct;
    std::vector<std::filesystem::path> seen;
    for (const auto& folder : folders) {
        std::error_code error;
        // Compares resolved paths, so a folder reached through a symbolic link counts once. The
        // first spelling given is the one kept, in its place in the order.
        const std::filesystem::path key = std::filesystem::weakly_canonical(folder, error);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        distinct.push_back(folder);
    }
    return distinct;
}

}  // namespace vekt::cli
