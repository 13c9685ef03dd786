/*
 * Offers two views of the machine's OpenCL devices under one subcommand. The callback either
 * prints a table of the devices or, with the check flag, opens a device and loads the image
 * library as a render would. The listing reports an empty machine as ordinary output, while the
 * check reports what is missing by throwing.
 */
#include "cli/devices_command.h"

#include <iostream>
#include <memory>

#include "cli/common_options.h"
#include "cli/table.h"
#include "front/errors.h"
#include "front/text.h"
#include "host/host.h"
#include "host/opencl.h"
#include "image_files/image_module.h"

namespace vekt::cli {

namespace {

struct DevicesOptions {
    bool check = false;
    front::SessionOptions session;
};

void listDevices()
{
    const auto devices = host::listDevices();
    if (devices.empty()) {
        std::cout << "No OpenCL device with image support was found; the GPU effects need one\n";
        return;
    }
    std::vector<TableRow> rows = {{"DEVICE", "PLATFORM", ""}};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // The default mark goes by position alone, so it relies on the host listing its default
        // device first.
        rows.push_back({devices[i].name, devices[i].platformName, i == 0 ? "(default)" : ""});
    }
    std::cout << formatTable(rows);
}

// What a render needs of the machine, whatever the job: the OpenCL device opened as a render
// opens it, and the image library loaded. Throws MachineError or ImageModuleError naming what
// is missing.
void checkMachine(const std::string& deviceName)
{
    // Throws ImageModuleError, as a render would.
    image_files::imageModule();
    // The host opens the device while it is constructed, and the image library has loaded by now,
    // so a machine lacking both reports the library first.
    host::HostOptions options;
    options.deviceName = deviceName;
    const host::Host host(options);
    const host::ComputeContext* compute = host.compute();
    // No compute context has two causes, told apart by listing the devices again: none exist, or
    // the wanted one did not open. The second message names the devices so that the user can pick
    // another.
    if (compute == nullptr) {
        std::vector<std::string> names;
        for (const auto& device : host::listDevices()) names.push_back(device.name);
        if (names.empty()) {
            throw front::MachineError(
                "this machine cannot render: it has no OpenCL device with image "
                "support");
        }
        throw front::MachineError("this machine cannot render: " + host.computeError() +
                                  "; the devices are: " + front::join(names, ", "));
    }
    std::cout << "ready to render: OpenCL device " << compute->deviceName() << " ("
              << compute->platformName() << "), image files readable and writable\n";
}

}  // namespace

void addDevicesCommand(CLI::App& app)
{
    auto options = std::make_shared<DevicesOptions>();
    CLI::App* command =
        app.add_subcommand("devices", "List the OpenCL devices that --device chooses from");
    command->add_flag("--check", options->check,
                      "Instead of listing, check that this machine can render: the device "
                      "opens and the image library loads; exit status 0 when it can, 3 when "
                      "not (a node health check for a render farm)");
    addDeviceOption(*command, options->session);
    command->footer("\nExamples:\n  vekt-render devices\n  vekt-render devices --check\n"
                    "  vekt-render render Invert -i in.png -o out.png --device \"GeForce\"");
    // The device name matters only to the check; the listing shows every device found whatever was
    // asked for.
    command->callback([options] {
        if (options->check) {
            checkMachine(options->session.device);
        } else {
            listDevices();
        }
    });
}

}  // namespace vekt::cli
