// An effect's tables filled to every capacity of the instance record, which must build; each
// macro adds one entry too many, or names a parameter the table lacks, which must not.
#include "framework/effect_tables.h"

namespace vekt {
namespace {

// Ten entries fill the table, which puts Tenth at index 9, the last slot.
constexpr ParamDefinition kParams[] = {
    doubleParam("First", "First", 0.0, 1.0, 0.0),
    doubleParam("Second", "Second", 0.0, 1.0, 0.0),
    doubleParam("Third", "Third", 0.0, 1.0, 0.0),
    doubleParam("Fourth", "Fourth", 0.0, 1.0, 0.0),
    doubleParam("Fifth", "Fifth", 0.0, 1.0, 0.0),
    doubleParam("Sixth", "Sixth", 0.0, 1.0, 0.0),
    doubleParam("Seventh", "Seventh", 0.0, 1.0, 0.0),
    doubleParam("Eighth", "Eighth", 0.0, 1.0, 0.0),
    doubleParam("Ninth", "Ninth", 0.0, 1.0, 0.0),
    doubleParam("Tenth", "Tenth", 0.0, 1.0, 0.0),
#ifdef ELEVENTH_PARAM
    doubleParam("Eleventh", "Eleventh", 0.0, 1.0, 0.0),
#endif
};

// Three clips fill this table, the two transition sources and the output.
constexpr const char* kClips[] = {
    kOfxImageEffectTransitionSourceFromClipName,
    kOfxImageEffectTransitionSourceToClipName,
    kOfxImageEffectOutputClipName,
#ifdef FOURTH_CLIP
    "Matte",
#endif
};

constexpr const char* kKernels[] = {
    "FirstPass",
    "SecondPass",
#ifdef THIRD_KERNEL
    "ThirdPass",
#endif
};

#ifdef THIRTEENTH_DERIVED_VALUE
constexpr std::size_t kDerivedCount = 13;
#else
// Sizes the array that deriveFromTheTenth returns, so the macro changes the function's type as
// well as a number.
constexpr std::size_t kDerivedCount = 12;
#endif

constexpr std::size_t kTenth = paramIndex(kParams, "Tenth");
// Indices count from zero, so the tenth name must resolve to 9.
static_assert(kTenth == 9);
#ifdef MISSPELT_PARAM_NAME
// Differs from the real name only in the case of its first letter. Being constexpr, the lookup has
// to be settled while compiling.
constexpr std::size_t kMisspelt = paramIndex(kParams, "tenth");
#endif

// Reads the last parameter and writes every derived slot, so both tables are used to their ends.
DerivedValues<kDerivedCount> deriveFromTheTenth(const RenderValues& values)
{
    DerivedValues<kDerivedCount> derived{};
    derived.fill(floatArgument(static_cast<float>(values.params[kTenth].components[0])));
    return derived;
}

}  // namespace

// A const object at namespace scope has internal linkage by default; declaring it extern first
// makes the definition below visible to other translation units.
extern const EffectTables kFullEffect;
const EffectTables kFullEffect{
    .identifier = "com.vekt.tests:FullTables",
    .label = "Full tables",
    .grouping = "Vekt\\Tests",
    .secondContext = kOfxImageEffectContextTransition,
    .hidden = true,
    .clips = kClips,
    .params = kParams,
    .kernelNames = kKernels,
    .deriveArguments = deriveArgumentsWith<deriveFromTheTenth>,
};

}  // namespace vekt
