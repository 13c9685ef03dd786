#include "cli/catalog.h"

#include <algorithm>

#include "cli/text.h"
#include "host/plugin_library.h"
#include "host/plugin_search.h"
#include "openfx/corvane.h"
#include "openfx/image_effect.h"

namespace vekt::cli {

namespace {

bool succeeded(OfxStatus status)
{
    return status == kOfxStatOK || status == kOfxStatReplyDefault;
}

std::string withoutSpaces(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// "Invert" for "com.vekt.corvane:Invert"; the label run together ("TimeSlice") for an
// identifier without a colon.
std::string shortNameOf(const std::string& identifier, const std::string& label)
{
    if (const auto colon = identifier.rfind(':'); colon != std::string::npos) {
        return identifier.substr(colon + 1);
    }
    if (!label.empty()) return withoutSpaces(label);
    const auto dot = identifier.rfind('.');
    return dot == std::string::npos ? identifier : identifier.substr(dot + 1);
}

std::vector<std::string> namesOf(const CatalogEntry& entry)
{
    std::vector<std::string> names = {entry.identifier, entry.shortName, entry.bundleName,
                                      entry.label, withoutSpaces(entry.label)};
    if (const auto dot = entry.identifier.rfind('.'); dot != std::string::npos) {
        names.push_back(entry.identifier.substr(dot + 1));
    }
    return names;
}

}  // namespace

PluginCatalog::PluginCatalog(host::Host& host, const std::vector<std::filesystem::path>& folders)
{
    for (const auto& bundle : host::findBundles(folders)) add(host, bundle);
}

void PluginCatalog::add(host::Host& host, const std::filesystem::path& bundle)
{
    std::shared_ptr<host::PluginLibrary> library;
    try {
        library = host::PluginLibrary::open(bundle);
    } catch (const host::PluginLoadError& error) {
        problems_.push_back(error.what());
        return;
    }
    const std::string bundleFile = bundle.filename().string();
    const std::string bundleName =
        bundleFile.substr(0, bundleFile.size() - std::string(".ofx.bundle").size());
    for (int index = 0; index < library->pluginCount(); ++index) {
        std::unique_ptr<host::Plugin> plugin;
        try {
            plugin = std::make_unique<host::Plugin>(host, library, index);
        } catch (const host::PluginLoadError& error) {
            problems_.push_back(error.what());
            continue;
        }
        const std::string identifier = plugin->identifier();
        if (!plugin->isImageEffect() || findIdentifier(identifier) != nullptr) continue;
        const OfxStatus loaded = plugin->load();
        const OfxStatus described = succeeded(loaded) ? plugin->describe() : loaded;
        if (!succeeded(described)) {
            problems_.push_back(identifier + " in " + bundle.string() + " did not load (" +
                                host::statusName(described) + ")");
            continue;
        }
        const host::PropertySet& properties = plugin->descriptor().properties();
        CatalogEntry entry;
        entry.bundle = bundle;
        entry.identifier = identifier;
        entry.bundleName = bundleName;
        entry.label = properties.getString(kOfxPropLabel);
        entry.shortName = shortNameOf(identifier, entry.label);
        entry.group = properties.getString(kOfxImageEffectPluginPropGrouping);
        entry.contexts = plugin->supportedContexts();
        entry.hidden = properties.has(kOfxCorvaneImageEffectHidden) &&
                       properties.getInt(kOfxCorvaneImageEffectHidden) != 0;
        entry.plugin = std::move(plugin);
        entries_.push_back(std::move(entry));
    }
}

const CatalogEntry& PluginCatalog::find(std::string_view name) const
{
    if (const CatalogEntry* entry = findIdentifier(name)) return *entry;
    for (const CatalogEntry& entry : entries_) {
        const auto names = namesOf(entry);
        const auto same = [&](const std::string& known) { return equalsIgnoringCase(known, name); };
        if (std::any_of(names.begin(), names.end(), same)) return entry;
    }

    std::vector<std::string> suggestions;
    for (const CatalogEntry& entry : entries_) {
        const auto names = namesOf(entry);
        if (!nearMatches(name, names).empty()) suggestions.push_back(entry.shortName);
    }
    std::string message = "unknown plug-in \"" + std::string(name) + "\"" + didYouMean(suggestions);
    message += entries_.empty() ? "; no plug-ins were found (see --plugin-path)"
                                : " (vekt-render list shows them all)";
    throw UnknownPluginError(message);
}

const CatalogEntry* PluginCatalog::findIdentifier(std::string_view identifier) const
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const CatalogEntry& e) {
        return e.identifier == identifier;
    });
    return found == entries_.end() ? nullptr : &*found;
}

}  // namespace vekt::cli
