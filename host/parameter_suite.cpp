/*
 * Implements the C function table through which a plug-in defines, reads, writes and animates the
 * host's parameters. Each entry turns its handle back into a Param or ParamSet, refuses null
 * handles with kOfxStatErrBadHandle, and leaves the work to that object. Values cross as variadic
 * arguments, whose number and types follow from the parameter: writeOut fills the caller's
 * pointers and readIn collects the caller's values. The entries keep no state of their own, and
 * the finished table is handed out by parameterSuite.
 */
#include "host/parameter_suite.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <limits>
#include <vector>

#include "host/param.h"
#include "host/property_set.h"
#include "host/suite_guard.h"
#include "host/trace.h"

namespace vekt::host {

namespace {

// An integer parameter's component as an int. Values beyond an int, or not a number, can only
// come from the host's own settings; they are read as the nearest int, and as 0.
int integerOf(double component)
{
    // std::clamp would pass a NaN through, and converting that to int is undefined. Other values
    // are cut to the limits, so 3e9 becomes 2147483647.
    if (std::isnan(component)) return 0;
    constexpr double smallest = std::numeric_limits<int>::min();
    constexpr double largest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(component, smallest, largest));
}

// Writes a value through the variadic out-pointers a getter was given, as its type demands.
OfxStatus writeOut(const Param& param, const std::vector<double>& value, va_list args)
{
    // The caller gets a pointer into the parameter's own string, not a copy; it holds only until
    // the text is next changed or the parameter is destroyed. Text has no keys, so the value and
    // its time play no part.
    if (param.holdsString()) {
        *va_arg(args, const char**) = param.stringValue().c_str();
        return kOfxStatOK;
    }
    if (param.dimension() == 0) return kOfxStatErrUnsupported;
    // One pointer is taken per component, so the caller must have passed as many as the value has,
    // of int for integer types and of double for the rest.
    for (const double component : value) {
        if (param.holdsIntegers()) {
            *va_arg(args, int*) = integerOf(component);
        } else {
            *va_arg(args, double*) = component;
        }
    }
    return kOfxStatOK;
}

std::vector<double> readIn(const Param& param, va_list args)
{
    std::vector<double> value;
    for (int i = 0; i < param.dimension(); ++i) {
        // Only the chosen branch takes an argument. It must match what the caller passed, as
        // reading an int where a double was given is undefined; a float argument arrives as a
        // double.
        value.push_back(param.holdsIntegers() ? va_arg(args, int) : va_arg(args, double));
    }
    return value;
}

OfxStatus paramDefine(OfxParamSetHandle setHandle, const char* type, const char* name,
                      OfxPropertySetHandle* properties)
{
    traceCall("paramDefine", name != nullptr ? name : "");
    ParamSet* set = paramSetOf(setHandle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    if (type == nullptr || name == nullptr) return kOfxStatErrValue;
    return guarded([&] {
        OfxStatus status = kOfxStatOK;
        Param* param = set->define(type, name, &status);
        // The property handle is optional and is written only on success. Through it the plug-in
        // can fill in the new parameter's properties.
        if (param != nullptr && properties != nullptr) *properties = handleOf(param->properties());
        return status;
    });
}

OfxStatus paramGetHandle(OfxParamSetHandle setHandle, const char* name, OfxParamHandle* handle,
                         OfxPropertySetHandle* properties)
{
    traceCall("paramGetHandle", name != nullptr ? name : "");
    ParamSet* set = paramSetOf(setHandle);
    if (set == nullptr) return kOfxStatErrBadHandle;
    Param* param = name == nullptr ? nullptr : set->find(name);
    if (param == nullptr) return kOfxStatErrUnknown;
    // Either out-pointer may be null when the caller wants only the other one.
    if (handle != nullptr) *handle = handleOf(*param);
    if (properties != nullptr) *properties = handleOf(param->properties());
    return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle setHandle, OfxPropertySetHandle* properties)
{
    ParamSet* set = paramSetOf(setHandle);
    if (set == nullptr || properties == nullptr) return kOfxStatErrBadHandle;
    *properties = handleOf(set->properties());
    return kOfxStatOK;
}

OfxStatus paramGetPropertySet(OfxParamHandle handle, OfxPropertySetHandle* properties)
{
    Param* param = paramOf(handle);
    if (param == nullptr || properties == nullptr) return kOfxStatErrBadHandle;
    *properties = handleOf(param->properties());
    return kOfxStatOK;
}

OfxStatus paramGetValue(OfxParamHandle handle, ...)
{
    const Param* param = paramOf(handle);
    if (param == nullptr) return kOfxStatErrBadHandle;
    traceCall("paramGetValue", param->name());
    va_list args;
    va_start(args, handle);
    // Without a time of its own, this reads an animated parameter at time 0, the same time at
    // which paramSetValue places its key. `args` is used up by the single writeOut call and may
    // only be ended afterwards.
    const OfxStatus status = guarded([&] { return writeOut(*param, param->valueAt(0.0), args); });
    va_end(args);
    return status;
}

OfxStatus paramGetValueAtTime(OfxParamHandle handle, OfxTime time, ...)
{
    const Param* param = paramOf(handle);
    if (param == nullptr) return kOfxStatErrBadHandle;
    traceCall("paramGetValueAtTime", param->name());
    va_list args;
    va_start(args, time);
    const OfxStatus status = guarded([&] { return writeOut(*param, param->valueAt(time), args); });
    va_end(args);
    return status;
}

OfxStatus paramGetDerivative(OfxParamHandle handle, OfxTime time, ...)
{
    const Param* param = paramOf(handle);
    if (param == nullptr) return kOfxStatErrBadHandle;
    // Slopes make no sense for whole numbers, choices or text. Types without any value pass this
    // test and are refused by writeOut instead.
    if (param->holdsIntegers() || param->holdsString()) return kOfxStatErrUnsupported;
    va_list args;
    va_start(args, time);
    const OfxStatus status =
        guarded([&] { return writeOut(*param, param->derivativeAt(time), args); });
    va_end(args);
    return status;
}

OfxStatus paramGetIntegral(OfxParamHandle handle, OfxTime from, OfxTime to, ...)
{
    const Param* param = paramOf(handle);
    if (param == nullptr) return kOfxStatErrBadHandle;
    // The same types are refused as for derivatives, so the integral is only ever written through
    // double pointers.
    if (param->holdsIntegers() || param->holdsString()) return kOfxStatErrUnsupported;
    va_list args;
    va_start(args, to);
    const OfxStatus status =
        guarded([&] { return writeOut(*param, param->integral(from, to), args); });
    va_end(args);
    return status;
}

OfxStatus paramSetValue(OfxParamHandle handle, ...)
{
    Param* param = paramOf(handle);
    if (param == nullptr) return kOfxStatErrBadHandle;
    traceCall("paramSetValue", param->name());
    va_list args;
    va_start(args, handle);
    const OfxStatus status = guarded([&] {
        if (param->holdsString()) {
            const char* text = va_arg(args, const char*);
            // The text is checked before anything is stored, so a refused option leaves the old
            // value in place.
            if (text == nullptr || !param->accepts(text)) return kOfxStatErrValue;
            param->setStringValue(text);
        } else if (param->dimension() == 0) {
            return kOfxStatErrUnsupported;
        } else {
            // Time 0 matters only if the parameter already has keys, when a key is set there;
            // otherwise the value becomes the constant.
            param->setValue(readIn(*param, args), 0.0);
        }
        return kOfxStatOK;
    });
    va_end(args);
    return status;
}

OfxStatus paramSetValueAtTime(OfxParamHandle handle, OfxTime time, ...)
{
    Param* param = paramOf(handle);
    if (param == nullptr) return kOfxStatErrBadHandle;
    traceCall("paramSetValueAtTime", param->name());
    // Strings have dimension 0 too, so text cannot be given keys through this suite.
    if (param->dimension() == 0) return kOfxStatErrUnsupported;
    va_list args;
    va_start(args, time);
    const OfxStatus status = guarded([&] {
        param->setValueAtTime(time, readIn(*param, args));
        return kOfxStatOK;
    });
    va_end(args);
    return status;
}

OfxStatus paramGetNumKeys(OfxParamHandle handle, unsigned int* count)
{
    const Param* param = paramOf(handle);
    if (param == nullptr || count == nullptr) return kOfxStatErrBadHandle;
    *count = static_cast<unsigned int>(param->keys().size());
    return kOfxStatOK;
}

OfxStatus paramGetKeyTime(OfxParamHandle handle, unsigned int nth, OfxTime* time)
{
    const Param* param = paramOf(handle);
    if (param == nullptr || time == nullptr) return kOfxStatErrBadHandle;
    // Must come before std::next, which may not step past the end of the map. With no keys, every
    // index is refused.
    if (nth >= param->keys().size()) return kOfxStatErrBadIndex;
    *time = std::next(param->keys().begin(), nth)->first;
    return kOfxStatOK;
}

// Finds the key at the time (direction 0), the nearest one before it (negative) or the nearest one
// after it (positive), as an index in time order. With keys at 0, 10 and 20 and time 10, these
// give 1, 0 and 2. When no key fits, the result is kOfxStatFailed and `index` is not written.
OfxStatus paramGetKeyIndex(OfxParamHandle handle, OfxTime time, int direction, int* index)
{
    const Param* param = paramOf(handle);
    if (param == nullptr || index == nullptr) return kOfxStatErrBadHandle;
    int i = 0;
    int found = -1;
    for (const auto& key : param->keys()) {
        const bool matches = direction == 0   ? key.first == time
                             : direction < 0 ? key.first < time
                                             : key.first > time;
        if (matches) {
            found = i;
            // Keys come in rising time, so the first match is the nearest one when looking
            // forwards. Looking backwards, the loop goes on and each later match replaces the one
            // before.
            if (direction >= 0) break;
        }
        ++i;
    }
    if (found < 0) return kOfxStatFailed;
    *index = found;
    return kOfxStatOK;
}

OfxStatus paramDeleteKey(OfxParamHandle handle, OfxTime time)
{
    Param* param = paramOf(handle);
    if (param == nullptr) return kOfxStatErrBadHandle;
    // Fails unless a key lies at exactly this time.
    return param->deleteKey(time) ? kOfxStatOK : kOfxStatErrBadIndex;
}

OfxStatus paramDeleteAllKeys(OfxParamHandle handle)
{
    Param* param = paramOf(handle);
    if (param == nullptr) return kOfxStatErrBadHandle;
    // The parameter falls back to its constant, not to the value the curve had at some time.
    param->deleteAllKeys();
    return kOfxStatOK;
}

OfxStatus paramCopy(OfxParamHandle to, OfxParamHandle from, OfxTime offset, const OfxRangeD* range)
{
    Param* target = paramOf(to);
    const Param* source = paramOf(from);
    if (target == nullptr || source == nullptr) return kOfxStatErrBadHandle;
    // copyFrom takes over the raw values without converting them, so both sides must be of one
    // type.
    if (target->type() != source->type()) return kOfxStatErrValue;
    return guarded([&] {
        target->copyFrom(*source, offset, range);
        return kOfxStatOK;
    });
}

// Edits are not grouped: begin and end only check the handle, and nothing tests that they come in
// pairs.
OfxStatus paramEditBegin(OfxParamSetHandle set, const char*)
{
    return set == nullptr ? kOfxStatErrBadHandle : kOfxStatOK;
}

OfxStatus paramEditEnd(OfxParamSetHandle set)
{
    return set == nullptr ? kOfxStatErrBadHandle : kOfxStatOK;
}

// Filled by position, so the order must be that of the struct's fields. The compiler would not
// notice some swaps: paramGetValue and paramSetValue have the same signature, as do
// paramGetValueAtTime, paramSetValueAtTime and paramGetDerivative.
const OfxParameterSuiteV1 kSuite = {
    paramDefine,        paramGetHandle,     paramSetGetPropertySet, paramGetPropertySet,
    paramGetValue,      paramGetValueAtTime, paramGetDerivative,    paramGetIntegral,
    paramSetValue,      paramSetValueAtTime, paramGetNumKeys,       paramGetKeyTime,
    paramGetKeyIndex,   paramDeleteKey,     paramDeleteAllKeys,     paramCopy,
    paramEditBegin,     paramEditEnd,
};

}  // namespace

// The table has static storage, so a pointer to it stays good between calls.
const OfxParameterSuiteV1& parameterSuite()
{
    return kSuite;
}

}  // namespace vekt::host
