// Options several commands share.
#pragma once

#include <CLI/CLI.hpp>

#include "front/session.h"

namespace vekt::cli {

void addPluginPathOption(CLI::App& command, front::SessionOptions& options);
void addDeviceOption(CLI::App& command, front::SessionOptions& options);

}  // namespace vekt::cli
