// The property suite over host property sets: typed, multi-dimensional values and the OpenFX
// error codes for unknown properties, bad indices, wrong types and read-only properties.
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "host/property_set.h"
#include "openfx/property.h"

namespace vekt::host {
namespace {

// Declares a property of each type, one of variable length and one read-only, in a fresh set for
// each test. handle_ is made from set_ and suite_ from host_, so each has to be declared after the
// member it uses.
class PropertySuite : public ::testing::Test {
protected:
    PropertySuite()
    {
        // The third argument is the dimension, where 0 means that the length may vary; Names
        // therefore starts empty. The values after it are the defaults, and the final true on
        // Fixed makes it read-only through the suite.
        set_.declare("Size", PropertyType::Double, 2, {1.0, 2.0});
        set_.declare("Count", PropertyType::Int, 1, {7});
        set_.declare("Names", PropertyType::String, 0, {});
        set_.declare("Data", PropertyType::Pointer, 1, {});
        set_.declare("Fixed", PropertyType::Int, 1, {3}, true);
    }

    Host host_{{.openCLDevice = false}};
    const OfxPropertySuiteV1& suite_ =
        *static_cast<const OfxPropertySuiteV1*>(host_.fetchSuite(kOfxPropertySuite, 1));
    PropertySet set_;
    OfxPropertySetHandle handle_ = handleOf(set_);
};

TEST_F(PropertySuite, ReadsAndWritesEveryType)
{
    int marker = 0;
    // Writes index 1 alone, so the two-value read below also shows that index 0 kept its default
    // of 1.0.
    EXPECT_EQ(suite_.propSetDouble(handle_, "Size", 1, 4.5), kOfxStatOK);
    EXPECT_EQ(suite_.propSetInt(handle_, "Count", 0, -3), kOfxStatOK);
    EXPECT_EQ(suite_.propSetString(handle_, "Names", 0, "first"), kOfxStatOK);
    EXPECT_EQ(suite_.propSetPointer(handle_, "Data", 0, &marker), kOfxStatOK);

    double size[2] = {};
    EXPECT_EQ(suite_.propGetDoubleN(handle_, "Size", 2, size), kOfxStatOK);
    EXPECT_EQ(size[0], 1.0);
    EXPECT_EQ(size[1], 4.5);
    int count = 0;
    EXPECT_EQ(suite_.propGetInt(handle_, "Count", 0, &count), kOfxStatOK);
    EXPECT_EQ(count, -3);
    // Compared by its characters, since the suite hands back a pointer that need not be the one
    // passed in. The Data pointer further down is compared by address, because a pointer property
    // carries the address itself.
    char* name = nullptr;
    EXPECT_EQ(suite_.propGetString(handle_, "Names", 0, &name), kOfxStatOK);
    EXPECT_STREQ(name, "first");
    void* data = nullptr;
    EXPECT_EQ(suite_.propGetPointer(handle_, "Data", 0, &data), kOfxStatOK);
    EXPECT_EQ(data, &marker);
}

TEST_F(PropertySuite, GrowsAVariableDimensionOneIndexAtATime)
{
    // A write at an index equal to the current dimension appends. After "a" and "b" the dimension
    // is 2, so index 3 would leave a gap at 2 and is refused, and the dimension stays at 2.
    EXPECT_EQ(suite_.propSetString(handle_, "Names", 0, "a"), kOfxStatOK);
    EXPECT_EQ(suite_.propSetString(handle_, "Names", 1, "b"), kOfxStatOK);
    EXPECT_EQ(suite_.propSetString(handle_, "Names", 3, "d"), kOfxStatErrBadIndex);
    int dimension = 0;
    EXPECT_EQ(suite_.propGetDimension(handle_, "Names", &dimension), kOfxStatOK);
    EXPECT_EQ(dimension, 2);

    // Setting N values replaces the whole list, so the dimension goes from 2 to 3 in one call.
    // Reset then brings back the declared default, which for Names is the empty list.
    const char* replaced[] = {"x", "y", "z"};
    EXPECT_EQ(suite_.propSetStringN(handle_, "Names", 3, replaced), kOfxStatOK);
    char* all[3] = {};
    EXPECT_EQ(suite_.propGetStringN(handle_, "Names", 3, all), kOfxStatOK);
    EXPECT_STREQ(all[2], "z");
    EXPECT_EQ(suite_.propReset(handle_, "Names"), kOfxStatOK);
    EXPECT_EQ(suite_.propGetDimension(handle_, "Names", &dimension), kOfxStatOK);
    EXPECT_EQ(dimension, 0);
}

TEST_F(PropertySuite, AnswersEachMisuseWithItsError)
{
    double d = 0.0;
    int i = 0;
    char* s = nullptr;
    // Room for three values although Size has two, so the request for three has valid memory
    // behind it whatever the call does.
    double two[3] = {};
    struct Misuse {
        const char* what;
        OfxStatus status;
        OfxStatus expected;
    };
    // The calls run while this array is being built, in the order written, and the loop merely
    // compares the stored results. A type mismatch is reported as an unknown property, the same as
    // a wrong name. Size has indices 0 and 1, so 2 is one past the end, while for the empty Names
    // even a read at 0 is out of range. Read-only and null values both give the value error.
    const Misuse misuses[] = {
        {"null set", suite_.propGetDouble(nullptr, "Size", 0, &d), kOfxStatErrBadHandle},
        {"unknown name", suite_.propGetDouble(handle_, "Sise", 0, &d), kOfxStatErrUnknown},
        {"wrong type", suite_.propGetInt(handle_, "Size", 0, &i), kOfxStatErrUnknown},
        {"negative index", suite_.propGetDouble(handle_, "Size", -1, &d), kOfxStatErrBadIndex},
        {"index past the end", suite_.propGetDouble(handle_, "Size", 2, &d), kOfxStatErrBadIndex},
        {"more values than there are", suite_.propGetDoubleN(handle_, "Size", 3, two), kOfxStatErrBadIndex},
        {"empty variable property", suite_.propGetString(handle_, "Names", 0, &s), kOfxStatErrBadIndex},
        {"set past a fixed end", suite_.propSetDouble(handle_, "Size", 2, 1.0), kOfxStatErrBadIndex},
        {"set of the wrong type", suite_.propSetString(handle_, "Count", 0, "7"), kOfxStatErrUnknown},
        {"set of an unknown name", suite_.propSetInt(handle_, "Counts", 0, 7), kOfxStatErrUnknown},
        {"set of a read-only value", suite_.propSetInt(handle_, "Fixed", 0, 4), kOfxStatErrValue},
        {"null string", suite_.propSetString(handle_, "Names", 0, nullptr), kOfxStatErrValue},
        {"dimension of an unknown name", suite_.propGetDimension(handle_, "Nope", &i), kOfxStatErrUnknown},
        {"reset of an unknown name", suite_.propReset(handle_, "Nope"), kOfxStatErrUnknown},
    };
    for (const Misuse& misuse : misuses) EXPECT_EQ(misuse.status, misuse.expected) << misuse.what;
    // An error code alone does not prove that a write was refused, so the values are read back
    // from the set directly.
    EXPECT_EQ(set_.getInt("Fixed"), 3) << "a refused write changed the value";
    EXPECT_EQ(set_.getDoubles("Size"), (std::vector<double>{1.0, 2.0}));
}

}  // namespace
}  // namespace vekt::host
