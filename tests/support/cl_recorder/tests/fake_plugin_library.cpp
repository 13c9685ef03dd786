#include "tests/support/cl_recorder/tests/fake_plugin_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace vekt::testing {

namespace {

void* load(const char* path)
{
    // RTLD_NOW makes an unresolved function symbol fail here instead of at its first call, and
    // RTLD_LOCAL keeps the plug-in's symbols out of later lookups by other modules.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        throw std::runtime_error(std::string{"dlopen failed: "} + dlerror());
    }
    return module;
}

}  // namespace

void FakePluginLibrary::Unload::operator()(void* module) const
{
    dlclose(module);
}

template <class Function>
Function FakePluginLibrary::lookUp(const char* name) const
{
    void* symbol = dlsym(module_.get(), name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string{"the fake plug-in lacks "} + name);
    }
    return reinterpret_cast<Function>(symbol);
}

// module_ is declared ahead of the pointers and so is set before lookUp reads it. If a lookup
// throws, the finished module_ member is destroyed and closes the module.
FakePluginLibrary::FakePluginLibrary()
    : module_{load(path())},
      scaleBuffer{lookUp<decltype(scaleBuffer)>("fake_plugin_scale_buffer")},
      invertImage{lookUp<decltype(invertImage)>("fake_plugin_invert_image")},
      createKernel{lookUp<decltype(createKernel)>("fake_plugin_create_kernel")},
      releaseKernel{lookUp<decltype(releaseKernel)>("fake_plugin_release_kernel")},
      retainMemObject{lookUp<decltype(retainMemObject)>("fake_plugin_retain_mem_object")},
      releaseMemObject{lookUp<decltype(releaseMemObject)>("fake_plugin_release_mem_object")},
      releaseProgram{lookUp<decltype(releaseProgram)>("fake_plugin_release_program")}
{
}

const char* FakePluginLibrary::path()
{
    return VEKT_FAKE_PLUGIN_PATH;
}

}  // namespace vekt::testing
