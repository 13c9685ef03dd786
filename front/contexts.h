// Which OpenFX context an effect renders in, from the inputs the command line gives it.
#pragma once

#include <string>

#include "front/catalog.h"

namespace vekt::front {

enum class Inputs {
    Image,      // -i: a filter
    FromAndTo,  // --from and --to: a transition
    Nothing,    // a generator
};

// "filter" for "OfxImageEffectContextFilter".
std::string contextName(const std::string& context);

// The context; throws UsageError saying what the effect takes when it has none for these inputs.
std::string contextFor(const CatalogEntry& entry, Inputs inputs);

// The inputs the effect takes in its preferred context, as the command line gives them:
// "-i INPUT", "--from INPUT --to INPUT" or "--size WIDTHxHEIGHT".
std::string inputsUsage(const CatalogEntry& entry);
// The first of filter, transition and generator the effect supports, else empty.
std::string preferredContext(const CatalogEntry& entry);

}  // namespace vekt::front
