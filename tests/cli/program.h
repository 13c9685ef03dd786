// Runs vekt-render, or any other program, as a user would, and collects what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vekt::testing {

struct ProgramRun {
    int status;  // the exit status; 128 + the signal for a program killed by one
    std::string out;
    std::string err;

    // The lines of standard error.
    std::vector<std::string> errorLines() const;
};

struct RunSettings {
    // NAME=VALUE pairs added to the environment.
    std::vector<std::string> environment;
    // Runs on a pseudo-terminal, whose output is gathered into `out`.
    bool terminal = false;
};

ProgramRun runProgram(const std::vector<std::string>& command, const RunSettings& settings = {});

// vekt-render with `arguments`, finding the plug-ins of this build tree through --plugin-path.
ProgramRun vektRender(std::vector<std::string> arguments, const RunSettings& settings = {});

// The bundle folder of this build tree, and whether a deliverable ("vekt.LinearWipe") is built.
std::filesystem::path bundleFolder();
bool isBuilt(const std::string& deliverable);

}  // namespace vekt::testing

// Skips a test of an effect that is not built in this tree yet.
#define VEKT_REQUIRE_PLUGIN(deliverable)                                                       \
    do {                                                                                       \
        if (!::vekt::testing::isBuilt(deliverable)) {                                          \
            GTEST_SKIP() << deliverable << " is not built in this tree yet";                   \
        }                                                                                      \
    } while (false)
