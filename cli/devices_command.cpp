/*
 * Prints the OpenCL devices the host layer finds as a table, in the order it returns them. Finding
 * none is reported as a plain message, not as an error, so the command still succeeds.
 */
#include "cli/devices_command.h"

#include <iostream>

#include "cli/table.h"
#include "host/opencl.h"

namespace vekt::cli {

namespace {

void listDevices()
{
    const auto devices = host::listDevices();
    if (devices.empty()) {
        std::cout << "No OpenCL device with image support was found; the GPU effects need one\n";
        return;
    }
    std::vector<TableRow> rows = {{"DEVICE", "PLATFORM", ""}};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // The first device in the list is the one marked as default, so the mark depends on the
        // order host::listDevices gives.
        rows.push_back({devices[i].name, devices[i].platformName, i == 0 ? "(default)" : ""});
    }
    std::cout << formatTable(rows);
}

}  // namespace

void addDevicesCommand(CLI::App& app)
{
    CLI::App* command = app.add_subcommand(
        "devices", "List the OpenCL devices that --device chooses from");
    command->footer("\nExample:\n  vekt-render devices\n  vekt-render render Invert -i in.png -o "
                    "out.png --device \"GeForce\"");
    command->callback(listDevices);
}

}  // namespace vekt::cli
