/*
 * Turns the parameters a plug-in defined into a flat list of settings, one for each pairing of a
 * parameter with a bad value. hostileSettings walks the set and passes over what holds no numbers,
 * while candidatesFor picks the values by type and then by range. Nothing is applied here: the
 * caller sets each value by the parameter's name.
 */
#include "tests/reliability/hostile_values.h"

#include <limits>

#include "openfx/param.h"

namespace vekt::testing {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kIntMin = std::numeric_limits<int>::min();
constexpr double kIntMax = std::numeric_limits<int>::max();

struct Candidate {
    double value;
    const char* label;
};

std::vector<Candidate> candidatesFor(const host::Param& param)
{
    const host::PropertySet& p = param.properties();
    const std::string& type = param.type();
    if (type == kOfxParamTypeChoice) {
        const double options = p.count(kOfxParamPropChoiceOption);
        // Indices start at 0, so with three options the count itself, 3, is the first index past
        // the end.
        return {{-1.0, "below the first option"},
                {options, "past the last option"},
                {kIntMin, "the smallest int"},
                {kIntMax, "the largest int"}};
    }
    if (type == kOfxParamTypeBoolean)
        return {{2.0, "two"}, {-1.0, "minus one"}, {kIntMax, "the largest int"}};
    std::vector<Candidate> candidates;
    if (param.holdsIntegers()) {
        candidates = {{kIntMin, "the smallest int"},
                      {kIntMax, "the largest int"},
                      {0.0, "zero"},
                      {-1.0, "minus one"}};
    } else {
        // 1e300 is finite as a double but overflows a float, whose largest value is about 3.4e38;
        // 5e-324 becomes zero when narrowed to one.
        candidates = {{kNaN, "not a number"},         {kInfinity, "infinity"},
                      {-kInfinity, "minus infinity"}, {1e300, "beyond a float"},
                      {-1e300, "below a float"},      {5e-324, "the smallest double"}};
    }
    if (p.has(kOfxParamPropMin) && p.has(kOfxParamPropMax)) {
        const auto bound = [&](const char* name) {
            // An int bound is widened before 1 is taken or added, so a minimum of INT_MIN gives
            // -2147483649 instead of overflowing.
            return param.holdsIntegers() ? double(p.getInts(name).front())
                                         : p.getDoubles(name).front();
        };
        // An integer minimum of 0 repeats the -1 from above under a second label.
        candidates.push_back({bound(kOfxParamPropMin) - 1.0, "below its minimum"});
        candidates.push_back({bound(kOfxParamPropMax) + 1.0, "above its maximum"});
    }
    return candidates;
}

}  // namespace

std::vector<HostileSetting> hostileSettings(const host::ParamSet& params)
{
    std::vector<HostileSetting> settings;
    for (const auto& param : params.params()) {
        if (param->dimension() == 0 || param->holdsString()) continue;
        for (const Candidate& candidate : candidatesFor(*param)) {
            settings.push_back(
                {param->name(),
                 std::vector<double>(static_cast<std::size_t>(param->dimension()), candidate.value),
                 param->name() + " " + candidate.label});
        }
    }
    return settings;
}

}  // namespace vekt::testing
