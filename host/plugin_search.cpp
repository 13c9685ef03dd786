#include "host/plugin_search.h"

#include <cstdlib>
#include <algorithm>
#include <sstream>
#include <system_error>

namespace vekt::host {

std::vector<std::filesystem::path> standardPluginFolders()
{
    std::vector<std::filesystem::path> folders;
    if (const char* path = std::getenv("OFX_PLUGIN_PATH")) {
        std::istringstream list(path);
        for (std::string folder; std::getline(list, folder, ':');) {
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
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void collect(const std::filesystem::path& folder, std::vector<std::filesystem::path>& bundles)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    std::vector<std::filesystem::path> children;
    for (const auto& entry : entries) {
        if (entry.is_directory(error)) children.push_back(entry.path());
    }
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
        if (child.filename().string().starts_with('@')) continue;
        if (isBundle(child)) {
            bundles.push_back(child);
        } else {
            collect(child, bundles);
        }
    }
}

}  // namespace

std::vector<std::filesystem::path> findBundles(const std::vector<std::filesystem::path>& folders)
{
    std::vector<std::filesystem::path> bundles;
    for (const auto& folder : folders) collect(folder, bundles);
    return bundles;
}

}  // namespace vekt::host
