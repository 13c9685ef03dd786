/*
 * Matches the inputs a command line gives against the contexts a catalog entry lists. One ordered
 * table drives it: contextFor searches the rows by inputs, while the usage text, the preferred
 * context and the error wording come from the first row the entry supports. Row order is therefore
 * the order of preference.
 */
#include "front/contexts.h"

#include <algorithm>
#include <array>

#include "front/text.h"
#include "openfx/image_effect.h"

namespace vekt::front {

namespace {

struct ContextInputs {
    const char* context;
    Inputs inputs;
    const char* usage;
    const char* kind;
};

// The kind texts complete the sentence "<shortName> is ..." in contextFor, so they start with an
// article and have no full stop.
constexpr std::array<ContextInputs, 3> kDriven = {{
    {kOfxImageEffectContextFilter, Inputs::Image, "-i INPUT", "a filter: give it an image with -i"},
    {kOfxImageEffectContextTransition, Inputs::FromAndTo, "--from INPUT --to INPUT",
     "a transition: give it --from and --to"},
    {kOfxImageEffectContextGenerator, Inputs::Nothing, "--size WIDTHxHEIGHT",
     "a generator: it takes no input image, only --size"},
}};

bool supports(const CatalogEntry& entry, const char* context)
{
    return std::find(entry.contexts.begin(), entry.contexts.end(), context) != entry.contexts.end();
}

const ContextInputs* preferred(const CatalogEntry& entry)
{
    for (const ContextInputs& driven : kDriven) {
        if (supports(entry, driven.context)) return &driven;
    }
    return nullptr;
}

}  // namespace

std::string contextName(const std::string& context)
{
    const std::string prefix = "OfxImageEffectContext";
    return lower(context.starts_with(prefix) ? context.substr(prefix.size()) : context);
}

std::string contextFor(const CatalogEntry& entry, Inputs inputs)
{
    for (const ContextInputs& driven : kDriven) {
        // Both tests must hold: an effect with filter and generator contexts, given no image, gets
        // the generator although filter is its preferred row.
        if (driven.inputs == inputs && supports(entry, driven.context)) return driven.context;
    }
    // No row fits these inputs. The error describes the preferred row alone, or lists the entry's
    // own contexts when the table has none of them.
    const ContextInputs* own = preferred(entry);
    if (own == nullptr) {
        std::vector<std::string> names;
        for (const auto& context : entry.contexts) names.push_back(contextName(context));
        throw UsageError(entry.shortName + " renders only in the " + join(names, ", ") +
                         " context, which this program cannot drive");
    }
    throw UsageError(entry.shortName + " is " + own->kind);
}

std::string inputsUsage(const CatalogEntry& entry)
{
    const ContextInputs* own = preferred(entry);
    return own != nullptr ? own->usage : "";
}

std::string preferredContext(const CatalogEntry& entry)
{
    const ContextInputs* own = preferred(entry);
    return own != nullptr ? own->context : "";
}

}  // namespace vekt::front
