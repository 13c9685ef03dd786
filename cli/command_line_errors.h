// The command-line parser's errors in the program's own words, with a suggestion for a
// mistyped command or option.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace vekt::cli {

// The message for `error`, raised by `app` on the command line `arguments` (the program's
// name left out), without the "vekt-render: " that starts every message.
std::string commandLineError(CLI::App& app, const CLI::ParseError& error,
                             const std::vector<std::string>& arguments);

}  // namespace vekt::cli
