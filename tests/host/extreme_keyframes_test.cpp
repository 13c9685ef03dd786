// Keyframes at the ends of the doubles: between -1e308 and 1e308 a curve passes through every
// value on the way, its slope and area stay finite, and nothing collapses to inf, NaN or 0.
#include <gtest/gtest.h>

#include <cmath>

#include "host/host.h"
#include "host/param.h"
#include "openfx/param.h"

namespace vekt::host {
namespace {

// Defines one double parameter through the parameter suite, as a plug-in does. Each test gets a
// fresh fixture, so no keys carry over, and curves need no OpenCL device.
class ExtremeKeyframes : public ::testing::Test {
protected:
    void SetUp() override
    {
        OfxPropertySetHandle properties = nullptr;
        ASSERT_EQ(params_.paramDefine(handleOf(set_), kOfxParamTypeDouble, "Gain", &properties), kOfxStatOK);
        ASSERT_EQ(params_.paramGetHandle(handleOf(set_), "Gain", &gain_, nullptr), kOfxStatOK);
    }

    // Uses EXPECT because ASSERT cannot return from a function with a result; a failed read
    // therefore yields 0.
    double valueAt(double time) const
    {
        double value = 0;
        EXPECT_EQ(params_.paramGetValueAtTime(gain_, time, &value), kOfxStatOK);
        return value;
    }

    // host_ must come before params_, whose initialiser fetches the suite from it.
    Host host_{{.openCLDevice = false}};
    const OfxParameterSuiteV1& params_ =
        *static_cast<const OfxParameterSuiteV1*>(host_.fetchSuite(kOfxParameterSuite, 1));
    ParamSet set_;
    OfxParamHandle gain_ = nullptr;
};

TEST_F(ExtremeKeyframes, InterpolateThroughEveryValueBetweenOppositeEnds)
{
    // The keys lie 2e308 apart, more than the largest double of about 1.8e308, so interpolating by
    // their plain difference would give infinity.
    ASSERT_EQ(params_.paramSetValueAtTime(gain_, 0.0, -1e308), kOfxStatOK);
    ASSERT_EQ(params_.paramSetValueAtTime(gain_, 4.0, 1e308), kOfxStatOK);
    EXPECT_EQ(valueAt(0.0), -1e308);
    EXPECT_EQ(valueAt(4.0), 1e308);
    EXPECT_EQ(valueAt(2.0), 0.0);
    // A quarter of the way: 0.75 * -1e308 + 0.25 * 1e308 = -5e307.
    EXPECT_DOUBLE_EQ(valueAt(1.0), -5e307);
    EXPECT_DOUBLE_EQ(valueAt(3.0), 5e307);
    // Monotonic all the way across.
    double previous = -INFINITY;
    // 0.125 is exact in binary, so the 33 samples include both keys.
    for (double time = 0.0; time <= 4.0; time += 0.125) {
        const double value = valueAt(time);
        ASSERT_TRUE(std::isfinite(value)) << "at " << time;
        EXPECT_GT(value, previous) << "at " << time;
        previous = value;
    }
}

TEST_F(ExtremeKeyframes, SlopeAndAreaStayFinite)
{
    ASSERT_EQ(params_.paramSetValueAtTime(gain_, 0.0, 1e308), kOfxStatOK);
    ASSERT_EQ(params_.paramSetValueAtTime(gain_, 4.0, -1e308), kOfxStatOK);
    double slope = 0;
    ASSERT_EQ(params_.paramGetDerivative(gain_, 2.0, &slope), kOfxStatOK);
    // (-1e308 - 1e308) / 4 fits a double although the difference alone does not.
    EXPECT_DOUBLE_EQ(slope, -5e307);
    // Starts at 1 so that the expected 0 has to be written by the call.
    double area = 1;
    ASSERT_EQ(params_.paramGetIntegral(gain_, 0.0, 4.0, &area), kOfxStatOK);
    EXPECT_EQ(area, 0.0);
    ASSERT_EQ(params_.paramGetIntegral(gain_, 0.0, 2.0, &area), kOfxStatOK);
    // The curve falls from 1e308 to 0 here: a mean of 5e307 over 2 time units.
    EXPECT_DOUBLE_EQ(area, 1e308);
}

TEST_F(ExtremeKeyframes, KeysOfOneSignAtTheEndHoldTheirValue)
{
    // The sum of the two keys overflows, so adding them before halving would give infinity.
    ASSERT_EQ(params_.paramSetValueAtTime(gain_, 0.0, 1.7e308), kOfxStatOK);
    ASSERT_EQ(params_.paramSetValueAtTime(gain_, 2.0, 1.7e308), kOfxStatOK);
    EXPECT_EQ(valueAt(1.0), 1.7e308);
    EXPECT_EQ(valueAt(0.5), 1.7e308);
}

}  // namespace
}  // namespace vekt::host
