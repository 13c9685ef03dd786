// `vekt-render demo`: every effect found, at settings that show what it does, on built-in test
// images, with a contact sheet to look at them all.
#pragma once

#include <CLI/CLI.hpp>

namespace vekt::cli {

void addDemoCommand(CLI::App& app);

}  // namespace vekt::cli
