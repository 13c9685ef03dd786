#include "property_suite.h"

#include <vector>

#include "property_set.h"
#include "suite_guard.h"

namespace vekt::host {

namespace {

template <typename T>
constexpr PropertyType typeFor()
{
    if constexpr (std::is_same_v<T, void*>) return PropertyType::Pointer;
    if constexpr (std::is_same_v<T, std::string>) return PropertyType::String;
    if constexpr (std::is_same_v<T, double>) return PropertyType::Double;
    if constexpr (std::is_same_v<T, int>) return PropertyType::Int;
}

template <typename Stored, typename In>
OfxStatus setOne(OfxPropertySetHandle handle, const char* name, int index, In value)
{
    PropertySet* set = propertySetOf(handle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (name == nullptr) return kOfxStatErrUnknown;
    if constexpr (std::is_same_v<Stored, std::string>) {
        if (value == nullptr) return kOfxStatErrValue;
    }
    return guarded([&] { return set->set(name, index, Stored(value)); });
}

template <typename Stored, typename In>
OfxStatus setMany(OfxPropertySetHandle handle, const char* name, int count, const In* values)
{
    PropertySet* set = propertySetOf(handle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (name == nullptr) return kOfxStatErrUnknown;
    if (count <= 0 || values == nullptr) return kOfxStatErrBadIndex;
    return guarded([&] {
        std::vector<PropertyValue> all;
        for (int i = 0; i < count; ++i) {
            if constexpr (std::is_same_v<Stored, std::string>) {
                if (values[i] == nullptr) return kOfxStatErrValue;
            }
            all.emplace_back(Stored(values[i]));
        }
        return set->setAll(name, std::move(all));
    });
}

template <typename Stored, typename Out>
OfxStatus readInto(const PropertyValue& value, Out* out)
{
    if constexpr (std::is_same_v<Stored, std::string>) {
        *out = const_cast<char*>(std::get<std::string>(value).c_str());
    } else {
        *out = std::get<Stored>(value);
    }
    return kOfxStatOK;
}

template <typename Stored, typename Out>
OfxStatus getOne(OfxPropertySetHandle handle, const char* name, int index, Out* out)
{
    const PropertySet* set = propertySetOf(handle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (name == nullptr || out == nullptr) return kOfxStatErrUnknown;
    const PropertyValue* value = nullptr;
    const OfxStatus status = set->get(name, index, typeFor<Stored>(), &value);
    return status == kOfxStatOK ? readInto<Stored>(*value, out) : status;
}

template <typename Stored, typename Out>
OfxStatus getMany(OfxPropertySetHandle handle, const char* name, int count, Out* out)
{
    const PropertySet* set = propertySetOf(handle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (name == nullptr || out == nullptr) return kOfxStatErrUnknown;
    if (count <= 0) return kOfxStatErrBadIndex;
    const PropertyValue* last = nullptr;
    if (const OfxStatus status = set->get(name, count - 1, typeFor<Stored>(), &last);
        status != kOfxStatOK) {
        return status;
    }
    for (int i = 0; i < count; ++i) {
        const PropertyValue* value = nullptr;
        set->get(name, i, typeFor<Stored>(), &value);
        readInto<Stored>(*value, &out[i]);
    }
    return kOfxStatOK;
}

OfxStatus propReset(OfxPropertySetHandle handle, const char* name)
{
    PropertySet* set = propertySetOf(handle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    return name == nullptr ? kOfxStatErrUnknown : set->reset(name);
}

OfxStatus propGetDimension(OfxPropertySetHandle handle, const char* name, int* count)
{
    const PropertySet* set = propertySetOf(handle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (name == nullptr || count == nullptr) return kOfxStatErrUnknown;
    return set->dimension(name, count);
}

const OfxPropertySuiteV1 kSuite = {
    setOne<void*, void*>,
    setOne<std::string, const char*>,
    setOne<double, double>,
    setOne<int, int>,
    setMany<void*, void*>,
    setMany<std::string, const char*>,
    setMany<double, double>,
    setMany<int, int>,
    getOne<void*, void*>,
    getOne<std::string, char*>,
    getOne<double, double>,
    getOne<int, int>,
    getMany<void*, void*>,
    getMany<std::string, char*>,
    getMany<double, double>,
    getMany<int, int>,
    propReset,
    propGetDimension,
};

}  // namespace

const OfxPropertySuiteV1& propertySuite()
{
    return kSuite;
}

}  // namespace vekt::host
