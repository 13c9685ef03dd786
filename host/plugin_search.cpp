/*
 * Lists the folders to search and walks them for plug-in bundles. One BundleWalk serves the whole
 * search: its set of real paths stops repeats and loops across the starting folders, and its list
 * gathers the bundles in the order met. Folders that cannot be resolved or opened are passed over
 * without an error.
 */
#include "host/plugin_search.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <system_error>

namespace vekt::host {

std::vector<std::filesystem::path> standardPluginFolders()
{
    std::vector<std::filesystem::path> folders;
    if (const char* path = std::getenv("OFX_PLUGIN_PATH")) {
        std::istringstream list(path);
        for (std::string folder; std::getline(list, folder, ':');) {
            // Empty entries are dropped, so "/a::/b" gives /a and /b.
            if (!folder.empty()) folders.emplace_back(folder);
        }
    }
    folders.emplace_back(kStandardPluginFolder);
    return folders;
}

namespace {

bool isBundle(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    const std::string suffix = ".ofx.bundle";
    // The name must be longer than the suffix, so a folder called just ".ofx.bundle" is walked
    // like any other.
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Each real folder is searched once, however many links lead to it, so that a link to a
// folder above it ends the walk instead of repeating it for ever.
class BundleWalk {
public:
    void collect(const std::filesystem::path& folder)
    {
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(folder, error);
        // The insertion is also the test: it fails when the real path was seen before. Marking the
        // folder before going into its children is what stops a link back to it.
        if (error || !seen_.insert(real).second) return;
        std::filesystem::directory_iterator entries(folder, error);
        if (error) return;
        std::vector<std::filesystem::path> children;
        for (const auto& entry : entries) {
            if (entry.is_directory(error)) children.push_back(entry.path());
        }
        // A directory iterator gives no set order, so the children are sorted to make the result
        // the same from run to run.
        std::sort(children.begin(), children.end());
        for (const auto& child : children) {
            // Tested before the kind of folder, so it covers bundles and plain folders alike. The
            // starting folders are not tested.
            if (child.filename().string().starts_with('@')) continue;
            if (!isBundle(child)) {
                collect(child);
                continue;
            }
            // The real path serves only to spot repeats; the bundle is listed by the path it was
            // found under. Bundles are not searched inside.
            const std::filesystem::path bundle = std::filesystem::canonical(child, error);
            if (!error && seen_.insert(bundle).second) bundles_.push_back(child);
        }
    }

    // Callable only on a walk that is being given up, as the list is moved out of it.
    std::vector<std::filesystem::path> bundles() && { return std::move(bundles_); }

private:
    std::set<std::filesystem::path> seen_;
    std::vector<std::filesystem::path> bundles_;
};

}  // namespace

std::vector<std::filesystem::path> findBundles(const std::vector<std::filesystem::path>& folders)
{
    // The walk is shared, so a bundle reachable from two folders is listed under the first.
    BundleWalk walk;
    for (const auto& folder : folders) walk.collect(folder);
    return std::move(walk).bundles();
}

}  // namespace vekt::host
