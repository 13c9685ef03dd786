// The constant tables that make an effect: its descriptor values, clips, parameters, kernels
// and the values it derives for its kernel on the host. The framework does everything else.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "framework/kernel_source.h"
#include "openfx/core.h"
#include "openfx/image_effect.h"
#include "openfx/param.h"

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
    // What hosts show to explain the parameter, and for a double what kind of value it is.
    const char* hint = nullptr;
    const char* doubleType = nullptr;
};

constexpr ParamDefinition withHint(ParamDefinition param, const char* hint)
{
    param.hint = hint;
    return param;
}

// A double measured in degrees.
constexpr ParamDefinition asAngle(ParamDefinition param)
{
    param.doubleType = kOfxParamDoubleTypeAngle;
    return param;
}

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
    return {ParamKind::Rgb,
            scriptName,
            label,
            {},
            {},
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
    return withHint({ParamKind::Transition, kOfxImageEffectTransitionParamName,
                     kOfxImageEffectTransitionParamName},
                    "how far the transition has gone: 0 shows SourceFrom, 1 SourceTo");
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

// A four-byte kernel argument derived on the host, bound as it is.
using DerivedValue = std::uint32_t;

constexpr DerivedValue floatArgument(float value)
{
    return std::bit_cast<DerivedValue>(value);
}

constexpr DerivedValue intArgument(int value)
{
    return std::bit_cast<DerivedValue>(value);
}

// The values an effect derives, bound after the window size in order.
template <std::size_t Count>
using DerivedValues = std::array<DerivedValue, Count>;

// Derived values as the render binds them: as many as the effect derives, up to the capacity.
class DerivedArguments {
public:
    template <std::size_t Count>
    constexpr void assign(const DerivedValues<Count>& values)
    {
        static_assert(Count <= kMaxDerivedArguments,
                      "an effect derives more values than a render can bind");
        for (std::size_t i = 0; i < Count; ++i) values_[i] = values[i];
        count_ = Count;
    }
    std::span<const DerivedValue> values() const { return {values_.data(), count_}; }

private:
    std::array<DerivedValue, kMaxDerivedArguments> values_{};
    std::size_t count_ = 0;
};

// The render's entry to an effect's `derive(values)`, whose result's size fixes at compile
// time how many values it binds.
template <auto derive>
void deriveArgumentsWith(const RenderValues& values, DerivedArguments& derived)
{
    derived.assign(derive(values));
}

// What each of an effect's tables fills: the instance record's slots for it.
enum class TableOf { Clips, Params, Kernels };

constexpr std::size_t capacityOf(TableOf table)
{
    switch (table) {
    case TableOf::Clips:
        return kMaxClips;
    case TableOf::Params:
        return kMaxParams;
    case TableOf::Kernels:
        return kMaxKernels;
    }
    return 0;
}

// A view of one of an effect's constant tables. Only an array that fits the instance record's
// slots converts to it, so that an effect whose table does not fit does not build.
template <typename Item, TableOf table>
class BoundedTable {
public:
    constexpr BoundedTable() = default;

    template <std::size_t Count>
    constexpr BoundedTable(const Item (&items)[Count]) : items_(items)
    {
        static_assert(table != TableOf::Clips || Count <= capacityOf(table),
                      "an effect has more clips than its instance record has slots for");
        static_assert(table != TableOf::Params || Count <= capacityOf(table),
                      "an effect has more parameters than its instance record has slots for");
        static_assert(table != TableOf::Kernels || Count <= capacityOf(table),
                      "an effect has more kernels than its instance record has slots for");
    }

    constexpr std::size_t size() const { return items_.size(); }
    constexpr bool empty() const { return items_.empty(); }
    constexpr const Item& operator[](std::size_t index) const { return items_[index]; }
    constexpr auto begin() const { return items_.begin(); }
    constexpr auto end() const { return items_.end(); }
    constexpr operator std::span<const Item>() const { return items_; }

private:
    std::span<const Item> items_{};
};

using ClipTable = BoundedTable<const char*, TableOf::Clips>;
using ParamTable = BoundedTable<ParamDefinition, TableOf::Params>;
using KernelTable = BoundedTable<const char*, TableOf::Kernels>;

// The position of the parameter `scriptName` in `params`, found when the effect is compiled:
// indices named this way follow the table when it is reordered, and a name the table lacks does
// not build.
template <std::size_t Count>
consteval std::size_t paramIndex(const ParamDefinition (&params)[Count],
                                 std::string_view scriptName)
{
    for (std::size_t i = 0; i < Count; ++i) {
        if (std::string_view(params[i].scriptName) == scriptName) return i;
    }
    throw "the effect has no parameter of this script name";
}

struct EffectInstance;
class RenderPass;

struct EffectTables {
    const char* identifier;
    const char* label;
    const char* grouping;
    const char* secondContext;
    bool hidden;
    ClipTable clips;
    ParamTable params;
    KernelTable kernelNames;
    // Whether a render window smaller than the frame gives the frame's pixels there; not for
    // effects whose output at a pixel depends on the window or on pixels around it.
    bool supportsTiles = true;
    // Reads the output image's pixel aspect ratio once every clip image is fetched.
    bool readsOutputPixelAspect = false;
    // Sets the host-derived arguments that follow the window size, through deriveArgumentsWith;
    // null when there are none.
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
