// The properties the host declares on each kind of object it hands to a plug-in, with their
// types, dimensions and defaults.
#pragma once

#include <string>

#include "host/property_set.h"

namespace vekt::host {

struct HostCapabilities {
    bool multipleClipDepths = true;
    bool openCL = true;
};

PropertySet hostProperties(const HostCapabilities& capabilities);
PropertySet effectDescriptorProperties();
// Adds what only an instance has to a copy of its context's descriptor properties.
void declareInstanceProperties(PropertySet& properties, const std::string& context);
PropertySet clipDescriptorProperties(const std::string& name);
void declareClipInstanceProperties(PropertySet& properties);
PropertySet imageProperties();
// Nothing when the type is not one the host knows.
bool paramDescriptorProperties(const std::string& type, const std::string& name,
                               PropertySet& properties);
PropertySet paramSetProperties();

}  // namespace vekt::host
