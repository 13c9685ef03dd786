/*
 * Implements the C property-suite table that plug-ins call, by translating each call into one on a
 * PropertySet. Every entry first turns the opaque handle back into a set and tests its pointer
 * arguments, answering with a status code when one is unusable. The set and get entries come from
 * four templates, one each for writing or reading a single value or an array, instantiated for the
 * four property types. Setters build typed values and pass them on inside `guarded`; getters name
 * the type they expect, so the set can refuse a mismatch. The table itself is constant and holds
 * no state.
 */
#include "host/property_suite.h"

#include <vector>

#include "host/property_set.h"
#include "host/suite_guard.h"
#include "host/trace.h"

namespace vekt::host {

namespace {

// The match is exact: `const char*` and `char*` map to nothing here, which is why the getters pass
// their `Stored` type, `std::string` for text, and not the type the plug-in sees.
template <typename T>
constexpr PropertyType typeFor()
{
    if constexpr (std::is_same_v<T, void*>) return PropertyType::Pointer;
    if constexpr (std::is_same_v<T, std::string>) return PropertyType::String;
    if constexpr (std::is_same_v<T, double>) return PropertyType::Double;
    if constexpr (std::is_same_v<T, int>) return PropertyType::Int;
}

void trace(const char* function, const char* name, int indexOrCount)
{
    // Building a std::string from a null pointer is undefined, so a call without a name goes
    // untraced here.
    if (name != nullptr) {
        traceCall(function, std::string(name) + ' ' + std::to_string(indexOrCount));
    }
}

// `Stored` is the variant's alternative and `In` the type in the C signature; they differ only for
// strings, where a `const char*` is copied into a std::string.
template <typename Stored, typename In, const char* Function>
OfxStatus setOne(OfxPropertySetHandle handle, const char* name, int index, In value)
{
    trace(Function, name, index);
    PropertySet* set = propertySetOf(handle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    // Tested before the name becomes a string_view, which may not be made from null.
    if (name == nullptr) return kOfxStatErrUnknown;
    if constexpr (std::is_same_v<Stored, std::string>) {
        if (value == nullptr) return kOfxStatErrValue;
    }
    return guarded([&] { return set->set(name, index, Stored(value)); });
}

template <typename Stored, typename In, const char* Function>
OfxStatus setMany(OfxPropertySetHandle handle, const char* name, int count, const In* values)
{
    trace(Function, name, count);
    PropertySet* set = propertySetOf(handle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (name == nullptr) return kOfxStatErrUnknown;
    // A count of zero is refused as a bad index, so this call cannot be used to empty a property.
    if (count <= 0 || values == nullptr) return kOfxStatErrBadIndex;
    return guarded([&] {
        // The values are gathered before the set is touched: given {"a", null}, the loop stops at
        // i = 1 and the property keeps its old values, not a half-written array.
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
    // The plug-in gets a pointer into the stored string, not a copy. It stays good only while that
    // value is neither changed nor destroyed, and the caller must not free it.
    if constexpr (std::is_same_v<Stored, std::string>) {
        *out = const_cast<char*>(std::get<std::string>(value).c_str());
    } else {
        *out = std::get<Stored>(value);
    }
    return kOfxStatOK;
}

template <typename Stored, typename Out, const char* Function>
OfxStatus getOne(OfxPropertySetHandle handle, const char* name, int index, Out* out)
{
    trace(Function, name, index);
    const PropertySet* set = propertySetOf(handle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (name == nullptr || out == nullptr) return kOfxStatErrUnknown;
    const PropertyValue* value = nullptr;
    const OfxStatus status = set->get(name, index, typeFor<Stored>(), &value);
    // `value` is read only after a good status, so on failure `*out` keeps what the caller had in
    // it.
    return status == kOfxStatOK ? readInto<Stored>(*value, out) : status;
}

template <typename Stored, typename Out, const char* Function>
OfxStatus getMany(OfxPropertySetHandle handle, const char* name, int count, Out* out)
{
    trace(Function, name, count);
    const PropertySet* set = propertySetOf(handle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (name == nullptr || out == nullptr) return kOfxStatErrUnknown;
    if (count <= 0) return kOfxStatErrBadIndex;
    // Asking for the last element first settles name, type and range for the whole array. With
    // count 3, index 2 is tried; if that fails, nothing has been written to `out`. The loop below
    // depends on this when it ignores the status of each lower index.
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
    // A null name is traced as an empty one, and refused only after the handle has been tested.
    traceCall("propReset", name != nullptr ? name : "");
    PropertySet* set = propertySetOf(handle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    return name == nullptr ? kOfxStatErrUnknown : set->reset(name);
}

OfxStatus propGetDimension(OfxPropertySetHandle handle, const char* name, int* count)
{
    traceCall("propGetDimension", name != nullptr ? name : "");
    const PropertySet* set = propertySetOf(handle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (name == nullptr || count == nullptr) return kOfxStatErrUnknown;
    return set->dimension(name, count);
}

// Names are arrays and not literals in the table, because a string literal cannot be a template
// argument.
constexpr char kSetPointer[] = "propSetPointer";
constexpr char kSetString[] = "propSetString";
constexpr char kSetDouble[] = "propSetDouble";
constexpr char kSetInt[] = "propSetInt";
constexpr char kSetPointerN[] = "propSetPointerN";
constexpr char kSetStringN[] = "propSetStringN";
constexpr char kSetDoubleN[] = "propSetDoubleN";
constexpr char kSetIntN[] = "propSetIntN";
constexpr char kGetPointer[] = "propGetPointer";
constexpr char kGetString[] = "propGetString";
constexpr char kGetDouble[] = "propGetDouble";
constexpr char kGetInt[] = "propGetInt";
constexpr char kGetPointerN[] = "propGetPointerN";
constexpr char kGetStringN[] = "propGetStringN";
constexpr char kGetDoubleN[] = "propGetDoubleN";
constexpr char kGetIntN[] = "propGetIntN";

// Filled by position, so the order must be that of the struct's members. The compiler won't catch
// every swap: `getOne` and `getMany` of the same type have identical signatures.
const OfxPropertySuiteV1 kSuite = {
    setOne<void*, void*, kSetPointer>,
    setOne<std::string, const char*, kSetString>,
    setOne<double, double, kSetDouble>,
    setOne<int, int, kSetInt>,
    setMany<void*, void*, kSetPointerN>,
    setMany<std::string, const char*, kSetStringN>,
    setMany<double, double, kSetDoubleN>,
    setMany<int, int, kSetIntN>,
    getOne<void*, void*, kGetPointer>,
    getOne<std::string, char*, kGetString>,
    getOne<double, double, kGetDouble>,
    getOne<int, int, kGetInt>,
    getMany<void*, void*, kGetPointerN>,
    getMany<std::string, char*, kGetStringN>,
    getMany<double, double, kGetDoubleN>,
    getMany<int, int, kGetIntN>,
    propReset,
    propGetDimension,
};

}  // namespace

const OfxPropertySuiteV1& propertySuite()
{
    return kSuite;
}

}  // namespace vekt::host
