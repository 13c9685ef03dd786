// Host-side parameters: their properties and their values over time, with keyframes that
// interpolate linearly (integers round to the nearest, choices and booleans hold).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/property_set.h"
#include "openfx/core.h"

namespace vekt::host {

class Param {
public:
    Param(std::string type, std::string name, PropertySet properties);

    const std::string& type() const { return type_; }
    const std::string& name() const { return name_; }
    PropertySet& properties() { return properties_; }
    const PropertySet& properties() const { return properties_; }

    // Number of numeric components: 0 for string and valueless types.
    int dimension() const;
    bool holdsIntegers() const;
    // Strings, string choices and custom parameters hold one text.
    bool holdsString() const;

    std::vector<double> valueAt(OfxTime time) const;
    std::vector<double> derivativeAt(OfxTime time) const;
    std::vector<double> integral(OfxTime from, OfxTime to) const;
    // Without keys the value holds for all time; with keys it sets a key at `time`.
    void setValue(std::vector<double> value, OfxTime time);
    void setValueAtTime(OfxTime time, std::vector<double> value);

    const std::string& stringValue() const { return stringValue_; }
    void setStringValue(std::string value)
    {
        stringValue_ = std::move(value);
        holdsDefault_ = false;
    }
    // Whether the text is a value of this parameter: any text, but for a string choice one of
    // its options' enumeration values.
    bool accepts(std::string_view text) const;

    const std::map<OfxTime, std::vector<double>>& keys() const { return keys_; }
    bool deleteKey(OfxTime time);
    void deleteAllKeys() { keys_.clear(); }
    void copyFrom(const Param& other, OfxTime offset, const OfxRangeD* range);

    // Resets the value to the descriptor's default.
    void resetToDefault();
    // A spatial parameter whose default is given in normalised coordinates, and which still
    // holds it, takes it in the canonical coordinates of this project window.
    void placeDefault(const OfxRectD& project);

private:
    bool interpolates() const;

    std::string type_;
    std::string name_;
    PropertySet properties_;
    std::vector<double> constant_;
    std::map<OfxTime, std::vector<double>> keys_;
    std::string stringValue_;
    // Nothing has set a value or key since the last reset.
    bool holdsDefault_ = true;
};

class ParamSet {
public:
    ParamSet();
    ParamSet(const ParamSet& other);
    ParamSet(ParamSet&&) = default;
    ParamSet& operator=(const ParamSet&) = delete;

    // Null when the name is taken (kOfxStatErrExists) or the type is not one the host has
    // (kOfxStatErrUnsupported).
    Param* define(const std::string& type, const std::string& name, OfxStatus* status);
    Param* find(std::string_view name);
    const Param* find(std::string_view name) const;
    const std::vector<std::unique_ptr<Param>>& params() const { return params_; }
    PropertySet& properties() { return properties_; }

private:
    std::vector<std::unique_ptr<Param>> params_;
    PropertySet properties_;
};

OfxParamHandle handleOf(Param& param);
Param* paramOf(OfxParamHandle handle);
OfxParamSetHandle handleOf(ParamSet& set);
ParamSet* paramSetOf(OfxParamSetHandle handle);

}  // namespace vekt::host
