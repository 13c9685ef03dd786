// `vekt-render describe`: one plug-in in full, with every parameter a render can set.
#pragma once

#include <CLI/CLI.hpp>

namespace vekt::cli {

void addDescribeCommand(CLI::App& app);

}  // namespace vekt::cli
