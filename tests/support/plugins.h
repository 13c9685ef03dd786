// The plug-ins under test, as built in this tree, loaded into a host of the test's making.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/instance.h"
#include "host/plugin.h"
#include "host/recording_hooks.h"

namespace vekt::testing {

// The bundle folder of a deliverable such as "vekt.Invert".
std::filesystem::path bundlePath(std::string_view deliverable);

// A host with one plug-in loaded (the library opened, nothing sent to it yet). Unless the
// options give other hooks, the host records through `hooks`. Unless they name an OpenCL form,
// it hands images.
struct LoadedPlugin {
    std::shared_ptr<host::RecordingHooks> hooks;
    std::unique_ptr<host::Host> host;
    std::unique_ptr<host::Plugin> plugin;
};

LoadedPlugin loadPlugin(std::string_view deliverable, host::HostOptions options = {});

// Options whose hooks withhold these suites, by name.
host::HostOptions withholding(std::set<std::string> suites, host::HostOptions options = {});

// Loaded, described and with an instance in `context`, ready to render.
struct EffectUnderTest {
    std::shared_ptr<host::RecordingHooks> hooks;
    std::unique_ptr<host::Host> host;
    std::unique_ptr<host::Plugin> plugin;
    std::unique_ptr<host::Instance> instance;
};

EffectUnderTest createEffect(std::string_view deliverable, const std::string& context,
                             host::HostOptions options = {});

}  // namespace vekt::testing
