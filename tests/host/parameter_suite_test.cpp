// The parameter suite: definitions, values of every kind read through the variadic calls, and
// values that change over time through keyframes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/param.h"
#include "openfx/param.h"
#include "openfx/property.h"

namespace vekt::host {
namespace {

// Gives each test a new host and an empty set of parameters. The tests mostly call the function
// tables a plug-in would fetch, and go to the Param objects directly for what those calls cannot
// carry or show.
class ParameterSuite : public ::testing::Test {
protected:
    // Defines a parameter and looks it up again by name, so both calls are checked each time. It
    // uses EXPECT because ASSERT returns without a value and cannot stand in a function that
    // returns a handle. The property set is dropped; a test that needs it calls paramDefine or
    // paramGetPropertySet itself.
    OfxParamHandle define(const char* type, const char* name)
    {
        OfxPropertySetHandle properties = nullptr;
        EXPECT_EQ(params_.paramDefine(handleOf(set_), type, name, &properties), kOfxStatOK);
        OfxParamHandle param = nullptr;
        EXPECT_EQ(params_.paramGetHandle(handleOf(set_), name, &param, nullptr), kOfxStatOK);
        return param;
    }

    // Must stay ahead of the two suites, which are fetched from it while the members are
    // initialised.
    Host host_{{.openCLDevice = false}};
    const OfxParameterSuiteV1& params_ =
        *static_cast<const OfxParameterSuiteV1*>(host_.fetchSuite(kOfxParameterSuite, 1));
    const OfxPropertySuiteV1& props_ =
        *static_cast<const OfxPropertySuiteV1*>(host_.fetchSuite(kOfxPropertySuite, 1));
    ParamSet set_;
};

TEST_F(ParameterSuite, ReadsEachKindThroughItsOwnArguments)
{
    const OfxParamHandle angle = define(kOfxParamTypeDouble, "Angle");
    const OfxParamHandle centre = define(kOfxParamTypeDouble2D, "Center");
    const OfxParamHandle tint = define(kOfxParamTypeRGB, "Tint");
    const OfxParamHandle colour = define(kOfxParamTypeRGBA, "Colour");
    const OfxParamHandle type = define(kOfxParamTypeChoice, "Type");
    const OfxParamHandle flag = define(kOfxParamTypeBoolean, "Flag");
    const OfxParamHandle count = define(kOfxParamTypeInteger, "Count");

    // Variadic arguments are not converted to what the callee expects: a double kind needs 12.5 or
    // 12.0, never 12, and a choice, boolean or integer needs an int. The pointers passed for
    // reading must match in the same way.
    EXPECT_EQ(params_.paramSetValue(angle, 12.5), kOfxStatOK);
    EXPECT_EQ(params_.paramSetValue(centre, 0.25, 0.75), kOfxStatOK);
    EXPECT_EQ(params_.paramSetValue(tint, 0.1, 0.2, 0.3), kOfxStatOK);
    EXPECT_EQ(params_.paramSetValue(colour, 0.1, 0.2, 0.3, 0.4), kOfxStatOK);
    EXPECT_EQ(params_.paramSetValue(type, 5), kOfxStatOK);
    EXPECT_EQ(params_.paramSetValue(flag, 1), kOfxStatOK);
    EXPECT_EQ(params_.paramSetValue(count, -4), kOfxStatOK);

    double a = 0, x = 0, y = 0, r = 0, g = 0, b = 0, cr = 0, cg = 0, cb = 0, ca = 0;
    int t = 0, f = 0, n = 0;
    // No keyframes are set, so reading at 3.0 gives the constant value.
    EXPECT_EQ(params_.paramGetValueAtTime(angle, 3.0, &a), kOfxStatOK);
    EXPECT_EQ(params_.paramGetValueAtTime(centre, 3.0, &x, &y), kOfxStatOK);
    EXPECT_EQ(params_.paramGetValueAtTime(tint, 3.0, &r, &g, &b), kOfxStatOK);
    EXPECT_EQ(params_.paramGetValueAtTime(colour, 3.0, &cr, &cg, &cb, &ca), kOfxStatOK);
    EXPECT_EQ(params_.paramGetValueAtTime(type, 3.0, &t), kOfxStatOK);
    EXPECT_EQ(params_.paramGetValueAtTime(flag, 3.0, &f), kOfxStatOK);
    EXPECT_EQ(params_.paramGetValueAtTime(count, 3.0, &n), kOfxStatOK);
    EXPECT_EQ(a, 12.5);
    EXPECT_EQ(x, 0.25);
    EXPECT_EQ(y, 0.75);
    // The last component stands for its colour, as it comes out right only when the arguments
    // before it were counted correctly.
    EXPECT_EQ(b, 0.3);
    EXPECT_EQ(ca, 0.4);
    EXPECT_EQ(t, 5);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(n, -4);
}

TEST_F(ParameterSuite, KeyframesInterpolateLinearlyAndHoldOutside)
{
    const OfxParamHandle angle = define(kOfxParamTypeDouble, "Angle");
    EXPECT_EQ(params_.paramSetValueAtTime(angle, 10.0, 0.0), kOfxStatOK);
    EXPECT_EQ(params_.paramSetValueAtTime(angle, 20.0, 100.0), kOfxStatOK);
    // Between the keys at 10 and 20 the value rises by 10 a unit, so 12.5 gives 25. The times 0
    // and 99 lie outside and take the value of the nearest key.
    const struct {
        double time;
        double value;
    } samples[] = {{0.0, 0.0}, {10.0, 0.0}, {12.5, 25.0}, {15.0, 50.0}, {20.0, 100.0}, {99.0, 100.0}};
    for (const auto& sample : samples) {
        // Starts at a value no sample expects, so an output left unwritten shows.
        double value = -1.0;
        EXPECT_EQ(params_.paramGetValueAtTime(angle, sample.time, &value), kOfxStatOK);
        EXPECT_DOUBLE_EQ(value, sample.value) << "at " << sample.time;
    }
    // The slope is 100 over 10 units, and the integral is the triangle under it, 10 times 100
    // halved, or 500.
    double slope = 0.0;
    EXPECT_EQ(params_.paramGetDerivative(angle, 15.0, &slope), kOfxStatOK);
    EXPECT_DOUBLE_EQ(slope, 10.0);
    double area = 0.0;
    EXPECT_EQ(params_.paramGetIntegral(angle, 10.0, 20.0, &area), kOfxStatOK);
    EXPECT_DOUBLE_EQ(area, 500.0);

    unsigned int keys = 0;
    EXPECT_EQ(params_.paramGetNumKeys(angle, &keys), kOfxStatOK);
    EXPECT_EQ(keys, 2u);
    OfxTime second = 0.0;
    EXPECT_EQ(params_.paramGetKeyTime(angle, 1, &second), kOfxStatOK);
    EXPECT_EQ(second, 20.0);
    // Keys are counted from 0, so with two of them index 2 is already past the end.
    EXPECT_EQ(params_.paramGetKeyTime(angle, 2, &second), kOfxStatErrBadIndex);
    int index = -1;
    // The direction -1 asks for the last key before the time, 1 for the first after it and 0 for
    // one exactly there. At 15 these are key 0, key 1 and none.
    EXPECT_EQ(params_.paramGetKeyIndex(angle, 15.0, -1, &index), kOfxStatOK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(params_.paramGetKeyIndex(angle, 15.0, 1, &index), kOfxStatOK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(params_.paramGetKeyIndex(angle, 15.0, 0, &index), kOfxStatFailed);
    // Leaves only the key at 10, whose value 0 now holds at 30 as well, where 100 held before.
    EXPECT_EQ(params_.paramDeleteKey(angle, 20.0), kOfxStatOK);
    double held = 0.0;
    params_.paramGetValueAtTime(angle, 30.0, &held);
    EXPECT_EQ(held, 0.0);
}

TEST_F(ParameterSuite, IntegersRoundBetweenKeysAndChoicesHold)
{
    const OfxParamHandle count = define(kOfxParamTypeInteger, "Count");
    const OfxParamHandle type = define(kOfxParamTypeChoice, "Type");
    params_.paramSetValueAtTime(count, 0.0, 0);
    params_.paramSetValueAtTime(count, 4.0, 10);
    params_.paramSetValueAtTime(type, 0.0, 1);
    params_.paramSetValueAtTime(type, 4.0, 3);
    int n = 0;
    int t = 0;
    // A quarter of the way from 0 to 10 is 2.5. The choice is not blended: at 3.9 it still has the
    // 1 of its first key, where a blend would give 2.95, and it changes only at 4.0.
    params_.paramGetValueAtTime(count, 1.0, &n);
    params_.paramGetValueAtTime(type, 3.9, &t);
    EXPECT_EQ(n, 3);  // 2.5 rounds away from zero
    EXPECT_EQ(t, 1);
    params_.paramGetValueAtTime(type, 4.0, &t);
    EXPECT_EQ(t, 3);
    double slope = 0.0;
    // A slope is refused for an integer parameter even though its values are interpolated.
    EXPECT_EQ(params_.paramGetDerivative(count, 1.0, &slope), kOfxStatErrUnsupported);
}

// The host's own settings can hold any double for an integer parameter; a plug-in must still
// read an int.
TEST_F(ParameterSuite, IntegersBeyondAnIntReadAsTheNearestInt)
{
    const OfxParamHandle type = define(kOfxParamTypeChoice, "Type");
    // Converting a double outside the range of int is undefined in C++, so the value has to be
    // limited first. 2147483648 is just one more than INT_MAX. NaN compares false with both limits
    // and needs an answer of its own, 0.
    const struct {
        double stored;
        int read;
    } cases[] = {{1e20, INT_MAX}, {-1e20, INT_MIN}, {2147483648.0, INT_MAX}, {INFINITY, INT_MAX},
                 {-INFINITY, INT_MIN}, {NAN, 0}, {-7.0, -7}};
    for (const auto& c : cases) {
        // Goes past the suite, whose paramSetValue takes an int for a choice and could not carry
        // these values.
        paramOf(type)->setValue({c.stored}, 0.0);
        int read = 12345;
        EXPECT_EQ(params_.paramGetValueAtTime(type, 0.0, &read), kOfxStatOK);
        EXPECT_EQ(read, c.read) << "stored " << c.stored;
    }
}

TEST_F(ParameterSuite, DefaultsComeFromTheDefinition)
{
    OfxPropertySetHandle properties = nullptr;
    ASSERT_EQ(params_.paramDefine(handleOf(set_), kOfxParamTypeDouble2D, "Center", &properties), kOfxStatOK);
    const double centre[] = {0.5, 0.25};
    props_.propSetDoubleN(properties, kOfxParamPropDefault, 2, centre);
    // Made from the definition after its default was written, as an instance is made from a
    // description. The reset then puts that default in place as the value.
    ParamSet instance(set_);
    instance.find("Center")->resetToDefault();
    EXPECT_EQ(instance.find("Center")->valueAt(0.0), (std::vector<double>{0.5, 0.25}));
}

TEST_F(ParameterSuite, RefusesWhatItCannotDo)
{
    OfxPropertySetHandle properties = nullptr;
    define(kOfxParamTypeDouble, "Angle");
    // The name alone decides: a second definition is refused even with the same type.
    EXPECT_EQ(params_.paramDefine(handleOf(set_), kOfxParamTypeDouble, "Angle", &properties), kOfxStatErrExists);
    // The name is a new one, so only the type can be the reason for the refusal.
    EXPECT_EQ(params_.paramDefine(handleOf(set_), "OfxParamTypeNoSuchType", "X", &properties), kOfxStatErrUnsupported);
    OfxParamHandle param = nullptr;
    // Names are matched with regard to case, so "angle" does not find "Angle".
    EXPECT_EQ(params_.paramGetHandle(handleOf(set_), "angle", &param, nullptr), kOfxStatErrUnknown);
    EXPECT_EQ(params_.paramGetHandle(nullptr, "Angle", &param, nullptr), kOfxStatErrBadHandle);
    double value = 0.0;
    EXPECT_EQ(params_.paramGetValueAtTime(nullptr, 0.0, &value), kOfxStatErrBadHandle);
}

// Kinds the host has no support for are refused as unsupported, whatever the name; a string
// choice and a custom parameter hold a text, the string choice one of its enumeration values.
TEST_F(ParameterSuite, HoldsTextsForStringChoicesAndCustomKindsAndRefusesOthersAsUnsupported)
{
    OfxPropertySetHandle properties = nullptr;
    for (const char* type : {kOfxParamTypeBytes, kOfxParamTypeParametric, "OfxParamTypeNoSuchType", ""}) {
        EXPECT_EQ(params_.paramDefine(handleOf(set_), type, type, &properties), kOfxStatErrUnsupported) << type;
    }

    const OfxParamHandle choice = define(kOfxParamTypeStrChoice, "Space");
    // define() does not hand out the property set, so it is asked for again through the parameter.
    ASSERT_EQ(params_.paramGetPropertySet(choice, &properties), kOfxStatOK);
    const char* const values[] = {"srgb", "acescg"};
    // The enumeration has to be there before a value is set, because setting checks the text
    // against it.
    ASSERT_EQ(props_.propSetStringN(properties, kOfxParamPropChoiceEnum, 2, values), kOfxStatOK);
    EXPECT_EQ(params_.paramSetValue(choice, "acescg"), kOfxStatOK);
    EXPECT_EQ(params_.paramSetValue(choice, "rec709"), kOfxStatErrValue);
    // The cast passes a char pointer, the type read from the variadic arguments. A null text is
    // refused like an unlisted one, and neither refusal disturbs the "acescg" set before.
    EXPECT_EQ(params_.paramSetValue(choice, static_cast<const char*>(nullptr)), kOfxStatErrValue);
    // Receives a pointer to text the host keeps, so nothing is freed here.
    char* text = nullptr;
    ASSERT_EQ(params_.paramGetValue(choice, &text), kOfxStatOK);
    EXPECT_STREQ(text, "acescg");

    const OfxParamHandle custom = define(kOfxParamTypeCustom, "Curve");
    EXPECT_EQ(params_.paramSetValue(custom, "0 0 1 1"), kOfxStatOK);
    ASSERT_EQ(params_.paramGetValueAtTime(custom, 4.0, &text), kOfxStatOK);
    EXPECT_STREQ(text, "0 0 1 1");
}

// A default given in normalised coordinates is a fraction of the project: positions from its
// origin, sizes of its extent. A value set since, by the plug-in or the user, stays as set.
TEST_F(ParameterSuite, PlacesNormalisedDefaultsInTheProject)
{
    struct Case {
        const char* type;
        const char* doubleType;
        std::vector<double> normalised;
        std::vector<double> canonical;  // in the project from (10, 20) to (110, 70)
    };
    // The project is 100 wide and 50 high. The absolute position is 10 + 0.4 * 100 = 50 and 20 +
    // 0.6 * 50 = 50; the size leaves the origin out and gives 40 and 30. In the same way 0.5
    // becomes 60 as an absolute x and 25 as a height, while a plain number stays 0.5.
    const std::vector<Case> cases = {
        {kOfxParamTypeDouble2D, kOfxParamDoubleTypeXYAbsolute, {0.4, 0.6}, {50.0, 50.0}},
        {kOfxParamTypeDouble2D, kOfxParamDoubleTypeXY, {0.4, 0.6}, {40.0, 30.0}},
        {kOfxParamTypeDouble, kOfxParamDoubleTypeXAbsolute, {0.5}, {60.0}},
        {kOfxParamTypeDouble, kOfxParamDoubleTypeY, {0.5}, {25.0}},
        {kOfxParamTypeDouble, kOfxParamDoubleTypePlain, {0.5}, {0.5}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.doubleType);
        // The cases share one set, which refuses a name defined twice.
        const std::string name = "P" + std::to_string(n++);
        OfxPropertySetHandle properties = nullptr;
        ASSERT_EQ(params_.paramDefine(handleOf(set_), c.type, name.c_str(), &properties), kOfxStatOK);
        props_.propSetString(properties, kOfxParamPropDoubleType, 0, c.doubleType);
        props_.propSetString(properties, kOfxParamPropDefaultCoordinateSystem, 0, kOfxParamCoordinatesNormalised);
        props_.propSetDoubleN(properties, kOfxParamPropDefault, static_cast<int>(c.normalised.size()), c.normalised.data());
        Param& param = *set_.find(name);
        // The reset comes first, so that the parameter holds its normalised default when
        // placeDefault converts it.
        param.resetToDefault();
        param.placeDefault({10.0, 20.0, 110.0, 70.0});
        EXPECT_EQ(param.valueAt(0.0), c.canonical);
    }
    // This is the absolute position of the first case. Placing its default again in the larger
    // project would give 400 and 600, but the value set by hand has to stay.
    Param& set = *set_.find("P0");
    set.setValue({1.0, 2.0}, 0.0);
    set.placeDefault({0.0, 0.0, 1000.0, 1000.0});
    EXPECT_EQ(set.valueAt(0.0), (std::vector<double>{1.0, 2.0}));
}

}  // namespace
}  // namespace vekt::host
