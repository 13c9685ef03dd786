/*
 * Turns the text of a --set option into a value stored on a host parameter. parseSetting splits
 * the text into name, optional time and value without looking at any effect; applySetting then
 * finds the parameter and picks a converter by its type. Each converter either returns a complete
 * value or throws ParameterError, so a parameter is changed only after its text has passed the
 * checks. The errors quote what was typed and, where they can, list what would have been accepted.
 */
#include "front/parameters.h"

#include <charconv>
#include <cmath>

#include "front/param_text.h"
#include "front/text.h"
#include "openfx/param.h"

namespace vekt::front {

namespace {

// Accepts a number only if it fills the whole text apart from outer spaces: " 2.5 " gives 2.5,
// while "12px" and an empty text give nullopt.
std::optional<double> number(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // from_chars takes a leading minus but not a plus, so the plus is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan" without an error, so finiteness is tested separately;
    // a NaN would otherwise slip through checkRange, where both comparisons are false.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Secret parameters are left out, so an error message does not suggest them.
std::vector<std::string> settableNames(const host::ParamSet& params)
{
    std::vector<std::string> names;
    for (const auto& param : params.params()) {
        if (takesValue(*param) && !isSecret(*param)) names.push_back(param->name());
    }
    return names;
}

std::vector<double> choiceValue(const host::Param& param, const std::string& text)
{
    const auto options = choiceOptions(param);
    // Labels are tried before indexes, so if the first option is labelled "2", the text "2"
    // selects that one and not the third.
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (equalsIgnoringCase(options[i], text)) return {static_cast<double>(i)};
    }
    // The index must be whole and inside the list: with three options "2" and "2.0" pass, while
    // "3" and "1.5" go on to the error.
    if (const auto index = number(text); index && *index == std::floor(*index) && *index >= 0 &&
                                         *index < static_cast<double>(options.size())) {
        return {*index};
    }
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < options.size(); ++i) {
        listed.push_back(std::to_string(i) + " \"" + options[i] + "\"");
    }
    throw ParameterError("\"" + text + "\" is not an option of " + param.name() + " (" +
                         join(listed, ", ") + ")");
}

// A string choice is set by its enumeration value or by its option's label.
std::string stringChoiceValue(const host::Param& param, const std::string& text)
{
    const auto options = choiceOptions(param);
    const auto keys = choiceKeys(param);
    // choiceKeys makes both lists the same length, which is why options[i] can be read here. What
    // is returned is the plug-in's spelling of the key, even when a label matched.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == text || equalsIgnoringCase(options[i], text)) return keys[i];
    }
    // A separate pass, so that with keys "a" and "A" the text "A" finds its exact key before
    // letter case is ignored.
    for (const std::string& key : keys) {
        if (equalsIgnoringCase(key, text)) return key;
    }
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        listed.push_back(keys[i] + " \"" + options[i] + "\"");
    }
    throw ParameterError("\"" + text + "\" is not an option of " + param.name() + " (" +
                         join(listed, ", ") + ")");
}

std::vector<double> booleanValue(const host::Param& param, const std::string& text)
{
    const std::string value = lower(text);
    if (value == "1" || value == "true" || value == "on" || value == "yes") return {1.0};
    if (value == "0" || value == "false" || value == "off" || value == "no") return {0.0};
    throw ParameterError(param.name() + " is a boolean: give true or false, not \"" + text + "\"");
}

// Applies only when both ends are declared, and both ends are allowed values: with a range of 0 to
// 1, 1 passes and 1.5 throws. Each component is held to the limits at its own index, so the value
// may not have more components than the parameter.
void checkRange(const host::Param& param, const std::vector<double>& value)
{
    const host::PropertySet& properties = param.properties();
    if (!properties.has(kOfxParamPropMin) || !properties.has(kOfxParamPropMax)) return;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const int index = static_cast<int>(i);
        const double min = param.holdsIntegers() ? properties.getInt(kOfxParamPropMin, index)
                                                 : properties.getDouble(kOfxParamPropMin, index);
        const double max = param.holdsIntegers() ? properties.getInt(kOfxParamPropMax, index)
                                                 : properties.getDouble(kOfxParamPropMax, index);
        if (value[i] < min || value[i] > max) {
            throw ParameterError(param.name() + " must be from " + rangeText(param) + ", not " +
                                 valueText(param, value));
        }
    }
}

std::vector<double> numericValue(const host::Param& param, const std::string& text)
{
    const auto parts = split(text, ',');
    const auto dimension = static_cast<std::size_t>(param.dimension());
    // Checked first, because the range check later pairs each number with a limit by position. For
    // two dimensions "0.25,0.75" passes and "0.25" does not.
    if (parts.size() != dimension) {
        throw ParameterError(param.name() + " takes " + std::to_string(dimension) +
                             (dimension == 1 ? " number" : " numbers separated by commas") +
                             ", not \"" + text + "\"");
    }
    std::vector<double> value;
    for (const std::string& part : parts) {
        const auto parsed = number(part);
        if (!parsed) {
            throw ParameterError("\"" + part + "\" is not a number (for " + param.name() + ")");
        }
        // Fractions are refused, not rounded: "3.0" is taken as 3, while "3.5" throws.
        if (param.holdsIntegers() && *parsed != std::floor(*parsed)) {
            throw ParameterError(param.name() + " takes whole numbers, not \"" + part + "\"");
        }
        value.push_back(*parsed);
    }
    checkRange(param, value);
    return value;
}

// Picks the most useful ending: near matches if there are some, a plain statement if nothing can
// be set, otherwise the full list of names.
std::string unknownParameter(const host::ParamSet& params, const std::string& name)
{
    const auto names = settableNames(params);
    const auto near = nearMatches(name, names);
    return "unknown parameter \"" + printable(name) + "\"" +
           (!near.empty()   ? didYouMean(near)
            : names.empty() ? "; this effect has no parameters"
                            : "; the parameters are " + join(names, ", "));
}

}  // namespace

host::Param& findParameter(host::ParamSet& params, const std::string& name)
{
    // An exact script name wins at once, even if another parameter has the same text as its label.
    // This is also the only way to reach a secret parameter, since the looser search below skips
    // them.
    if (host::Param* exact = params.find(name); exact != nullptr && takesValue(*exact)) {
        return *exact;
    }
    std::vector<host::Param*> matches;
    for (const auto& param : params.params()) {
        if (!takesValue(*param) || isSecret(*param)) continue;
        // Testing name and label in one condition adds a parameter once even when both fit, so it
        // cannot look ambiguous with itself.
        if (equalsIgnoringCase(param->name(), name) || equalsIgnoringCase(label(*param), name)) {
            matches.push_back(param.get());
        }
    }
    if (matches.empty()) throw UnknownParameterError(unknownParameter(params, name));
    // Two parameters may share a label, or one's label may be another's name; the user is asked to
    // choose instead of getting the first match.
    if (matches.size() > 1) {
        std::vector<std::string> candidates;
        for (const host::Param* match : matches) {
            candidates.push_back(match->name() + " (\"" + label(*match) + "\")");
        }
        throw ParameterError("\"" + name + "\" could be any of " + join(candidates, ", ") +
                             ": give its script name as written");
    }
    return *matches.front();
}

ParameterSetting parseSetting(const std::string& text)
{
    // Splits at the first equals sign, so the value may contain more of them, and "title=" gives
    // an empty value. An equals sign at the start leaves no name and is refused.
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw ParameterError("--set takes NAME=VALUE or NAME@TIME=VALUE, not \"" + text + "\"");
    }
    ParameterSetting setting{text.substr(0, equals), std::nullopt, text.substr(equals + 1)};
    // Only the name part is searched, so an @ in the value is plain text. "size@12=3,4" becomes
    // name "size", time 12 and value "3,4".
    if (const auto at = setting.name.find('@'); at != std::string::npos) {
        const std::string time = setting.name.substr(at + 1);
        setting.time = number(time);
        if (!setting.time) {
            throw ParameterError("--set " + text + ": \"" + time + "\" is not a time");
        }
        // Cut only after the time has been copied out, since the time is the tail of this same
        // string.
        setting.name.resize(at);
    }
    return setting;
}

void applySetting(host::ParamSet& params, const ParameterSetting& setting)
{
    host::Param* param = &findParameter(params, setting.name);
    // Strings are handled apart because they have no numeric components and cannot be keyed; a
    // time is refused here instead of being dropped silently. A string choice stores its key, and
    // other strings are stored exactly as typed.
    if (param->holdsString()) {
        if (setting.time) {
            throw ParameterError(param->name() + " is a string, which takes no keyframes");
        }
        param->setStringValue(param->type() == kOfxParamTypeStrChoice
                                  ? stringChoiceValue(*param, setting.value)
                                  : setting.value);
        return;
    }
    std::vector<double> value;
    if (param->type() == kOfxParamTypeChoice) {
        value = choiceValue(*param, setting.value);
    } else if (param->type() == kOfxParamTypeBoolean) {
        value = booleanValue(*param, setting.value);
    } else {
        // Types other than choice and boolean are read as comma-separated numbers, as many as the
        // parameter has dimensions.
        value = numericValue(*param, setting.value);
    }
    if (setting.time) {
        param->setValueAtTime(*setting.time, std::move(value));
    } else {
        param->setValue(std::move(value), 0.0);
    }
}

}  // namespace vekt::front
