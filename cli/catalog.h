// The plug-ins the program can find, and how a user names one.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vekt::cli {

struct CatalogEntry {
    std::filesystem::path bundle;
    std::string identifier;   // "com.vekt.corvane:Invert"
    std::string deliverable;  // "vekt.Invert", the bundle's name
    std::string shortName;    // "Invert"
};

class UnknownPluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PluginCatalog {
public:
    // The bundles of `folders`, in order; the first bundle of an identifier wins.
    explicit PluginCatalog(const std::vector<std::filesystem::path>& folders);

    const std::vector<CatalogEntry>& entries() const { return entries_; }
    // By identifier, bundle name or short name (the last two case-insensitively).
    const CatalogEntry& find(std::string_view name) const;

private:
    std::vector<CatalogEntry> entries_;
};

// --plugin-path folders, then OFX_PLUGIN_PATH and the standard folder, then this build tree.
std::vector<std::filesystem::path> searchFolders(const std::vector<std::filesystem::path>& extra);

}  // namespace vekt::cli
