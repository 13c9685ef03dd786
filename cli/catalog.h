// The plug-ins the program can find, loaded and described, and how a user names one.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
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

// Bundles are loaded only when asked for, each described first in a child process, so that a
// plug-in that crashes or hangs while loading or describing is reported instead of taking the
// program with it, and a broken bundle the command does not need is never loaded at all.
class PluginCatalog {
public:
    // Finds the bundles of `folders`, in order; loads none yet. The first of an identifier
    // wins.
    PluginCatalog(host::Host& host, const std::vector<std::filesystem::path>& folders);

    // Every image effect of every bundle.
    const std::deque<CatalogEntry>& entries();
    // Bundles or plug-ins that were found but could not be loaded or described.
    const std::vector<std::string>& problems() const { return problems_; }

    // By identifier, or case-insensitively by short name, bundle name or label; throws
    // UnknownPluginError listing near matches. A name that is a bundle's loads that bundle
    // alone.
    const CatalogEntry& find(std::string_view name);
    const CatalogEntry* findIdentifier(std::string_view identifier);

private:
    const CatalogEntry* findLoaded(std::string_view name) const;
    const CatalogEntry* findIdentifierLoaded(std::string_view identifier) const;
    void loadAll();
    void load(const std::filesystem::path& bundle);
    // Adds the bundle unless describing it in a child process failed, which is then recorded.
    void addUnlessFailed(const std::filesystem::path& bundle,
                         const std::optional<std::string>& failureInChild);
    // Loads and describes the bundle's image effects here.
    void add(const std::filesystem::path& bundle);

    host::Host& host_;
    std::vector<std::filesystem::path> bundles_;
    std::set<std::filesystem::path> loaded_;
    std::deque<CatalogEntry> entries_;
    std::vector<std::string> problems_;
};

}  // namespace vekt::cli
