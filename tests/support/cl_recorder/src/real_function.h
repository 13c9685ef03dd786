// The runtime's definition of an entry point that this library also defines.
#pragma once

#include <dlfcn.h>

#include <string>

#include "tests/support/cl_recorder/cl_function.h"

namespace vekt::testing::detail {

[[noreturn]] void reportMissingDefinition(const std::string& name);

// The next definition after this library in lookup order, i.e. the OpenCL loader's. Looked up
// once, on the entry point's first call.
template <ClFunction Function, auto Self>
decltype(Self) nextDefinition()
{
    static const auto definition = [] {
        const std::string name{nameOf(Function)};
        void* symbol = dlsym(RTLD_NEXT, name.c_str());
        if (symbol == nullptr) {
            reportMissingDefinition(name);
        }
        return reinterpret_cast<decltype(Self)>(symbol);
    }();
    return definition;
}

}  // namespace vekt::testing::detail
