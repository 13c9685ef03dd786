// `vekt-render list`: the plug-ins found, with what each is and where it renders.
#pragma once

#include <CLI/CLI.hpp>

namespace vekt::cli {

void addListCommand(CLI::App& app);

}  // namespace vekt::cli
