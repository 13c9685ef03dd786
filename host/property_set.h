// A typed, multi-dimensional property set, as the host keeps them for every object it hands to
// a plug-in. Properties are declared by the host with a type, a dimension and defaults; plug-ins
// can only read and write declared properties with their declared type.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "openfx/core.h"

namespace vekt::host {

enum class PropertyType { Pointer, String, Double, Int };

using PropertyValue = std::variant<void*, std::string, double, int>;

struct Property {
    PropertyType type;
    // 0 for a property whose dimension grows as values are set one past its end.
    int fixedDimension;
    std::vector<PropertyValue> values;
    std::vector<PropertyValue> defaults;
    bool readOnly = false;
};

class PropertySet {
public:
    PropertySet() = default;
    PropertySet(const PropertySet&) = default;
    PropertySet& operator=(const PropertySet&) = default;

    // Declares (or redeclares) a property with its defaults; the dimension is fixed unless
    // `fixedDimension` is 0.
    void declare(std::string_view name, PropertyType type, int fixedDimension,
                 std::vector<PropertyValue> defaults = {}, bool readOnly = false);
    bool has(std::string_view name) const;

    // The property-suite semantics, status codes included. Plug-ins may not write read-only
    // properties; the host's own writes go through `assign`.
    OfxStatus set(std::string_view name, int index, PropertyValue value);
    OfxStatus setAll(std::string_view name, std::vector<PropertyValue> values);
    OfxStatus get(std::string_view name, int index, PropertyType type,
                  const PropertyValue** value) const;
    OfxStatus reset(std::string_view name);
    OfxStatus dimension(std::string_view name, int* count) const;

    // Host-side access: writes regardless of the read-only mark, reads with C++ types.
    void assign(std::string_view name, std::vector<PropertyValue> values);
    int getInt(std::string_view name, int index = 0) const;
    double getDouble(std::string_view name, int index = 0) const;
    std::string getString(std::string_view name, int index = 0) const;
    void* getPointer(std::string_view name, int index = 0) const;
    std::vector<std::string> getStrings(std::string_view name) const;
    std::vector<double> getDoubles(std::string_view name) const;
    std::vector<int> getInts(std::string_view name) const;
    int count(std::string_view name) const;

    const std::map<std::string, Property, std::less<>>& properties() const { return properties_; }

private:
    OfxStatus writable(std::string_view name, PropertyType type, Property** property);

    std::map<std::string, Property, std::less<>> properties_;
};

OfxPropertySetHandle handleOf(PropertySet& set);
PropertySet* propertySetOf(OfxPropertySetHandle handle);

}  // namespace vekt::host
