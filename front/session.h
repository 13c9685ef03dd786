// What every command that renders shares: our host, on the chosen OpenCL device, and the
// plug-ins it found.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "front/catalog.h"
#include "host/host.h"

namespace vekt::front {

struct SessionOptions {
    std::vector<std::filesystem::path> pluginPaths;
    // The first OpenCL device whose name contains this; any device when empty.
    std::string device;
    // Offer the plug-ins no OpenCL render: they get images in memory and render on a device
    // of their own, which `device` then chooses.
    bool memoryImages = false;
    // Which OpenCL form the host hands plug-ins that declare both (--opencl).
    host::OpenCLForm openCLForm = host::OpenCLForm::Preferred;
};

class Session {
public:
    // Opens an OpenCL device only when `openCL` is set.
    Session(const SessionOptions& options, bool openCL);

    host::Host& host() { return host_; }
    PluginCatalog& catalog() { return catalog_; }

    // Says, once, which OpenCL device the effect renders on. Throws when it needs a device and
    // none could be opened: UsageError when --device named one that does not exist.
    void announceDevice(const CatalogEntry& entry);

private:
    std::string deviceName_;
    bool memoryImages_;
    host::Host host_;
    PluginCatalog catalog_;
    bool announced_ = false;
};

}  // namespace vekt::front
