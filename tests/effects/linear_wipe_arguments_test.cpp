// The edge geometry Linear Wipe binds, read back from its kernel and checked against the values
// worked out by hand for a few windows and settings.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/images.h"
#include "tests/support/plugins.h"
#include "tests/support/rendering.h"

namespace vekt::testing {
namespace {

// Renders "vekt.LinearWipe" while its OpenCL calls are recorded, then checks the values bound as
// kernel arguments rather than the pixels. The fixture's render sets the parameters, runs one
// render and returns the plug-in's SetKernelArg calls keyed by argument index. One test walks a
// table of worked cases; the other looks at the normal's y component where the sine is at or near
// zero. The enumerators count up from 8 to 17 and have to follow the order of the kernel's
// arguments, since the lookups go by these numbers.
enum Argument : unsigned {
    kPixelAspect = 8,
    kMinFeather,
    kFeather,
    kLeadingTravel,
    kStartX,
    kStartY,
    kNormalX,
    kNormalY,
    kTrailingOffset,
    kLeadingOffset,
};

// The two maps name just the arguments a case is about; those left out go unchecked, as with the
// floats of "Angle90".
struct WorkedCase {
    std::string name;
    Bounds window;
    double pixelAspect;
    double transition;
    double angle;
    double feather;
    std::map<unsigned, double> floats;  // each within a few units in the last place
    std::map<unsigned, int> ints;
};

class LinearWipeArguments : public ::testing::Test {
protected:
    // The geometry depends on the window alone, so a blank pixel serves as both sources.
    void SetUp() override
    {
        const auto blank = std::make_shared<host::StillSource>(Image(PixelDepth::Float, {0, 0, 1, 1}));
        effect.instance->connect(kOfxImageEffectTransitionSourceFromClipName, blank);
        effect.instance->connect(kOfxImageEffectTransitionSourceToClipName, blank);
    }

    // The arguments of one render, by index.
    std::map<unsigned, SetKernelArgArgs> render(const WorkedCase& worked)
    {
        setParam(effect, "Transition", {worked.transition});
        setParam(effect, "Angle", {worked.angle});
        setParam(effect, "Feather", {worked.feather});
        effect.instance->setOutputPixelAspectRatio(worked.pixelAspect);
        const Recording recording;
        host::RenderRequest request;
        request.window = worked.window;
        // EXPECT, since ASSERT can't be used in a function that returns a value. After a failed
        // render the map may lack entries, and at() in the tests then throws.
        EXPECT_EQ(effect.instance->render(request).status, kOfxStatOK);
        std::map<unsigned, SetKernelArgArgs> bound;
        for (const Call& call : callsOf(ClFunction::SetKernelArg, Caller::Plugin)) {
            const auto argument = call.argsAs<SetKernelArgArgs>();
            // A repeated index overwrites the earlier entry, so the value bound last is the one
            // tested.
            bound[argument.index] = argument;
        }
        return bound;
    }

    EffectUnderTest effect = createEffect("vekt.LinearWipe", kOfxImageEffectContextTransition);
};

TEST_F(LinearWipeArguments, MatchTheValuesWorkedOutByHand)
{
    const Bounds hd{0, 0, 1920, 1080};
    const Bounds small{0, 0, 192, 108};
    const double twoPixels = 2.0 / 1080.0;
    // At angle 0 the 1920 columns span 1919 steps. "Halfway" has a leading travel of 0.5 * (1 +
    // 0.05) = 0.525, so its offsets are -0.525 * 1919 = -1007.475 and -(0.525 - 0.05) * 1919 =
    // -911.525. The portrait case compares 480 * 0.9 = 432 with 720 and so expects 2 / 432.
    const std::vector<WorkedCase> cases = {
        {"Halfway", hd, 1.0, 0.5, 0.0, 0.05,
         {{kPixelAspect, 1.0}, {kMinFeather, twoPixels}, {kFeather, 0.05}, {kLeadingTravel, 0.525},
          {kNormalX, 1.0}, {kTrailingOffset, -911.525}, {kLeadingOffset, -1007.475}},
         {{kStartX, 0}, {kStartY, 1}}},
        {"Start", hd, 1.0, 0.0, 0.0, 0.05,
         {{kLeadingTravel, 0.0}, {kTrailingOffset, 95.95}, {kLeadingOffset, 0.0}}, {}},
        {"End", hd, 1.0, 1.0, 0.0, 0.05, {{kTrailingOffset, -1919.0}, {kLeadingOffset, -2014.95}}, {}},
        {"FeatherZeroIsTwoPixels", hd, 1.0, 0.5, 0.0, 0.0, {{kMinFeather, twoPixels}, {kFeather, twoPixels}}, {}},
        {"Angle90", small, 1.0, 0.5, 90.0, 0.05, {}, {{kStartX, 0}, {kStartY, 1}}},
        {"Angle180", small, 1.0, 0.5, 180.0, 0.05, {{kNormalX, -1.0}}, {{kStartX, 1}, {kStartY, 1}}},
        {"Angle270", small, 1.0, 0.5, 270.0, 0.05, {}, {{kStartX, 1}, {kStartY, 0}}},
        {"Angle360", small, 1.0, 0.5, 360.0, 0.05, {{kNormalX, 1.0}}, {{kStartX, 0}, {kStartY, 0}}},
        {"AspectLandscapeTakesTheHeight", {0, 0, 720, 480}, 0.9, 0.5, 0.0, 0.0,
         {{kPixelAspect, 0.9}, {kMinFeather, 2.0 / 480.0}}, {}},
        {"AspectPortraitTakesTheSquaredWidth", {0, 0, 480, 720}, 0.9, 0.5, 0.0, 0.0,
         {{kPixelAspect, 0.9}, {kMinFeather, 2.0 / 432.0}}, {}},
    };
    for (const WorkedCase& worked : cases) {
        SCOPED_TRACE(worked.name);
        const auto bound = render(worked);
        for (const auto& [index, value] : worked.floats) {
            const std::optional<float> actual = bound.at(index).valueAs<float>();
            ASSERT_TRUE(actual.has_value()) << "argument " << index << " is no float";
            // The allowance grows with the value: about 2e-4 at -1007.475, where neighbouring
            // floats lie about 6e-5 apart.
            EXPECT_NEAR(*actual, value, 1e-7 + 2e-7 * std::fabs(value)) << "argument " << index;
        }
        for (const auto& [index, value] : worked.ints) {
            // An empty optional never equals an int, so a missing value fails here without a
            // dereference.
            EXPECT_EQ(bound.at(index).valueAs<int>(), value) << "argument " << index;
        }
    }
}

TEST_F(LinearWipeArguments, TheNormalsSineKeepsItsSignAtZeroAndHalfATurn)
{
    const float atZero = *render({"Angle0", {0, 0, 64, 32}, 1.0, 0.5, 0.0, 0.05, {}, {}})
                              .at(kNormalY)
                              .valueAs<float>();
    // -0 compares equal to 0, so this line can't tell them apart; the sign bit check that follows
    // does.
    EXPECT_EQ(atZero, 0.0f);
    EXPECT_TRUE(std::signbit(atZero)) << "the sine of 0, negated, is -0";

    const float atHalfTurn = *render({"Angle180", {0, 0, 64, 32}, 1.0, 0.5, 180.0, 0.05, {}, {}})
                                  .at(kNormalY)
                                  .valueAs<float>();
    EXPECT_GT(atHalfTurn, 0.0f) << "pi in float is a little short of pi, so -sin is just above 0";
    EXPECT_LT(atHalfTurn, 1e-6f);
}

}  // namespace
}  // namespace vekt::testing
