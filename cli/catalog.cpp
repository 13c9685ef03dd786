#include "catalog.h"

#include <algorithm>
#include <cctype>

#include "plugin_library.h"
#include "plugin_search.h"

namespace vekt::cli {

namespace {

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string shortNameOf(const std::string& identifier)
{
    const auto colon = identifier.rfind(':');
    if (colon != std::string::npos) return identifier.substr(colon + 1);
    const auto dot = identifier.rfind('.');
    return dot == std::string::npos ? identifier : identifier.substr(dot + 1);
}

}  // namespace

PluginCatalog::PluginCatalog(const std::vector<std::filesystem::path>& folders)
{
    for (const auto& bundle : host::findBundles(folders)) {
        try {
            const auto library = host::PluginLibrary::open(bundle);
            for (int i = 0; i < library->pluginCount(); ++i) {
                const OfxPlugin* record = library->plugin(i);
                if (record == nullptr || record->pluginIdentifier == nullptr) continue;
                const std::string identifier = record->pluginIdentifier;
                const bool known = std::any_of(entries_.begin(), entries_.end(),
                                               [&](const CatalogEntry& e) { return e.identifier == identifier; });
                if (known) continue;
                const std::string name = bundle.filename().string();
                entries_.push_back({bundle, identifier, name.substr(0, name.size() - 11),
                                    shortNameOf(identifier)});
            }
        } catch (const host::PluginLoadError&) {
            // A bundle that does not load is not one of ours to offer.
        }
    }
}

const CatalogEntry& PluginCatalog::find(std::string_view name) const
{
    for (const CatalogEntry& entry : entries_) {
        if (entry.identifier == name) return entry;
    }
    const std::string wanted = lower(name);
    for (const CatalogEntry& entry : entries_) {
        if (lower(entry.deliverable) == wanted || lower(entry.shortName) == wanted) return entry;
    }
    std::string message = "unknown plug-in \"" + std::string(name) + "\"";
    std::vector<std::string> near;
    for (const CatalogEntry& entry : entries_) {
        const std::string candidate = lower(entry.shortName);
        if (candidate.find(wanted) != std::string::npos || wanted.find(candidate) != std::string::npos) {
            near.push_back(entry.shortName);
        }
    }
    if (!near.empty()) {
        message += "; did you mean";
        for (std::size_t i = 0; i < near.size(); ++i) message += (i == 0 ? " " : ", ") + near[i];
        message += "?";
    } else if (entries_.empty()) {
        message += "; no plug-ins were found (see --plugin-path)";
    }
    throw UnknownPluginError(message);
}

std::vector<std::filesystem::path> searchFolders(const std::vector<std::filesystem::path>& extra)
{
    std::vector<std::filesystem::path> folders = extra;
    for (const auto& folder : host::standardPluginFolders()) folders.push_back(folder);
    folders.emplace_back(VEKT_BUILD_BUNDLE_DIR);
    return folders;
}

}  // namespace vekt::cli
