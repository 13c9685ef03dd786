// Options several commands share.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/session.h"

namespace vekt::cli {

void addPluginPathOption(CLI::App& command, SessionOptions& options);
void addDeviceOption(CLI::App& command, SessionOptions& options);

}  // namespace vekt::cli
