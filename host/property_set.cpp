/*
 * Keeps named, typed lists of values with their defaults. A property has to be declared before
 * use, and its type and fixed dimension then hold for later writes. There are two ways in: set,
 * setAll, get, reset and dimension answer with OpenFX status codes, while assign and the typed
 * getters throw when a name is undeclared. Handles are the addresses of the sets themselves.
 */
#include "host/property_set.h"

#include <stdexcept>

namespace vekt::host {

namespace {

PropertyType typeOf(const PropertyValue& value)
{
    // Relies on PropertyType listing the types in the same order as the variant's alternatives; a
    // change to one must be made to the other.
    return static_cast<PropertyType>(value.index());
}

PropertyValue zeroOf(PropertyType type)
{
    switch (type) {
    // The cast gives the value the type void*, the one getPointer reads.
    case PropertyType::Pointer: return static_cast<void*>(nullptr);
    case PropertyType::String: return std::string();
    case PropertyType::Double: return 0.0;
    case PropertyType::Int: return 0;
    }
    return 0;
}

}  // namespace

void PropertySet::declare(std::string_view name, PropertyType type, int fixedDimension,
                          std::vector<PropertyValue> defaults, bool readOnly)
{
    // A positive dimension fixes the number of values: three doubles declared with the default
    // {1.0} become {1.0, 0.0, 0.0}, and surplus defaults are cut off. With 0 the length is free
    // and the list, even an empty one, stays as given.
    if (fixedDimension > 0) defaults.resize(static_cast<std::size_t>(fixedDimension), zeroOf(type));
    for (const PropertyValue& value : defaults) {
        if (typeOf(value) != type) {
            throw std::logic_error("default of the wrong type: " + std::string(name));
        }
    }
    // The list is stored twice, as the current values and as what reset restores. Declaring a name
    // again replaces the property and its values.
    properties_.insert_or_assign(std::string(name),
                                 Property{type, fixedDimension, defaults, defaults, readOnly});
}

bool PropertySet::has(std::string_view name) const
{
    return properties_.find(name) != properties_.end();
}

// The checks shared by set and setAll. An unknown name and a wrong type give the same status, and
// the output pointer is set only on success.
OfxStatus PropertySet::writable(std::string_view name, PropertyType type, Property** property)
{
    const auto found = properties_.find(name);
    if (found == properties_.end() || found->second.type != type) return kOfxStatErrUnknown;
    if (found->second.readOnly) return kOfxStatErrValue;
    *property = &found->second;
    return kOfxStatOK;
}

OfxStatus PropertySet::set(std::string_view name, int index, PropertyValue value)
{
    Property* property = nullptr;
    if (const OfxStatus status = writable(name, typeOf(value), &property); status != kOfxStatOK) {
        return status;
    }
    const auto size = static_cast<int>(property->values.size());
    // A free-length property may grow by one at its end: with two values stored, index 2 appends
    // and index 3 is a bad index, so no gaps arise. A fixed one holds exactly its dimension in
    // values, so for it the append below is never reached.
    const int limit = property->fixedDimension > 0 ? property->fixedDimension : size + 1;
    if (index < 0 || index >= limit) return kOfxStatErrBadIndex;
    if (index == size) {
        property->values.push_back(std::move(value));
    } else {
        property->values[static_cast<std::size_t>(index)] = std::move(value);
    }
    return kOfxStatOK;
}

OfxStatus PropertySet::setAll(std::string_view name, std::vector<PropertyValue> values)
{
    // The type is taken from the first value, so there has to be one.
    if (values.empty()) return kOfxStatErrBadIndex;
    Property* property = nullptr;
    if (const OfxStatus status = writable(name, typeOf(values.front()), &property);
        status != kOfxStatOK) {
        return status;
    }
    const auto count = static_cast<int>(values.size());
    if (property->fixedDimension > 0) {
        if (count > property->fixedDimension) return kOfxStatErrBadIndex;
        // Fewer values than the dimension replace just the first ones: 9, 8 written over 1, 2, 3,
        // 4 leaves 9, 8, 3, 4. A free-length property takes on the new length instead.
        std::move(values.begin(), values.end(), property->values.begin());
    } else {
        property->values = std::move(values);
    }
    return kOfxStatOK;
}

// Hands out a pointer into the stored list, not a copy. It must not be kept across a change to the
// property, as an append may move the values.
OfxStatus PropertySet::get(std::string_view name, int index, PropertyType type,
                           const PropertyValue** value) const
{
    const auto found = properties_.find(name);
    if (found == properties_.end() || found->second.type != type) return kOfxStatErrUnknown;
    const auto& values = found->second.values;
    if (index < 0 || index >= static_cast<int>(values.size())) return kOfxStatErrBadIndex;
    *value = &values[static_cast<std::size_t>(index)];
    return kOfxStatOK;
}

OfxStatus PropertySet::reset(std::string_view name)
{
    const auto found = properties_.find(name);
    if (found == properties_.end()) return kOfxStatErrUnknown;
    // The number of values goes back too, so those appended since the declaration disappear.
    found->second.values = found->second.defaults;
    return kOfxStatOK;
}

OfxStatus PropertySet::dimension(std::string_view name, int* count) const
{
    const auto found = properties_.find(name);
    if (found == properties_.end()) return kOfxStatErrUnknown;
    *count = static_cast<int>(found->second.values.size());
    return kOfxStatOK;
}

// Does not look at readOnly, so it can fill in properties that set and setAll refuse to change.
void PropertySet::assign(std::string_view name, std::vector<PropertyValue> values)
{
    const auto found = properties_.find(name);
    if (found == properties_.end()) {
        throw std::logic_error("undeclared property: " + std::string(name));
    }
    if (found->second.fixedDimension > 0) {
        // Keeps the number of values at the fixed dimension, on which set and setAll rely: missing
        // ones become zero or empty, and extra ones are dropped.
        values.resize(static_cast<std::size_t>(found->second.fixedDimension),
                      zeroOf(found->second.type));
    }
    found->second.values = std::move(values);
}

namespace {

// The map's std::less<> lets it be searched with a string_view without building a string.
template <typename T>
T valueAt(const std::map<std::string, Property, std::less<>>& properties, std::string_view name,
          int index)
{
    const auto found = properties.find(name);
    if (found == properties.end()) throw std::out_of_range("no property " + std::string(name));
    // A bad index throws std::out_of_range, a negative one too since it turns into a huge unsigned
    // number. Asking for another type than the stored one throws std::bad_variant_access.
    return std::get<T>(found->second.values.at(static_cast<std::size_t>(index)));
}

template <typename T>
std::vector<T> valuesOf(const std::map<std::string, Property, std::less<>>& properties,
                        std::string_view name)
{
    const auto found = properties.find(name);
    if (found == properties.end()) throw std::out_of_range("no property " + std::string(name));
    std::vector<T> result;
    // The type is checked value by value, so an empty property gives an empty list whatever type
    // is asked for.
    for (const PropertyValue& value : found->second.values) result.push_back(std::get<T>(value));
    return result;
}

}  // namespace

int PropertySet::getInt(std::string_view name, int index) const
{
    return valueAt<int>(properties_, name, index);
}

double PropertySet::getDouble(std::string_view name, int index) const
{
    return valueAt<double>(properties_, name, index);
}

std::string PropertySet::getString(std::string_view name, int index) const
{
    return valueAt<std::string>(properties_, name, index);
}

void* PropertySet::getPointer(std::string_view name, int index) const
{
    return valueAt<void*>(properties_, name, index);
}

std::vector<std::string> PropertySet::getStrings(std::string_view name) const
{
    return valuesOf<std::string>(properties_, name);
}

std::vector<double> PropertySet::getDoubles(std::string_view name) const
{
    return valuesOf<double>(properties_, name);
}

std::vector<int> PropertySet::getInts(std::string_view name) const
{
    return valuesOf<int>(properties_, name);
}

int PropertySet::count(std::string_view name) const
{
    int result = 0;
    // An undeclared property and an empty one both count 0; has tells them apart.
    return dimension(name, &result) == kOfxStatOK ? result : 0;
}

OfxPropertySetHandle handleOf(PropertySet& set)
{
    // The handle is the set's own address and owns nothing, so the set must stay alive and in
    // place while the handle is in use.
    return reinterpret_cast<OfxPropertySetHandle>(&set);
}

PropertySet* propertySetOf(OfxPropertySetHandle handle)
{
    // Undoes handleOf without any check, so only handles made there may be passed; a null handle
    // gives a null pointer.
    return reinterpret_cast<PropertySet*>(handle);
}

}  // namespace vekt::host
