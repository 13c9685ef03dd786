/*
 * Spells out the trace lines expected from a plug-in's suite calls and filters the property writes
 * out of a real trace, so that tests can compare the two as lists of strings.
 */
#include "tests/support/trace_expectations.h"

#include <variant>

namespace vekt::testing {

namespace {

// Relies on the order of alternatives in PropertyValue: reordering that variant would silently
// change the setter names.
std::string setterOf(const host::PropertyValue& value)
{
    switch (value.index()) {
    case 0: return "propSetPointer";
    case 1: return "propSetString";
    case 2: return "propSetDouble";
    default: return "propSetInt";
    }
}

}  // namespace

// The first value picks the setter for all of them, so the values must share a type. Two doubles
// at once give "propSetDoubleN name 2"; one by one they give "propSetDouble name 0" and
// "propSetDouble name 1". No values means no lines.
std::vector<std::string> propertyWrites(const PropertyExpectation& property)
{
    if (property.values.empty()) return {};
    const std::string setter = setterOf(property.values.front());
    if (property.form == SetForm::AllAtOnce) {
        return {setter + "N " + property.name + " " + std::to_string(property.values.size())};
    }
    std::vector<std::string> writes;
    for (std::size_t i = 0; i < property.values.size(); ++i) {
        writes.push_back(setter + " " + property.name + " " + std::to_string(i));
    }
    return writes;
}

std::vector<std::string> renderPrologue()
{
    return {
        "propGetDouble OfxPropTime 0",
        "propGetIntN OfxImageEffectPropRenderWindow 4",
        "propGetInt OfxImageEffectPropOpenCLEnabled 0",
        "propGetPointer OfxImageEffectPropOpenCLContext 0",
        "propGetPointer OfxImageEffectPropOpenCLCommandQueue 0",
        "getPropertySet",
        "propGetPointer OfxPropInstanceData 0",
    };
}

// Kernel lines follow the order given and must match the text describeCall produces for a
// successful clCreateKernel.
std::vector<std::string> firstBuild(const std::vector<std::string>& kernels)
{
    std::vector<std::string> calls = {"fetchSuite OfxOpenCLProgramSuite 1", "compileProgram"};
    for (const std::string& kernel : kernels) calls.push_back("clCreateKernel " + kernel);
    return calls;
}

std::vector<std::string> writesIn(const std::vector<std::string>& trace)
{
    std::vector<std::string> writes;
    for (const std::string& line : trace) {
        // The prefix also catches the N forms, and the trace's order is kept.
        if (line.starts_with("propSet")) writes.push_back(line);
    }
    return writes;
}

}  // namespace vekt::testing
