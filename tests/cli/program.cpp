/*
 * Runs a program as a child process and returns its exit status and output for tests to check.
 * vektRender completes the command line and hands it to runProgram, which merges the requested
 * variables into this process's environment and then starts the child either with its output going
 * to files or on a pseudo-terminal. Both ways wait for the child to end before they return, and
 * both report its end as a single number in the shell's manner.
 */
#include "tests/cli/program.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vekt::testing {

namespace {

std::vector<std::string> environmentWith(const std::vector<std::string>& additions)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
    for (const std::string& addition : additions) {
        // The name keeps its '=', so "PATH=" does not also match "PATH_EXTRA=x". Each addition
        // needs an '=': without one the name is empty and matches every entry. Of two additions
        // with one name, the later stays.
        const std::string name = addition.substr(0, addition.find('=') + 1);
        std::erase_if(result, [&](const std::string& e) { return e.starts_with(name); });
        result.push_back(addition);
    }
    return result;
}

// The null-terminated array that exec and spawn calls expect. It points into the strings, which
// must outlive it and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// A child ended by a signal gives 128 plus its number, as in a shell: SIGTERM, 15, gives 143.
int exitStatus(int wait)
{
    return WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
}

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Output goes to files in a fresh folder rather than through pipes, so the child can write any
// amount to both streams without blocking while this process just waits.
ProgramRun runPiped(std::vector<std::string> command, std::vector<std::string> environment)
{
    char folderTemplate[] = "/tmp/vekt-run-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path folder = folderTemplate;
    const std::string outPath = (folder / "out").string();
    const std::string errPath = (folder / "err").string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto argv = pointers(command);
    auto envp = pointers(environment);
    pid_t child = 0;
    // Returns the error number itself instead of setting errno, hence strerror(spawned) below.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot run " + command[0] + ": " + std::strerror(spawned));
    int wait = 0;
    waitpid(child, &wait, 0);
    ProgramRun run{exitStatus(wait), slurp(outPath), slurp(errPath)};
    std::filesystem::remove_all(folder);
    return run;
}

// Standard output and error share the one terminal, so everything arrives in `out` and `err` stays
// empty.
ProgramRun runOnTerminal(std::vector<std::string> command, std::vector<std::string> environment)
{
    auto argv = pointers(command);
    auto envp = pointers(environment);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) throw std::runtime_error("forkpty failed");
    if (child == 0) {
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only when exec fails; _exit ends the forked copy without running the test
        // process's exit handlers, and 127 is the shell's status for a command not found.
        _exit(127);
    }
    std::string out;
    char buffer[4096];
    // Reads before waiting, since a child that fills the terminal's buffer would block and never
    // end. Once the child's side is closed, Linux makes read fail, which ends the loop like an end
    // of file.
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(got));
    }
    close(terminal);
    int wait = 0;
    waitpid(child, &wait, 0);
    return {exitStatus(wait), out, ""};
}

}  // namespace

std::vector<std::string> ProgramRun::errorLines() const
{
    std::vector<std::string> lines;
    std::istringstream text(err);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

ProgramRun runProgram(const std::vector<std::string>& command, const RunSettings& settings)
{
    auto environment = environmentWith(settings.environment);
    return settings.terminal ? runOnTerminal(command, environment) : runPiped(command, environment);
}

ProgramRun vektRender(std::vector<std::string> arguments, const RunSettings& settings)
{
    arguments.insert(arguments.begin(), VEKT_RENDER_PROGRAM);
    // The program is now at index 0, so index 1 is the subcommand. All but "devices" get the test
    // bundles' folder appended.
    if (arguments.size() > 1 && arguments[1] != "devices") {
        arguments.insert(arguments.end(), {"--plugin-path", bundleFolder().string()});
    }
    return runProgram(arguments, settings);
}

std::filesystem::path bundleFolder()
{
    return VEKT_TEST_BUNDLE_DIR;
}

bool isBuilt(const std::string& deliverable)
{
    return std::filesystem::exists(bundleFolder() / (deliverable + ".ofx.bundle") / "Contents" /
                                   "Linux-x86-64" / (deliverable + ".ofx"));
}

}  // namespace vekt::testing
