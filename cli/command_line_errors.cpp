/*
 * Turns a CLI11 parse error into a message that names the actual mistake. commandLineError takes
 * the first argument without a leading dash as the command and settles the cases in turn: no
 * command, an unknown command, an unknown option of a known command, and last the parser's own
 * text. The helpers search CLI11's registered names again, so the suggestions follow whatever
 * commands and options the app has.
 */
#include "cli/command_line_errors.h"

#include <algorithm>
#include <optional>

#include "front/text.h"

namespace vekt::cli {

namespace {

std::vector<std::string> commandNames(CLI::App& app)
{
    std::vector<std::string> names;
    // The empty filter makes CLI11 return all registered subcommands; the overload without an
    // argument returns just those that were parsed.
    for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
    return names;
}

std::string orList(const std::vector<std::string>& names)
{
    // Taking the last name off needs at least two names. Three give "render, devices or demo", and
    // two give the same form without a comma.
    if (names.size() < 2) return front::join(names, "");
    return front::join({names.begin(), names.end() - 1}, ", ") + " or " + names.back();
}

// The option of `command` that `word` names ("--frames", "--frames=1-3", "-o"), if any.
const CLI::Option* optionNamed(CLI::App& command, const std::string& word)
{
    const std::string name = word.substr(0, word.find('='));
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& longName : option->get_lnames()) {
            // CLI11 keeps its names without dashes, so they are put back before comparing.
            if (name == "--" + longName) return option;
        }
        for (const std::string& shortName : option->get_snames()) {
            if (name == "-" + shortName) return option;
        }
    }
    return nullptr;
}

// The first word after the command that looks like an option but is none of its own.
std::optional<std::string> unknownOption(CLI::App& command, const std::vector<std::string>& words)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // By convention a bare "--" ends the options, so what follows it is a value even with a
        // leading dash.
        if (word == "--") return std::nullopt;
        if (word.size() < 2 || word.front() != '-') continue;
        // A negative number is a value, not an option.
        if (word[1] >= '0' && word[1] <= '9') continue;
        const CLI::Option* option = optionNamed(command, word);
        if (option == nullptr) return word.substr(0, word.find('='));
        // Steps over the option's value, so that in "-o -x.png" the file name isn't taken for an
        // option. Flags have a maximum size of 0 and take no word, and "--frames=1-3" already
        // carries its value.
        if (option->get_type_size_max() > 0 && word.find('=') == std::string::npos) ++i;
    }
    return std::nullopt;
}

std::string optionSuggestion(CLI::App& command, const std::string& word)
{
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& longName : option->get_lnames()) names.push_back(longName);
    }
    // The dashes come off because the candidates are bare long names; they are put back on the
    // matches.
    const std::string wanted = word.substr(word.find_first_not_of('-'));
    std::vector<std::string> near = front::nearMatches(wanted, names);
    for (std::string& name : near) name = "--" + name;
    return front::didYouMean(near);
}

}  // namespace

std::string commandLineError(CLI::App& app, const CLI::ParseError& error,
                             const std::vector<std::string>& arguments)
{
    const std::vector<std::string> commands = commandNames(app);
    const auto first =
        std::find_if(arguments.begin(), arguments.end(),
                     [](const std::string& word) { return word.empty() || word.front() != '-'; });
    if (first == arguments.end()) {
        if (const auto option = unknownOption(app, arguments)) {
            return "unknown option " + front::printable(*option) + optionSuggestion(app, *option) +
                   " (vekt-render --help lists the options)";
        }
        return "give a command: " + orList(commands) + " (vekt-render --help tells more)";
    }
    // Looked up in the list first because get_subcommand throws on a name it doesn't know.
    CLI::App* command = std::find(commands.begin(), commands.end(), *first) != commands.end()
                            ? app.get_subcommand(*first)
                            : nullptr;
    if (command == nullptr) {
        const std::vector<std::string> near = front::nearMatches(*first, commands);
        return "unknown command \"" + front::printable(*first) + "\"" +
               (near.empty() ? "; the commands are " + orList(commands) : front::didYouMean(near)) +
               " (vekt-render --help tells more)";
    }
    const std::string name = command->get_name();
    const std::string help = " (vekt-render " + name + " --help lists them)";
    // Checked before the parser's text is used, since a misspelled option can surface there as
    // some other complaint.
    if (const auto option = unknownOption(*command, {first + 1, arguments.end()})) {
        return name + ": unknown option " + front::printable(*option) +
               optionSuggestion(*command, *option) + help;
    }
    return name + ": " + front::printable(error.what()) + " (vekt-render " + name +
           " --help tells more)";
}

}  // namespace vekt::cli
