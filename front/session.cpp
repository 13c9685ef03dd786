/*
 * Sets up the host and plug-in catalog that rendering commands share, and reports where an effect
 * will render. The session options become host options first, because the catalog is built on the
 * finished host. Announcing a device also acts as the check that one was opened, so it can throw
 * as well as print.
 */
#include "front/session.h"

#include <cstdlib>
#include <iostream>

#include "front/plugin_folders.h"
#include "front/text.h"
#include "host/opencl.h"

namespace vekt::front {

namespace {

host::HostOptions hostOptions(const SessionOptions& options, bool openCL)
{
    host::HostOptions result;
    result.openCLDevice = openCL && !options.memoryImages;
    result.offersOpenCL = !options.memoryImages;
    result.deviceName = options.device;
    result.openCLForm = options.openCLForm;
    // The plug-ins choose their own device by the same rule as ours.
    if (options.memoryImages && !options.device.empty()) {
        // Set while the host's options are being made, hence before the catalog is constructed;
        // the final 1 replaces a value already in the environment.
        setenv("VEKT_OPENCL_DEVICE", options.device.c_str(), 1);
    }
    return result;
}

}  // namespace

Session::Session(const SessionOptions& options, bool openCL)
    : deviceName_(options.device), memoryImages_(options.memoryImages),
      host_(hostOptions(options, openCL)), catalog_(host_, pluginFolders(options.pluginPaths))
{
}

void Session::announceDevice(const CatalogEntry& entry)
{
    if (!entry.plugin->rendersWithOpenCL()) {
        // Leaves announced_ false, so an OpenCL effect announced later still gets its device line.
        if (!announced_) std::cout << entry.label << " renders on the CPU, without OpenCL\n";
        return;
    }
    // The effect says which device it took with its first render.
    if (memoryImages_) return;
    const host::ComputeContext* compute = host_.compute();
    if (compute == nullptr) {
        std::vector<std::string> names;
        for (const auto& device : host::listDevices()) names.push_back(device.name);
        const std::string needs = entry.shortName + " needs an OpenCL device";
        if (names.empty()) {
            throw MachineError(needs + ", and this machine has none with image support");
        }
        const std::string message =
            needs + ": " + host_.computeError() + "; the devices are: " + join(names, ", ");
        // A device asked for by name makes this the user's error; with no name given, it is the
        // machine's.
        if (!deviceName_.empty()) throw UsageError(message);
        throw MachineError(message);
    }
    if (announced_) return;
    std::cout << "OpenCL device: " << compute->deviceName() << " (" << compute->platformName()
              << ")\n";
    announced_ = true;
}

}  // namespace vekt::front
