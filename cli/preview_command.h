// `vekt-render preview`: a page in the browser that renders an effect as its controls move.
#pragma once

#include <CLI/CLI.hpp>

namespace vekt::cli {

void addPreviewCommand(CLI::App& app);

}  // namespace vekt::cli
