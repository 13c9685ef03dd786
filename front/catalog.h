// The plug-ins the program can find, loaded and described, and how a user names one.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "front/errors.h"
#include "host/host.h"
#include "host/plugin.h"

namespace vekt::front {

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

// A plug-in of that name was found but could not be loaded or described; says why.
class UnusablePluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One step a child describing a bundle takes with a plug-in: "load" (loaded and described),
// "context" (described in `context`), "instance" (an instance made in `context`), "action"
// (`action` sent to that instance, its clips at `depth` when it has one), "unload" and "threw"
// (the plug-in let an exception out of that action).
struct ChildStep {
    std::string stage;
    std::string context;
    std::string action;
    std::string depth;
};

// Where a child describing a bundle has got to, told to the parent before each step a plug-in
// may crash or hang in, so that the fault is laid at that plug-in's door.
class StageReport {
public:
    explicit StageReport(int fd) : fd_(fd) {}
    bool say(const std::string& line) const;
    void at(const std::string& identifier, const ChildStep& step) const;

private:
    int fd_;
};

// What became of a child that did not finish describing its bundle, and the plug-in it was
// at, when it was at one.
struct ChildFailure {
    std::string identifier;
    std::string what;
};

// Bundles are loaded only when asked for, each tried first in a child process (every plug-in
// loaded, described, described in each of its contexts and made an instance of there, and the
// instance sent, at each depth, the actions the host sends outside a render, then destroyed,
// and the plug-in unloaded),
// so that a plug-in that crashes, hangs or lets an exception out at any of these is reported
// as that plug-in's fault and left out instead of taking the program with it, the bundle's
// other plug-ins still used, and a broken bundle the command does not need is never loaded at
// all.
class PluginCatalog {
public:
    // Finds the bundles of `folders`, in order; loads none yet. The first of an identifier
    // wins.
    // `listing` is what its users run to see every plug-in and those that failed, named in
    // the messages of find().
    PluginCatalog(host::Host& host, const std::vector<std::filesystem::path>& folders,
                  std::string listing = "vekt-render list");

    // Every image effect of every bundle.
    const std::deque<CatalogEntry>& entries();
    // Bundles or plug-ins that were found but could not be loaded or described.
    const std::vector<std::string>& problems() const { return problems_; }

    // By identifier, or case-insensitively by short name, bundle name or label; of several
    // plug-ins a name fits, the one found first on the search path. Throws UnknownPluginError
    // listing near matches, or says why a plug-in of that name could not be loaded. A name that
    // is a bundle's loads that bundle and those found before it only.
    const CatalogEntry& find(std::string_view name);
    const CatalogEntry* findIdentifier(std::string_view identifier);

    // Tries, in a child, an instance of the entry's plug-in in `context` with `prepare` done to
    // it (the parameter values a command sets) and the actions the host sends outside a render;
    // throws UnusablePluginError, as `name` found it, naming the plug-in, the action and the
    // fault when it crashes, hangs or lets an exception out there. What is set later, during a
    // render (a transition's progress), is not tried.
    void tryPrepared(std::string_view name, const CatalogEntry& entry, const std::string& context,
                     const std::function<void(host::Instance&)>& prepare);

private:
    const CatalogEntry* findLoaded(std::string_view name) const;
    const CatalogEntry* findIdentifierLoaded(std::string_view identifier) const;
    void loadAll();
    // Loads the first `count` bundles found that are not loaded yet.
    void loadUpTo(std::size_t count);
    // Where the bundle comes in the search: the first found comes first.
    std::size_t searchRank(const std::filesystem::path& bundle) const;
    // Adds the bundle's plug-ins but those that failed in a child process, which are recorded;
    // after one plug-in's failure the rest are tried again in a child of their own.
    void addUnlessFailed(const std::filesystem::path& bundle,
                         std::optional<ChildFailure> failureInChild);
    // Loads and describes the bundle's image effects here but the `excluded` ones; in a child,
    // also describes each in its contexts and makes an instance in each, saying so first.
    void add(const std::filesystem::path& bundle, const std::set<std::string>& excluded,
             const StageReport* report);
    // The bundle's library, or null when it would not open, which is noted.
    std::shared_ptr<host::PluginLibrary> openLibrary(const std::filesystem::path& bundle);
    // How many of the plug-ins the library claims are tried; a claim past reason is noted.
    int pluginsUsed(const std::filesystem::path& bundle, const host::PluginLibrary& library);
    // Loads and describes the plug-in; false, with the reason noted, when it failed or cannot
    // render here.
    bool loadAndDescribe(const std::filesystem::path& bundle, host::Plugin& plugin);
    void noteFailure(const std::filesystem::path& bundle, const std::string& identifier,
                     std::string problem);

    host::Host& host_;
    std::string listing_;
    std::vector<std::filesystem::path> bundles_;
    std::set<std::filesystem::path> loaded_;
    std::deque<CatalogEntry> entries_;
    std::vector<std::string> problems_;
    // A bundle, or one plug-in of it (by identifier), that could not be loaded, and why.
    struct Failure {
        std::filesystem::path bundle;
        std::string identifier;
        std::string problem;
    };
    std::vector<Failure> failures_;
    const Failure* findFailure(std::string_view name) const;
};

}  // namespace vekt::front
