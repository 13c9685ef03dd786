// What each GPU effect must tell a host and hand its kernel, written out independently of the
// plug-ins, so that one set of table-driven tests checks every effect against its description.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/image.h"
#include "host/property_set.h"

namespace vekt::testing {

using Values = std::vector<host::PropertyValue>;

// How a plug-in writes a property: one call per index, or one call for all the values.
enum class SetForm { EachIndex, AllAtOnce };

struct PropertyExpectation {
    std::string name;
    Values values;
    SetForm form = SetForm::EachIndex;
};

struct ParamExpectation {
    std::string scriptName;
    std::string type;
    // Every property the plug-in sets on the parameter, in the order it sets them.
    std::vector<PropertyExpectation> properties;
};

// A kernel argument that is not a clip image: its index, the bytes bound there and the OpenCL C
// type they stand for ("float", "float2", "float4", "int").
struct ArgumentExpectation {
    unsigned index;
    std::vector<std::byte> bytes;
    std::string type;
};

ArgumentExpectation floatArgument(unsigned index, float value);
ArgumentExpectation intArgument(unsigned index, int value);
ArgumentExpectation floatsArgument(unsigned index, std::vector<float> values);

// A keyframe set before a render: the parameter's value at one time.
struct KeySetting {
    std::string param;
    double time;
    std::vector<double> value;
};

// One render and the arguments it must bind: the clip images first, in clip order, then these.
struct ArgumentCase {
    std::string name;
    host::Bounds window{0, 0, 1920, 1080};
    double pixelAspectRatio = 1.0;
    // Parameter values to set before the render, by script name (doubles; ints as whole numbers).
    std::vector<std::pair<std::string, std::vector<double>>> settings;
    std::vector<ArgumentExpectation> arguments;
    // The global work size of the enqueue.
    std::vector<std::size_t> globalSize;
    // Keyframes set after the settings, and the time of the render.
    std::vector<KeySetting> keys = {};
    double time = 0.0;
};

struct EffectDescription {
    std::string deliverable;  // the bundle's name, "vekt.Invert"
    std::string identifier;
    // The descriptor properties, in the order the describe action sets them.
    std::vector<PropertyExpectation> descriptor;
    std::string secondContext;
    std::vector<std::string> clips;
    std::vector<ParamExpectation> params;
    std::vector<std::string> kernels;
    // Whether the render reads the output's pixel aspect ratio right after binding the output.
    bool readsOutputPixelAspect = false;
    // Whether the render has passes of its own instead of one kernel over the window.
    bool ownRender = false;
    std::vector<ArgumentCase> argumentCases;
};

// The descriptor every GPU effect sets, with its own label, grouping and second context; effects
// whose pixels depend on the window or on their neighbours say they do not support tiles.
std::vector<PropertyExpectation> gpuDescriptor(const std::string& label, const std::string& grouping,
                                               const std::string& secondContext, bool hidden = false,
                                               bool supportsTiles = true);

ParamExpectation doubleParam(const std::string& scriptName, const std::string& label, double min,
                             double max, double defaultValue);
ParamExpectation double2DParam(const std::string& scriptName, const std::string& label,
                               std::pair<double, double> min, std::pair<double, double> max,
                               std::pair<double, double> defaultValue);
ParamExpectation rgbParam(const std::string& scriptName, const std::string& label,
                          std::vector<double> defaultValue);
ParamExpectation rgbaParam(const std::string& scriptName, const std::string& label,
                           std::vector<double> defaultValue);
ParamExpectation choiceParam(const std::string& scriptName, const std::string& label,
                             std::vector<std::string> options, int defaultIndex);
ParamExpectation booleanParam(const std::string& scriptName, const std::string& label,
                              bool defaultValue);
// The parameter with the hint a host shows for it, set after its other properties.
ParamExpectation withHint(ParamExpectation param, const std::string& hint);
// The parameter marked as an angle in degrees, before its hint.
ParamExpectation asAngle(ParamExpectation param);
ParamExpectation transitionParam();

// Every registered description, in registration order.
const std::vector<EffectDescription>& effectDescriptions();
const EffectDescription& effectDescription(const std::string& deliverable);

// A test name for a deliverable: without "vekt." and with '_' for other signs.
std::string testNameOf(const std::string& deliverable);
std::string nameOfEffect(const ::testing::TestParamInfo<EffectDescription>& info);

// Registers a description when its translation unit is loaded.
struct RegisterEffect {
    explicit RegisterEffect(EffectDescription (*describe)());
};

}  // namespace vekt::testing
