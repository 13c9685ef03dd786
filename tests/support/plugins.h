// The plug-ins under test, as built in this tree, loaded into a host of the test's making.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/instance.h"
#include "host/plugin.h"

namespace vekt::testing {

// The bundle folder of a deliverable such as "vekt.Invert".
std::filesystem::path bundlePath(std::string_view deliverable);

// A host with one plug-in loaded (the library opened, nothing sent to it yet).
struct LoadedPlugin {
    std::unique_ptr<host::Host> host;
    std::unique_ptr<host::Plugin> plugin;
};

LoadedPlugin loadPlugin(std::string_view deliverable, host::HostOptions options = {});

// Loaded, described and with an instance in `context`, ready to render.
struct EffectUnderTest {
    std::unique_ptr<host::Host> host;
    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<host::Instance> instance;
};

EffectUnderTest createEffect(std::string_view deliverable, const std::string& context,
                             host::HostOptions options = {});

}  // namespace vekt::testing
