/*
 * Keeps each parameter's value as a constant, as keys in time order or as one text, and looks
 * parameters up by name in a set. Numeric reads go through valueAt, which uses the constant only
 * while there are no keys; integral samples valueAt, while derivativeAt works on the keys
 * directly. Setting or copying a value clears holdsDefault_, which placeDefault checks before it
 * scales a normalised default to the project. Handles are the objects' own addresses, turned back
 * by a cast.
 */
#include "host/param.h"

#include <algorithm>
#include <cmath>

#include "host/schemas.h"
#include "openfx/param.h"

namespace vekt::host {

Param::Param(std::string type, std::string name, PropertySet properties)
    : type_(std::move(type)), name_(std::move(name)), properties_(std::move(properties))
{
    // Needs the properties in place, as the value is copied from them. Changing the default
    // property later leaves the stored value alone until the next reset or placeDefault.
    resetToDefault();
}

int Param::dimension() const
{
    if (holdsString() || !properties_.has(kOfxParamPropDefault)) return 0;
    return properties_.count(kOfxParamPropDefault);
}

bool Param::holdsIntegers() const
{
    return type_ == kOfxParamTypeInteger || type_ == kOfxParamTypeInteger2D ||
           type_ == kOfxParamTypeInteger3D || type_ == kOfxParamTypeBoolean ||
           type_ == kOfxParamTypeChoice;
}

bool Param::holdsString() const
{
    return type_ == kOfxParamTypeString || type_ == kOfxParamTypeStrChoice ||
           type_ == kOfxParamTypeCustom;
}

bool Param::accepts(std::string_view text) const
{
    // The options are read from the property set at each call, so a string choice with no options
    // accepts nothing.
    if (type_ != kOfxParamTypeStrChoice) return true;
    const auto values = properties_.getStrings(kOfxParamPropChoiceEnum);
    return std::find(values.begin(), values.end(), text) != values.end();
}

bool Param::interpolates() const
{
    // Integers do blend between keys, and valueAt rounds the result.
    return type_ != kOfxParamTypeBoolean && type_ != kOfxParamTypeChoice;
}

void Param::resetToDefault()
{
    holdsDefault_ = true;
    keys_.clear();
    constant_.clear();
    if (holdsString()) {
        stringValue_ = properties_.getString(kOfxParamPropDefault);
        return;
    }
    if (dimension() == 0) return;
    if (holdsIntegers()) {
        for (int value : properties_.getInts(kOfxParamPropDefault)) constant_.push_back(value);
    } else {
        constant_ = properties_.getDoubles(kOfxParamPropDefault);
    }
}

std::vector<double> Param::valueAt(OfxTime time) const
{
    if (keys_.empty()) return constant_;
    // The first key strictly later than the time, so a time exactly on a key finds that key as
    // `before` and gets its value unblended. Times outside the curve take the nearest end key's
    // value.
    const auto after = keys_.upper_bound(time);
    if (after == keys_.begin()) return after->second;
    const auto before = std::prev(after);
    if (after == keys_.end() || !interpolates()) return before->second;

    // With keys 0 -> 10 and 10 -> 20, time 2.5 gives t = 0.25 and 0.75 * 10 + 0.25 * 20 = 12.5; an
    // integer parameter rounds that to 13.
    const double t = (time - before->first) / (after->first - before->first);
    std::vector<double> value(before->second.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Weighted, not as a difference, which overflows between keys of opposite signs
        // near the largest doubles.
        value[i] = (1.0 - t) * before->second[i] + t * after->second[i];
        if (holdsIntegers()) value[i] = std::round(value[i]);
    }
    return value;
}

std::vector<double> Param::derivativeAt(OfxTime time) const
{
    std::vector<double> slope(static_cast<std::size_t>(dimension()), 0.0);
    if (keys_.size() < 2 || !interpolates()) return slope;
    const auto after = keys_.upper_bound(time);
    // The curve is flat before the first key and from the last key on, so the slope there is 0. On
    // an inner key it is that of the segment that follows.
    if (after == keys_.begin() || after == keys_.end()) return slope;
    const auto before = std::prev(after);
    for (std::size_t i = 0; i < slope.size(); ++i) {
        const double span = after->first - before->first;
        // Each value is divided before the subtraction, so that two large values of opposite signs
        // need not overflow in their difference. Keys 0 -> 10 and 4 -> 30 give 7.5 - 2.5 = 5.
        slope[i] = after->second[i] / span - before->second[i] / span;
    }
    return slope;
}

std::vector<double> Param::integral(OfxTime from, OfxTime to) const
{
    // The curve is piecewise linear, so the trapezoid rule over its keys is exact.
    std::vector<OfxTime> times{from};
    for (const auto& key : keys_) {
        // Only keys strictly inside count, as the two ends are added separately. With keys 0 -> 0
        // and 10 -> 10, the range 0 to 20 splits at 10 and sums 50 + 100 = 150.
        if (key.first > from && key.first < to) times.push_back(key.first);
    }
    times.push_back(to);
    std::vector<double> sum(static_cast<std::size_t>(dimension()), 0.0);
    for (std::size_t k = 1; k < times.size(); ++k) {
        const auto a = valueAt(times[k - 1]);
        const auto b = valueAt(times[k]);
        for (std::size_t i = 0; i < sum.size(); ++i) {
            sum[i] += (0.5 * a[i] + 0.5 * b[i]) * (times[k] - times[k - 1]);
        }
    }
    return sum;
}

void Param::placeDefault(const OfxRectD& project)
{
    // holdsDefault_ stays true after placing, and the result is worked out from the property
    // rather than from constant_, so a call with another project window starts afresh instead of
    // scaling twice.
    if (!holdsDefault_ || holdsIntegers() || !properties_.has(kOfxParamPropDefaultCoordinateSystem) ||
        properties_.getString(kOfxParamPropDefaultCoordinateSystem) !=
            kOfxParamCoordinatesNormalised) {
        return;
    }
    const std::string kind = properties_.getString(kOfxParamPropDoubleType);
    const double size[2] = {project.x2 - project.x1, project.y2 - project.y1};
    const double origin[2] = {project.x1, project.y1};
    // Which axis each component lies along, and whether it is a position (offset by the
    // project's origin) or a size.
    struct Axis {
        int index;
        bool absolute;
    };
    std::vector<Axis> axes;
    if (kind == kOfxParamDoubleTypeXY || kind == kOfxParamDoubleTypeXYAbsolute) {
        const bool absolute = kind == kOfxParamDoubleTypeXYAbsolute;
        axes = {{0, absolute}, {1, absolute}};
    } else if (kind == kOfxParamDoubleTypeX || kind == kOfxParamDoubleTypeXAbsolute) {
        axes = {{0, kind == kOfxParamDoubleTypeXAbsolute}};
    } else if (kind == kOfxParamDoubleTypeY || kind == kOfxParamDoubleTypeYAbsolute) {
        axes = {{1, kind == kOfxParamDoubleTypeYAbsolute}};
    }
    const std::vector<double> normalised = properties_.getDoubles(kOfxParamPropDefault);
    // A double type that is not spatial leaves `axes` empty, so its default stays as it is.
    if (axes.size() != normalised.size()) return;
    std::vector<double> placed;
    for (std::size_t i = 0; i < axes.size(); ++i) {
        const Axis& axis = axes[i];
        // For a window with x from 100 to 2020, a default of 0.5 becomes 960 as a size and 1060 as
        // a position.
        placed.push_back(normalised[i] * size[axis.index] + (axis.absolute ? origin[axis.index] : 0.0));
    }
    keys_.clear();
    constant_ = std::move(placed);
}

void Param::setValue(std::vector<double> value, OfxTime time)
{
    holdsDefault_ = false;
    if (keys_.empty()) {
        constant_ = std::move(value);
    } else {
        keys_[time] = std::move(value);
    }
}

void Param::setValueAtTime(OfxTime time, std::vector<double> value)
{
    holdsDefault_ = false;
    keys_[time] = std::move(value);
}

bool Param::deleteKey(OfxTime time)
{
    // The time must equal the key's exactly. Once the last key is gone, valueAt returns to
    // constant_, which setting keys never changed.
    return keys_.erase(time) == 1;
}

void Param::copyFrom(const Param& other, OfxTime offset, const OfxRangeD* range)
{
    holdsDefault_ = false;
    constant_ = other.constant_;
    stringValue_ = other.stringValue_;
    keys_.clear();
    for (const auto& [time, value] : other.keys_) {
        // The range is in the source's time and includes both ends; the offset is added
        // afterwards. Keys at 5 and 15 with range 0 to 10 and offset 100 leave one key, at 105.
        if (range == nullptr || (time >= range->min && time <= range->max)) {
            keys_[time + offset] = value;
        }
    }
}

ParamSet::ParamSet() : properties_(paramSetProperties()) {}

ParamSet::ParamSet(const ParamSet& other) : properties_(other.properties_)
{
    // Each parameter is copied into a new object, so handles to the other set's parameters do not
    // reach this one's.
    for (const auto& param : other.params_) params_.push_back(std::make_unique<Param>(*param));
}

Param* ParamSet::define(const std::string& type, const std::string& name, OfxStatus* status)
{
    if (find(name) != nullptr) {
        *status = kOfxStatErrExists;
        return nullptr;
    }
    PropertySet properties;
    if (!paramDescriptorProperties(type, name, properties)) {
        *status = kOfxStatErrUnsupported;
        return nullptr;
    }
    // Parameters are held by pointer so that their addresses, which serve as handles, survive
    // growth of the vector.
    params_.push_back(std::make_unique<Param>(type, name, std::move(properties)));
    *status = kOfxStatOK;
    return params_.back().get();
}

Param* ParamSet::find(std::string_view name)
{
    for (const auto& param : params_) {
        if (param->name() == name) return param.get();
    }
    return nullptr;
}

const Param* ParamSet::find(std::string_view name) const
{
    return const_cast<ParamSet*>(this)->find(name);
}

OfxParamHandle handleOf(Param& param)
{
    return reinterpret_cast<OfxParamHandle>(&param);
}

Param* paramOf(OfxParamHandle handle)
{
    return reinterpret_cast<Param*>(handle);
}

OfxParamSetHandle handleOf(ParamSet& set)
{
    return reinterpret_cast<OfxParamSetHandle>(&set);
}

ParamSet* paramSetOf(OfxParamSetHandle handle)
{
    return reinterpret_cast<ParamSet*>(handle);
}

}  // namespace vekt::host
