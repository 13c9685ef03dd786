/*
 * Checks which strings are accepted as a C++ namespace name, plain or nested.
 */
#include "tools/kernel_tokenizer/emitter.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vekt::kernel_tokenizer {
namespace {

TEST(IsNamespaceName, AcceptsIdentifiersJoinedByScope)
{
    for (std::string_view name : {"vekt", "vekt::invert", "_a::b2::C_3"})
        EXPECT_TRUE(isNamespaceName(name)) << name;
}

TEST(IsNamespaceName, RejectsAnythingElse)
{
    // The near misses cover an empty part at either end or in the middle, a leading digit and
    // single or tripled colons.
    for (std::string_view name : {"", "::vekt", "vekt::", "vekt:::x", "vekt::::x", "vekt::1x", "vekt x", "vekt:x",
                                  "vekt-x"})
        EXPECT_FALSE(isNamespaceName(name)) << name;
}

}  // namespace
}  // namespace vekt::kernel_tokenizer
