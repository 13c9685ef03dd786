/*
 * Reads a host parameter's properties and turns them into the words and numbers shown to a user.
 * Numeric properties pass through one reader that gives doubles whatever the parameter holds, and
 * the range and default texts are built on it. Option labels and the keys that select them are
 * separate lists matched by position, which the setting code relies on when it looks up a choice.
 * A property the plug-in left out mostly gives an empty result, which callers take as nothing to
 * show.
 */
#include "front/param_text.h"

#include <cfloat>
#include <climits>
#include <map>

#include "front/text.h"
#include "openfx/core.h"
#include "openfx/param.h"

namespace vekt::front {

namespace {

// True only when every component sits at the limit. An empty list would pass too, but rangeText
// returns before asking about one.
bool unbounded(const std::vector<double>& values, double limit)
{
    for (double value : values) {
        if (value != limit) return false;
    }
    return true;
}

// One number stands bare, as "0"; several are bracketed, as "(0, 0)", so that the two ends of a
// range stay apart when read.
std::string tupleText(const std::vector<double>& values)
{
    std::vector<std::string> parts;
    for (double value : values) parts.push_back(numberText(value));
    return values.size() == 1 ? parts.front() : "(" + join(parts, ", ") + ")";
}

}  // namespace

// Integer parameters keep these properties as ints, so they are read as ints and widened; a double
// holds every 32-bit int exactly.
std::vector<double> propertyNumbers(const host::Param& param, const char* property)
{
    const host::PropertySet& properties = param.properties();
    if (!properties.has(property)) return {};
    if (!param.holdsIntegers()) return properties.getDoubles(property);
    std::vector<double> values;
    for (int value : properties.getInts(property)) values.push_back(value);
    return values;
}

bool takesValue(const host::Param& param)
{
    return param.dimension() > 0 || param.holdsString();
}

bool isSecret(const host::Param& param)
{
    return param.properties().has(kOfxParamPropSecret) &&
           param.properties().getInt(kOfxParamPropSecret) != 0;
}

std::string typeName(const host::Param& param)
{
    // Built once, on the first call. A type that is not in the table is shown by its own
    // identifier instead of failing.
    static const std::map<std::string, std::string> names = {
        {kOfxParamTypeInteger, "integer"},    {kOfxParamTypeDouble, "double"},
        {kOfxParamTypeBoolean, "boolean"},    {kOfxParamTypeChoice, "choice"},
        {kOfxParamTypeRGBA, "RGBA colour"},   {kOfxParamTypeRGB, "RGB colour"},
        {kOfxParamTypeDouble2D, "2D double"}, {kOfxParamTypeInteger2D, "2D integer"},
        {kOfxParamTypeDouble3D, "3D double"}, {kOfxParamTypeInteger3D, "3D integer"},
        {kOfxParamTypeString, "string"},      {kOfxParamTypeStrChoice, "string choice"},
        {kOfxParamTypeCustom, "custom"},
    };
    const auto found = names.find(param.type());
    return found != names.end() ? found->second : param.type();
}

std::string rangeText(const host::Param& param)
{
    const auto min = propertyNumbers(param, kOfxParamPropMin);
    const auto max = propertyNumbers(param, kOfxParamPropMax);
    if (min.empty() || max.empty()) return "";
    // The extreme values of the type stand for no limit. The range is left out only when both ends
    // are open in every component; a minimum of 0 with an open maximum still prints both ends.
    const bool open = param.holdsIntegers() ? unbounded(min, INT_MIN) && unbounded(max, INT_MAX)
                                            : unbounded(min, -DBL_MAX) && unbounded(max, DBL_MAX);
    return open ? "" : tupleText(min) + " to " + tupleText(max);
}

std::string valueText(const host::Param& param, const std::vector<double>& value)
{
    // With options "Shadows" and "Midtones", the value 1 gives "Midtones". An index past the last
    // option falls through and is shown as a plain number.
    if (param.type() == kOfxParamTypeChoice && !value.empty()) {
        const auto options = choiceOptions(param);
        const auto index = static_cast<std::size_t>(value.front());
        if (value.front() >= 0 && index < options.size()) return options[index];
    }
    if (param.type() == kOfxParamTypeBoolean && !value.empty()) {
        return value.front() != 0 ? "true" : "false";
    }
    std::vector<std::string> parts;
    for (double component : value) parts.push_back(numberText(component));
    // Joined without spaces or brackets, unlike a range, because numericValue splits its text at
    // commas and a bracket would not parse as a number.
    return join(parts, ",");
}

std::string defaultText(const host::Param& param)
{
    if (param.holdsString()) {
        return "\"" + param.properties().getString(kOfxParamPropDefault) + "\"";
    }
    // A default passes through the same text as any value, so a choice shows its label and a
    // boolean true or false.
    const std::string value = valueText(param, propertyNumbers(param, kOfxParamPropDefault));
    // A default in normalised coordinates is a fraction of the frame the effect renders.
    const host::PropertySet& properties = param.properties();
    // Without the suffix, 0.5,0.5 would read as half a pixel; it becomes "0.5,0.5 of the frame".
    const bool normalised = properties.has(kOfxParamPropDefaultCoordinateSystem) &&
                            properties.getString(kOfxParamPropDefaultCoordinateSystem) ==
                                kOfxParamCoordinatesNormalised;
    return normalised ? value + " of the frame" : value;
}

std::vector<std::string> choiceOptions(const host::Param& param)
{
    if (!param.properties().has(kOfxParamPropChoiceOption)) return {};
    return param.properties().getStrings(kOfxParamPropChoiceOption);
}

std::vector<std::string> choiceKeys(const host::Param& param)
{
    // The number of labels sets the length of the result, whichever kind of choice it is. Three
    // options of a plain choice give "0", "1" and "2".
    const std::size_t count = choiceOptions(param).size();
    if (param.type() == kOfxParamTypeStrChoice) {
        auto keys = param.properties().getStrings(kOfxParamPropChoiceEnum);
        // Cuts surplus enumeration values or fills with empty strings, so that keys[i] always has
        // an options[i] beside it; stringChoiceValue indexes both lists with one counter.
        keys.resize(count);
        return keys;
    }
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) keys.push_back(std::to_string(i));
    return keys;
}

std::string unitText(const host::Param& param)
{
    static const std::map<std::string, std::string> units = {
        {kOfxParamDoubleTypeAngle, "degrees"},       {kOfxParamDoubleTypeTime, "frames"},
        {kOfxParamDoubleTypeAbsoluteTime, "frames"}, {kOfxParamDoubleTypeX, "pixels"},
        {kOfxParamDoubleTypeXAbsolute, "pixels"},    {kOfxParamDoubleTypeY, "pixels"},
        {kOfxParamDoubleTypeYAbsolute, "pixels"},    {kOfxParamDoubleTypeXY, "pixels"},
        {kOfxParamDoubleTypeXYAbsolute, "pixels"},
    };
    // A parameter without this property, or with a kind outside the table, has no unit, and
    // callers get an empty string.
    if (!param.properties().has(kOfxParamPropDoubleType)) return "";
    const auto found = units.find(param.properties().getString(kOfxParamPropDoubleType));
    return found != units.end() ? found->second : "";
}

std::string hint(const host::Param& param)
{
    return param.properties().has(kOfxParamPropHint)
               ? param.properties().getString(kOfxParamPropHint)
               : "";
}

// Falls back to the script name, so messages and name matching have something to use when the
// plug-in sets no label.
std::string label(const host::Param& param)
{
    return param.properties().has(kOfxPropLabel) ? param.properties().getString(kOfxPropLabel)
                                                 : param.name();
}

}  // namespace vekt::front
