// The stand-in plug-in, loaded with dlopen as a host loads an effect.
#pragma once

#include <memory>

#include "tests/support/cl_recorder/tests/fake_plugin.h"

namespace vekt::testing {

class FakePluginLibrary {
    struct Unload {
        void operator()(void* module) const;
    };

    std::unique_ptr<void, Unload> module_;

    template <class Function>
    Function lookUp(const char* name) const;

public:
    // Throws std::runtime_error with the loader's message when the module does not load.
    FakePluginLibrary();

    static const char* path();

    const decltype(&fake_plugin_scale_buffer) scaleBuffer;
    const decltype(&fake_plugin_invert_image) invertImage;
    const decltype(&fake_plugin_create_kernel) createKernel;
    const decltype(&fake_plugin_release_kernel) releaseKernel;
    const decltype(&fake_plugin_retain_mem_object) retainMemObject;
    const decltype(&fake_plugin_release_mem_object) releaseMemObject;
    const decltype(&fake_plugin_release_program) releaseProgram;
};

}  // namespace vekt::testing
