/*
 * Registers the list subcommand and, when it is chosen, opens a session, reports the catalog's
 * problems and prints the plug-ins as a table sorted by group and label. Problems go to standard
 * error and the table to standard output, so piped output holds the table alone.
 */
#include "cli/list_command.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <tuple>

#include "cli/common_options.h"
#include "cli/contexts.h"
#include "cli/table.h"
#include "cli/text.h"

namespace vekt::cli {

namespace {

void list(const SessionOptions& options)
{
    // Must outlive the entry pointers gathered below, which point into this session's catalog.
    Session session(options, false);
    PluginCatalog& catalog = session.catalog();
    const auto& found = catalog.entries();
    for (const std::string& problem : catalog.problems()) {
        std::cerr << "vekt-render: note: " << problem << '\n';
    }
    if (found.empty()) {
        // Finding nothing is not an error: the command returns normally after this hint.
        std::cout << "No plug-ins found (give a folder of bundles with --plugin-path, or set "
                     "OFX_PLUGIN_PATH)\n";
        return;
    }

    // Sorting pointers leaves the catalog's own order untouched and copies no entries.
    std::vector<const CatalogEntry*> entries;
    for (const CatalogEntry& entry : found) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const CatalogEntry* a, const CatalogEntry* b) {
        // The label decides only within a group: group "Blur" with label "Z" comes before group
        // "Color" with label "A".
        return std::tie(a->group, a->label) < std::tie(b->group, b->label);
    });
    std::vector<TableRow> rows = {{"NAME", "IDENTIFIER", "LABEL", "GROUP", "CONTEXTS", "VISIBILITY"}};
    for (const CatalogEntry* entry : entries) {
        std::vector<std::string> contexts;
        for (const std::string& context : entry->contexts) contexts.push_back(contextName(context));
        // Hidden plug-ins are listed too, marked in the last column, which is blank for the
        // others.
        rows.push_back({entry->shortName, entry->identifier, entry->label, entry->group,
                        join(contexts, ","), entry->hidden ? "hidden" : ""});
    }
    std::cout << formatTable(rows);
}

}  // namespace

void addListCommand(CLI::App& app)
{
    // The option parser writes into this object and the callback reads it after this function has
    // returned, so the callback shares its ownership.
    auto options = std::make_shared<SessionOptions>();
    CLI::App* command = app.add_subcommand(
        "list", "List the plug-ins found, with their names, labels, groups and contexts");
    addPluginPathOption(*command, *options);
    command->footer("\nExample:\n  vekt-render list --plugin-path ~/ofx");
    command->callback([options] { list(*options); });
}

}  // namespace vekt::cli
