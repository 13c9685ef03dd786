// A loaded plug-in library (a ".ofx" binary, or the binary inside a bundle) and its records.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "openfx/core.h"

namespace vekt::host {

class PluginLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// NAME.ofx.bundle/Contents/Linux-x86-64/NAME.ofx for a bundle folder; the path itself otherwise.
std::filesystem::path pluginBinary(const std::filesystem::path& bundleOrBinary);

class PluginLibrary {
public:
    // Loads the library and finds its two entry points.
    static std::shared_ptr<PluginLibrary> open(const std::filesystem::path& bundleOrBinary);
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary();

    const std::filesystem::path& binary() const { return binary_; }
    // The bundle folder, or the binary when it was opened without one.
    const std::filesystem::path& location() const { return location_; }
    int pluginCount() const;
    OfxPlugin* plugin(int index) const;

private:
    PluginLibrary(std::filesystem::path location, std::filesystem::path binary, void* handle);

    std::filesystem::path location_;
    std::filesystem::path binary_;
    void* handle_;
    OfxGetNumberOfPluginsFunction getNumberOfPlugins_;
    OfxGetPluginFunction getPlugin_;
};

}  // namespace vekt::host
