/*
 * Adds the list subcommand, whose callback opens a session and prints the catalogue of plug-ins as
 * one table. The parser fills the shared options first and then runs the callback, so nothing is
 * searched for until the command line has been read.
 */
#include "cli/list_command.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <tuple>

#include "cli/common_options.h"
#include "cli/table.h"
#include "front/contexts.h"
#include "front/text.h"

namespace vekt::cli {

namespace {

void list(const front::SessionOptions& options)
{
    front::Session session(options, false);
    front::PluginCatalog& catalog = session.catalog();
    const auto& found = catalog.entries();
    for (const std::string& problem : catalog.problems()) {
        // Problems go to the error stream, so that a table piped elsewhere holds plug-ins only.
        std::cerr << "vekt-render: note: " << problem << '\n';
    }
    if (found.empty()) {
        std::cout << "No plug-ins found (give a folder of bundles with --plugin-path, or set "
                     "OFX_PLUGIN_PATH)\n";
        return;
    }

    // Sorts pointers, since the catalogue's own list is const; they stay good only while the
    // session lives.
    std::vector<const front::CatalogEntry*> entries;
    for (const front::CatalogEntry& entry : found) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const front::CatalogEntry* a, const front::CatalogEntry* b) {
                  // Compares groups first and labels only within a group: Blur/Zoom comes before
                  // Colour/Add.
                  return std::tie(a->group, a->label) < std::tie(b->group, b->label);
              });
    std::vector<TableRow> rows = {{"NAME", "IDENTIFIER", "LABEL", "GROUP", "CONTEXTS", "VISIBILITY"}};
    for (const front::CatalogEntry* entry : entries) {
        std::vector<std::string> contexts;
        for (const std::string& context : entry->contexts)
            contexts.push_back(front::contextName(context));
        rows.push_back({entry->shortName, entry->identifier, entry->label, entry->group,
                        front::join(contexts, ","), entry->hidden ? "hidden" : ""});
    }
    std::cout << formatTable(rows);
}

}  // namespace

void addListCommand(CLI::App& app)
{
    // Shared because the callback runs after this function has returned: its copy of the pointer
    // keeps alive the options the parser writes into.
    auto options = std::make_shared<front::SessionOptions>();
    CLI::App* command = app.add_subcommand(
        "list", "List the plug-ins found, with their names, labels, groups and contexts");
    addPluginPathOption(*command, *options);
    command->footer("\nExample:\n  vekt-render list --plugin-path ~/ofx");
    command->callback([options] { list(*options); });
}

}  // namespace vekt::cli
