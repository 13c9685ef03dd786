// Which shared object a code address belongs to.
#pragma once

#include <string>

namespace vekt::testing::detail {

// The module's path as the dynamic linker knows it; empty when no module holds the address.
std::string modulePathOf(const void* codeAddress);

}  // namespace vekt::testing::detail
