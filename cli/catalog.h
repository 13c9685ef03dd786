// The plug-ins the program can find, loaded and described, and how a user names one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/errors.h"
#include "host/host.h"
#include "host/plugin.h"

namespace vekt::cli {

struct CatalogEntry {
    std::filesystem::path bundle;
    std::string identifier;  // "com.vekt.corvane:Invert"
    std::string shortName;   // "Invert": what a user types
    std::string bundleName;  // "vekt.Invert"
    std::string label;
    std::string group;
    std::vector<std::string> contexts;  // OpenFX context names, in the effect's order
    bool hidden = false;
    std::unique_ptr<host::Plugin> plugin;  // loaded and described
};

class UnknownPluginError : public UsageError {
public:
    using UsageError::UsageError;
};

class PluginCatalog {
public:
    // Every image effect in the bundles of `folders`, in order; the first of an identifier wins.
    PluginCatalog(host::Host& host, const std::vector<std::filesystem::path>& folders);

    const std::vector<CatalogEntry>& entries() const { return entries_; }
    // Bundles or plug-ins that were found but could not be loaded or described.
    const std::vector<std::string>& problems() const { return problems_; }

    // By identifier, or case-insensitively by short name, bundle name or label; throws
    // UnknownPluginError listing near matches.
    const CatalogEntry& find(std::string_view name) const;
    const CatalogEntry* findIdentifier(std::string_view identifier) const;

private:
    void add(host::Host& host, const std::filesystem::path& bundle);

    std::vector<CatalogEntry> entries_;
    std::vector<std::string> problems_;
};

}  // namespace vekt::cli
