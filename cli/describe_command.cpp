/*
 * Prints what a user needs to render with one plug-in. addDescribeCommand registers the
 * subcommand; after parsing, its callback hands the filled options to describe, which looks the
 * plug-in up in a session's catalogue and prints a table of facts. Only then is the plug-in
 * described in its preferred context, because the clips and parameters come from that context's
 * descriptor. A plug-in with no usable context gets the facts and a closing sentence instead.
 */
#include "cli/describe_command.h"

#include <iostream>
#include <memory>

#include "cli/common_options.h"
#include "cli/table.h"
#include "front/contexts.h"
#include "front/param_text.h"
#include "front/text.h"
#include "host/image.h"
#include "openfx/core.h"
#include "openfx/image_effect.h"

namespace vekt::cli {

namespace {

struct DescribeOptions {
    front::SessionOptions session;
    std::string plugin;
};

// The words of `text` in lines of at most `width` characters.
std::string wrapped(const std::string& text, std::size_t width)
{
    std::string result;
    std::size_t lineLength = 0;
    for (const std::string& word : front::split(text, ' ')) {
        // Two spaces in a row give an empty word, which would otherwise add a second space to the
        // line.
        if (word.empty()) continue;
        // The 1 is the space before the word. With a width of 10, "one two three" breaks before
        // "three", since 7 + 1 + 5 is 13. A word longer than the width is not cut: it gets a line
        // of its own.
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            result += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            result += ' ';
            ++lineLength;
        }
        result += word;
        lineLength += word.size();
    }
    return result;
}

// Gives the declared pixel depths as short names, so that "OfxBitDepthByte" becomes "byte". Names
// the host does not know are left out, and that test comes before the prefix is cut because substr
// throws on a name shorter than the prefix.
std::string depthsOf(const front::CatalogEntry& entry)
{
    std::vector<std::string> depths;
    for (const std::string& name : entry.plugin->descriptor().properties().getStrings(
             kOfxImageEffectPropSupportedPixelDepths)) {
        const std::string prefix = "OfxBitDepth";
        if (host::depthFromName(name)) depths.push_back(front::lower(name.substr(prefix.size())));
    }
    return front::join(depths, ", ");
}

// Fills the MEANING cell with whichever notes apply, in a fixed order; a parameter with none gets
// an empty cell.
std::string parameterNotes(const host::Param& param)
{
    std::vector<std::string> notes;
    if (const std::string meaning = front::hint(param); !meaning.empty()) notes.push_back(meaning);
    if (param.name() == kOfxImageEffectTransitionParamName) {
        notes.push_back("runs from 0 to 1 over the frames unless set");
    }
    if (front::isSecret(param)) notes.push_back("hidden");
    return front::join(notes, "; ");
}

void printParameters(const host::EffectObject& context)
{
    std::vector<TableRow> rows = {{"NAME", "LABEL", "TYPE", "UNIT", "RANGE", "DEFAULT", "MEANING"}};
    for (const auto& param : context.params().params()) {
        if (!front::takesValue(*param)) continue;
        rows.push_back({param->name(), front::label(*param), front::typeName(*param),
                        front::unitText(*param), front::rangeText(*param),
                        front::defaultText(*param), parameterNotes(*param)});
        const auto choices = front::choiceOptions(*param);
        const auto keys = front::choiceKeys(*param);
        // Each option has a row of its own below its parameter, written in the DEFAULT column. One
        // index reads both lists, so there must be a key for every choice.
        for (std::size_t i = 0; i < choices.size(); ++i) {
            rows.push_back({"", "", "", "", "", keys[i] + " = " + choices[i], ""});
        }
    }
    // The header is already in the table, so a size of 1 means that no parameter takes a value.
    if (rows.size() == 1) {
        std::cout << "\nNo parameters.\n";
        return;
    }
    std::cout << "\nParameters (set with --set NAME=VALUE or NAME@FRAME=VALUE; NAME is the "
                 "script name or the\nlabel, in any letter case):\n"
              << formatTable(rows, 2);
}

void describe(const DescribeOptions& options)
{
    front::Session session(options.session, false);
    const front::CatalogEntry& entry = session.catalog().find(options.plugin);
    std::vector<std::string> contexts;
    for (const std::string& context : entry.contexts)
        contexts.push_back(front::contextName(context));

    std::cout << entry.shortName << " (" << entry.identifier << ")\n";
    std::vector<TableRow> facts = {
        {"Label:", entry.label},
        {"Group:", entry.group},
        {"Contexts:", front::join(contexts, ", ")},
        {"Depths:", depthsOf(entry)},
        {"Renders:", entry.plugin->rendersWithOpenCL() ? "on an OpenCL device" : "on the CPU"},
        {"Bundle:", entry.bundle.string()},
    };
    if (entry.hidden) facts.push_back({"Hidden:", "yes: hosts keep it out of their menus"});
    const host::PropertySet& descriptor = entry.plugin->descriptor().properties();
    const std::string about = descriptor.has(kOfxPropPluginDescription)
                                  ? descriptor.getString(kOfxPropPluginDescription)
                                  : "";

    const std::string context = front::preferredContext(entry);
    if (context.empty()) {
        std::cout << formatTable(facts, 2) << "\nThis program cannot drive any of its contexts.\n";
        return;
    }
    // Added only once a context is known, so that no command is offered for a plug-in that cannot
    // be driven.
    facts.push_back({"Usage:", "vekt-render render " + entry.shortName + " " +
                                   front::inputsUsage(entry) +
                                   " -o OUTPUT [--set NAME=VALUE ...]"});
    std::cout << formatTable(facts, 2);
    if (!about.empty()) std::cout << '\n' << wrapped(about, 96) << '\n';

    // The facts are already printed, so they still show when this step fails. The default reply
    // counts as success, and the descriptor is not used until the status has been checked.
    const OfxStatus status = entry.plugin->describeInContext(context);
    const host::EffectObject* described = entry.plugin->contextDescriptor(context);
    if (status != kOfxStatOK && status != kOfxStatReplyDefault) {
        throw std::runtime_error(entry.identifier + " failed to describe itself in the " +
                                 front::contextName(context) + " context (" +
                                 host::statusName(status) + ")");
    }
    std::vector<std::string> clips;
    for (const auto& clip : described->clips()) clips.push_back(clip->name());
    std::cout << "\nClips (" << front::contextName(context)
              << " context): " << front::join(clips, ", ") << '\n';
    printParameters(*described);
}

}  // namespace

void addDescribeCommand(CLI::App& app)
{
    // The parser fills this object after this function has returned, so the callback holds a
    // shared pointer to keep it alive.
    auto options = std::make_shared<DescribeOptions>();
    CLI::App* command = app.add_subcommand(
        "describe", "Show one plug-in: how to render with it, and its parameters with their script "
                    "names, labels, types, ranges, defaults and choice options");
    command
        ->add_option("PLUGIN", options->plugin,
                     "The plug-in: its short name, identifier or bundle name, in any letter case")
        ->required()
        ->type_name("");
    addPluginPathOption(*command, options->session);
    command->footer("\nExample:\n  vekt-render describe Mirror");
    command->callback([options] { describe(*options); });
}

}  // namespace vekt::cli
