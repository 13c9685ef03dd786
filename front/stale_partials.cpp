#include "front/stale_partials.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "image_files/partial_file.h"

namespace vekt::front {

namespace {

struct PartialName {
    std::string target;                  // the target's file name, perhaps cut short
    std::optional<std::string> machine;  // "<host>~<boot>"; absent in names of older versions
    pid_t maker;
};

bool allDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "<host>~<boot>", as thisMachine() makes it.
bool isMachine(std::string_view text)
{
    const std::size_t tilde = text.find('~');
    if (tilde == std::string_view::npos || tilde == 0) return false;
    const std::string_view host = text.substr(0, tilde);
    const std::string_view boot = text.substr(tilde + 1);
    return host.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") ==
               std::string_view::npos &&
           boot.size() == 8 && boot.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// ".<target>.<machine>.<pid>-<n>.vekt-partial", or ".<target>.<pid>-<n>.vekt-partial" as
// older versions named them.
std::optional<PartialName> parsePartialName(std::string_view name)
{
    const std::string_view suffix = image_files::kPartialFileSuffix;
    if (name.size() <= 1 + suffix.size() || name.front() != '.' || !name.ends_with(suffix)) {
        return std::nullopt;
    }
    name = name.substr(1, name.size() - 1 - suffix.size());
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view attempt = name.substr(dot + 1);
    const std::size_t dash = attempt.find('-');
    if (dash == std::string_view::npos || !allDigits(attempt.substr(0, dash)) ||
        !allDigits(attempt.substr(dash + 1))) {
        return std::nullopt;
    }
    pid_t maker = 0;
    const auto [end, error] = std::from_chars(attempt.data(), attempt.data() + dash, maker);
    if (error != std::errc() || maker <= 0) return std::nullopt;
    std::string_view target = name.substr(0, dot);
    std::optional<std::string> machine;
    if (const std::size_t before = target.rfind('.');
        before != std::string_view::npos && before > 0 && isMachine(target.substr(before + 1))) {
        machine = std::string(target.substr(before + 1));
        target = target.substr(0, before);
    }
    return PartialName{std::string(target), machine, maker};
}

// Whether the file was written by a PartialFile of `targetName`, whose name may have been cut.
bool isPartialOf(const std::string& entryName, const PartialName& parsed,
                 const std::string& targetName)
{
    if (parsed.target == targetName) return true;
    // Cut names fill the entry, short of at most an incomplete UTF-8 character.
    return entryName.size() + 3 >= image_files::kLongestFileName &&
           targetName.size() > parsed.target.size() && targetName.starts_with(parsed.target);
}

// When the machine started, in seconds since the epoch.
std::optional<double> bootTime()
{
    std::ifstream stat("/proc/stat");
    for (std::string line; std::getline(stat, line);) {
        if (line.starts_with("btime ")) return std::stod(line.substr(6));
    }
    return std::nullopt;
}

// When process `pid` started, in seconds since the epoch; nullopt when there is no such process.
std::optional<double> startTime(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return std::nullopt;
    // The command name, in parentheses, may hold spaces and parentheses: fields follow the last.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // The state is the third field; the start time, in clock ticks after boot, the 22nd.
    for (int number = 3; number <= 22 && fields >> field; ++number) {
        if (number == 22) {
            const auto boot = bootTime();
            if (!boot) return std::nullopt;
            return *boot + std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
        }
    }
    return std::nullopt;
}

// The boot time /proc gives is in whole seconds, and start times are counted from it: a
// process counts as younger than a file only by more than that.
constexpr double kClockSlack = 2.0;

double modified(const struct stat& file)
{
    return static_cast<double>(file.st_mtim.tv_sec) +
           static_cast<double>(file.st_mtim.tv_nsec) * 1e-9;
}

// Whether the process that made the file, on this machine since it last started, is gone.
bool localMakerIsGone(pid_t maker, const struct stat& file)
{
    if (kill(maker, 0) != 0 && errno == ESRCH) return true;
    // A process that cannot be read about is taken to be the maker.
    const std::optional<double> started = startTime(maker);
    if (!started) return false;
    return *started > modified(file) + kClockSlack;
}

// Why the file's maker is surely gone, or nullopt when it may still be writing it. A machine
// cannot see another's processes: a file made elsewhere (or here before the machine last
// started: host names alone may be shared, by containers say) is left to its machine until it
// has not been written to for kStalePartialAge.
std::optional<std::string> whyStale(const PartialName& name, const struct stat& file)
{
    const std::string& here = image_files::thisMachine();
    const std::string process = "process " + std::to_string(name.maker);
    if (name.machine == here) {
        if (!localMakerIsGone(name.maker, file)) return std::nullopt;
        return "left by " + process + " on this machine, which has ended";
    }
    const double age = static_cast<double>(std::time(nullptr)) - modified(file);
    if (age < std::chrono::duration<double>(kStalePartialAge).count()) return std::nullopt;
    return "left by " + process + " on " +
           (name.machine ? name.machine->substr(0, name.machine->find('~'))
                         : std::string("an unknown machine")) +
           ", not written to for " + std::to_string(static_cast<long long>(age) / 3600) + " hours";
}

}  // namespace

std::vector<RemovedPartial> removeStalePartials(const std::vector<std::filesystem::path>& targets)
{
    std::map<std::filesystem::path, std::set<std::string>> namesByFolder;
    for (const std::filesystem::path& target : targets) {
        namesByFolder[target.parent_path()].insert(target.filename().string());
    }
    std::vector<RemovedPartial> removed;
    for (const auto& [folder, names] : namesByFolder) {
        std::error_code error;
        // A folder that cannot be read holds nothing to remove; the render reports it if need be.
        for (std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error), end;
             !error && entries != end; entries.increment(error)) {
            const std::filesystem::directory_entry& entry = *entries;
            const std::string entryName = entry.path().filename().string();
            const std::optional<PartialName> parsed = parsePartialName(entryName);
            if (!parsed) continue;
            bool ours = names.contains(parsed->target);
            for (auto name = names.begin(); !ours && name != names.end(); ++name) {
                ours = isPartialOf(entryName, *parsed, *name);
            }
            struct stat file {};
            if (!ours || lstat(entry.path().c_str(), &file) != 0 || !S_ISREG(file.st_mode) ||
                file.st_uid != geteuid()) {
                continue;
            }
            std::optional<std::string> why = whyStale(*parsed, file);
            if (!why) continue;
            std::error_code ignored;
            if (std::filesystem::remove(entry.path(), ignored)) {
                removed.push_back({entry.path(), std::move(*why)});
            }
        }
    }
    return removed;
}

}  // namespace vekt::front
