/*
 * Opens a plug-in's shared library, from a bundle directory or directly from the binary, and gives
 * access to its OpenFX plug-in records. The handle is closed with the last shared owner, so a
 * record must not be used after that.
 */
#include "host/plugin_library.h"

#include <dlfcn.h>

namespace vekt::host {

// "Blur.ofx.bundle" leads to "Blur.ofx.bundle/Contents/Linux-x86-64/Blur.ofx". Other paths,
// including one named just ".bundle", are returned unchanged.
std::filesystem::path pluginBinary(const std::filesystem::path& bundleOrBinary)
{
    const std::string name = bundleOrBinary.filename().string();
    const std::string suffix = ".bundle";
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return bundleOrBinary;
    }
    return bundleOrBinary / "Contents" / "Linux-x86-64" /
           name.substr(0, name.size() - suffix.size());
}

std::shared_ptr<PluginLibrary> PluginLibrary::open(const std::filesystem::path& bundleOrBinary)
{
    const std::filesystem::path binary = pluginBinary(bundleOrBinary);
    if (!std::filesystem::is_regular_file(binary)) {
        throw PluginLoadError("no plug-in binary at " + binary.string());
    }
    // RTLD_NOW makes unresolved functions fail here rather than at their first call, and
    // RTLD_LOCAL keeps one plug-in's symbols from serving another's.
    void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw PluginLoadError(std::string("cannot load plug-in: ") + dlerror());
    return std::shared_ptr<PluginLibrary>(new PluginLibrary(bundleOrBinary, binary, handle));
}

PluginLibrary::PluginLibrary(std::filesystem::path location, std::filesystem::path binary,
                             void* handle)
    : location_(std::move(location)),
      binary_(std::move(binary)),
      handle_(handle),
      getNumberOfPlugins_(reinterpret_cast<OfxGetNumberOfPluginsFunction>(
          dlsym(handle, "OfxGetNumberOfPlugins"))),
      getPlugin_(reinterpret_cast<OfxGetPluginFunction>(dlsym(handle, "OfxGetPlugin")))
{
    if (getNumberOfPlugins_ == nullptr || getPlugin_ == nullptr) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        dlclose(handle_);
        throw PluginLoadError(binary_.string() + " does not export the OpenFX entry points");
    }
}

PluginLibrary::~PluginLibrary()
{
    dlclose(handle_);
}

int PluginLibrary::pluginCount() const
{
    return getNumberOfPlugins_();
}

OfxPlugin* PluginLibrary::plugin(int index) const
{
    // The index is passed on unchecked, and Plugin's constructor tests the result for null.
    return getPlugin_(index);
}

}  // namespace vekt::host
