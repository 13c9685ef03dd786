/*
 * Reads NAME=VALUE settings and applies them to a parameter set. parseSetting() only splits the
 * text; applySetting() finds the parameter and picks the reader for its type, since the same text
 * can mean an option, a boolean or numbers. A reader either returns the complete value or throws
 * ParameterError, so a refused setting leaves the parameter as it was.
 */
#include "parameters.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

#include "openfx/param.h"

namespace vekt::cli {

namespace {

std::string lower(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes beyond ASCII.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Empty parts in the middle are kept, so "1,,2" gives three; empty text gives none.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
    return parts;
}

std::optional<double> number(const std::string& text)
{
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be used up, so "3px" fails. from_chars also reads "inf" and "nan", which
    // the finite check refuses; it ignores the locale, so the decimal sign is a point everywhere.
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string names(const host::ParamSet& params)
{
    std::string list;
    for (const auto& param : params.params()) {
        // Parameters of dimension 0 cannot be set, as applySetting() refuses them too, so the
        // message does not offer them.
        if (param->dimension() == 0) continue;
        list += (list.empty() ? "" : ", ") + param->name();
    }
    return list;
}

std::vector<double> choiceValue(const host::Param& param, const std::string& text)
{
    const auto options = param.properties().getStrings(kOfxParamPropChoiceOption);
    for (std::size_t i = 0; i < options.size(); ++i) {
        // Labels are tried before indices. With the options "2" and "4", the text "2" picks index
        // 0 by its label, not an index 2 that does not exist.
        if (lower(options[i]) == lower(text)) return {static_cast<double>(i)};
    }
    // Only a whole number within the list counts as an index: with three options, 0 to 2 pass,
    // while 3, -1 and 1.5 fall through to the error.
    if (const auto index = number(text); index && *index == std::floor(*index) && *index >= 0 &&
                                         *index < static_cast<double>(options.size())) {
        return {*index};
    }
    std::string message = "\"" + text + "\" is not an option of " + param.name() + " (";
    // The error lists each option with its index, since either form is accepted.
    for (std::size_t i = 0; i < options.size(); ++i) {
        message += (i == 0 ? "" : ", ") + std::to_string(i) + " \"" + options[i] + "\"";
    }
    throw ParameterError(message + ")");
}

std::vector<double> booleanValue(const host::Param& param, const std::string& text)
{
    const std::string value = lower(text);
    if (value == "1" || value == "true" || value == "on" || value == "yes") return {1.0};
    if (value == "0" || value == "false" || value == "off" || value == "no") return {0.0};
    throw ParameterError(param.name() + " is a boolean: give true or false, not \"" + text + "\"");
}

// The parameter's hard range, where it has one.
void checkRange(const host::Param& param, const std::vector<double>& value)
{
    const host::PropertySet& properties = param.properties();
    // Both limits must be present; with only one of them nothing is checked.
    if (!properties.has(kOfxParamPropMin) || !properties.has(kOfxParamPropMax)) return;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const int index = static_cast<int>(i);
        // Limits are stored as integers or doubles according to the parameter, so they are read by
        // the matching getter and compared as doubles. Component i is held against limit i, and
        // both ends are allowed.
        const double min = param.holdsIntegers() ? properties.getInt(kOfxParamPropMin, index)
                                                 : properties.getDouble(kOfxParamPropMin, index);
        const double max = param.holdsIntegers() ? properties.getInt(kOfxParamPropMax, index)
                                                 : properties.getDouble(kOfxParamPropMax, index);
        if (value[i] < min || value[i] > max) {
            std::ostringstream message;
            message << param.name() << " must lie between " << min << " and " << max << ", not "
                    << value[i];
            throw ParameterError(message.str());
        }
    }
}

std::vector<double> numericValue(const host::Param& param, const std::string& text)
{
    const auto parts = split(text, ',');
    const auto dimension = static_cast<std::size_t>(param.dimension());
    // The count must match exactly: a parameter of dimension 2 takes "10,20" but not "10".
    if (parts.size() != dimension) {
        throw ParameterError(param.name() + " takes " + std::to_string(dimension) +
                             (dimension == 1 ? " number" : " numbers separated by commas") +
                             ", not \"" + text + "\"");
    }
    std::vector<double> value;
    for (const std::string& part : parts) {
        const auto parsed = number(part);
        if (!parsed) throw ParameterError("\"" + part + "\" is not a number (for " + param.name() + ")");
        // 3.0 passes for an integer parameter and 3.5 does not.
        if (param.holdsIntegers() && *parsed != std::floor(*parsed)) {
            throw ParameterError(param.name() + " takes whole numbers, not \"" + part + "\"");
        }
        value.push_back(*parsed);
    }
    // Checked once all components are read, so a malformed number is reported before one out of
    // range.
    checkRange(param, value);
    return value;
}

}  // namespace

ParameterSetting parseSetting(const std::string& text)
{
    // The first equals sign splits, so a value may hold more of them. Angle@12=30 splits at 8 into
    // "Angle@12" and "30"; the @ at 5 then gives time 12 and cuts the name to "Angle".
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw ParameterError("--set takes NAME=VALUE or NAME@TIME=VALUE, not \"" + text + "\"");
    }
    ParameterSetting setting{text.substr(0, equals), std::nullopt, text.substr(equals + 1)};
    if (const auto at = setting.name.find('@'); at != std::string::npos) {
        const auto time = number(setting.name.substr(at + 1));
        if (!time) throw ParameterError("\"" + setting.name.substr(at + 1) + "\" is not a time");
        setting.time = time;
        // Cut only now, because the time and its error message are read from the same string.
        setting.name.resize(at);
    }
    return setting;
}

void applySetting(host::ParamSet& params, const ParameterSetting& setting)
{
    host::Param* param = params.find(setting.name);
    if (param == nullptr || param->dimension() == 0) {
        throw ParameterError("unknown parameter \"" + setting.name + "\"; the parameters are " +
                             names(params));
    }
    std::vector<double> value;
    if (param->type() == kOfxParamTypeChoice) {
        value = choiceValue(*param, setting.value);
    } else if (param->type() == kOfxParamTypeBoolean) {
        value = booleanValue(*param, setting.value);
    } else {
        value = numericValue(*param, setting.value);
    }
    // With a time the value becomes a key there; without one it goes through setValue(), with 0.0
    // as the time argument.
    if (setting.time) {
        param->setValueAtTime(*setting.time, std::move(value));
    } else {
        param->setValue(std::move(value), 0.0);
    }
}

}  // namespace vekt::cli
