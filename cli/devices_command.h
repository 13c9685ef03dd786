// `vekt-render devices`: the OpenCL devices that --device can choose.
#pragma once

#include <CLI/CLI.hpp>

namespace vekt::cli {

void addDevicesCommand(CLI::App& app);

}  // namespace vekt::cli
