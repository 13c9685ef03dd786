// `vekt-render render`: its options, their help, and what it prints.
#pragma once

#include <CLI/CLI.hpp>

namespace vekt::cli {

void addRenderCommand(CLI::App& app);

}  // namespace vekt::cli
