// The constant tables that make an effect: its descriptor values, clips, parameters, kernels
// and the values it derives for its kernel on the host. The framework does everything else.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "framework/kernel_source.h"
#include "openfx/core.h"
#include "openfx/image_effect.h"

namespace vekt {

inline constexpr std::size_t kMaxClips = 3;
inline constexpr std::size_t kMaxParams = 10;
inline constexpr std::size_t kMaxKernels = 2;
inline constexpr std::size_t kMaxDerivedArguments = 12;

inline constexpr const char* kFilterClips[] = {kOfxImageEffectSimpleSourceClipName,
                                               kOfxImageEffectOutputClipName};
inline constexpr const char* kTransitionClips[] = {kOfxImageEffectTransitionSourceFromClipName,
                                                   kOfxImageEffectTransitionSourceToClipName,
                                                   kOfxImageEffectOutputClipName};
inline constexpr const char* kGeneratorClips[] = {kOfxImageEffectOutputClipName};

enum class ParamKind {
    Double,      // a float argument
    Double2D,    // two floats, x then y
    Rgb,         // a four-float vector padded with 1.0
    Rgba,        // a four-float vector
    Choice,      // an int: the option index
    Boolean,     // an int: 0 or 1
    Transition,  // the transition context's double, defined with its label only
};

struct ParamDefinition {
    ParamKind kind;
    const char* scriptName;
    const char* label;
    std::array<double, 2> min{};
    std::array<double, 2> max{};
    std::array<double, 4> defaults{};
    int intDefault = 0;
    std::span<const char* const> options{};
};

constexpr ParamDefinition doubleParam(const char* scriptName, const char* label, double min,
                                      double max, double defaultValue)
{
    return {ParamKind::Double, scriptName, label, {min}, {max}, {defaultValue}};
}

constexpr ParamDefinition double2DParam(const char* scriptName, const char* label,
                                  std::array<double, 2> min, std::array<double, 2> max,
                                  std::array<double, 2> defaultValue)
{
    return {ParamKind::Double2D, scriptName, label, min, max, {defaultValue[0], defaultValue[1]}};
}

constexpr ParamDefinition rgbParam(const char* scriptName, const char* label,
                             std::array<double, 3> defaultValue)
{
    return {ParamKind::Rgb, scriptName, label, {}, {},
            {defaultValue[0], defaultValue[1], defaultValue[2]}};
}

constexpr ParamDefinition rgbaParam(const char* scriptName, const char* label,
                              std::array<double, 4> defaultValue)
{
    return {ParamKind::Rgba, scriptName, label, {}, {}, defaultValue};
}

constexpr ParamDefinition choiceParam(const char* scriptName, const char* label,
                                std::span<const char* const> options, int defaultIndex)
{
    return {ParamKind::Choice, scriptName, label, {}, {}, {}, defaultIndex, options};
}

constexpr ParamDefinition booleanParam(const char* scriptName, const char* label, bool defaultValue)
{
    return {ParamKind::Boolean, scriptName, label, {}, {}, {}, defaultValue ? 1 : 0};
}

constexpr ParamDefinition transitionParam()
{
    return {ParamKind::Transition, kOfxImageEffectTransitionParamName,
            kOfxImageEffectTransitionParamName};
}

// A parameter's value as read at the render time.
struct ParamValue {
    std::array<double, 4> components{};
    int integer = 0;
};

// What the render has read so far, for effects that derive further kernel arguments.
struct RenderValues {
    int width = 0;
    int height = 0;
    double outputPixelAspect = 0.0;  // read only by effects that ask for it
    std::array<ParamValue, kMaxParams> params{};
};

// Four-byte values bound after the window size, in order.
class DerivedArguments {
public:
    void addFloat(float value) { add(std::bit_cast<std::uint32_t>(value)); }
    void addInt(int value) { add(std::bit_cast<std::uint32_t>(value)); }
    std::span<const std::uint32_t> values() const { return {values_.data(), count_}; }

private:
    void add(std::uint32_t bits)
    {
        if (count_ < values_.size()) values_[count_++] = bits;
    }

    std::array<std::uint32_t, kMaxDerivedArguments> values_{};
    std::size_t count_ = 0;
};

struct EffectInstance;
class RenderPass;

struct EffectTables {
    const char* identifier;
    const char* label;
    const char* grouping;
    const char* secondContext;
    bool hidden;
    std::span<const char* const> clips;
    std::span<const ParamDefinition> params;
    std::span<const char* const> kernelNames;
    // Whether a render window smaller than the frame gives the frame's pixels there; not for
    // effects whose output at a pixel depends on the window or on pixels around it.
    bool supportsTiles = true;
    // Reads the output image's pixel aspect ratio once every clip image is fetched.
    bool readsOutputPixelAspect = false;
    // Appends the host-derived arguments that follow the window size; null when there are none.
    void (*deriveArguments)(const RenderValues&, DerivedArguments&) = nullptr;
    // Makes the pass that replaces the single-kernel binding and enqueue, for effects with
    // passes of their own.
    std::unique_ptr<RenderPass> (*makePass)() = nullptr;
};

// The one effect this library carries, defined in the effect's folder.
extern const EffectTables kEffect;

// The effect's kernel, generated at build time from the OpenCL C file in its folder.
extern const KernelSource kernelSource;

}  // namespace vekt
