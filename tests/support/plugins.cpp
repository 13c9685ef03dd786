/*
 * Opens a built bundle in a fresh host and, for createEffect, goes on to an instance. Options pass
 * by value down the chain, so the defaults filled in by loadPlugin leave the caller's own copy
 * alone.
 */
#include "tests/support/plugins.h"

namespace vekt::testing {

std::filesystem::path bundlePath(std::string_view deliverable)
{
    return std::filesystem::path(VEKT_TEST_BUNDLE_DIR) / (std::string(deliverable) + ".ofx.bundle");
}

LoadedPlugin loadPlugin(std::string_view deliverable, host::HostOptions options)
{
    LoadedPlugin loaded;
    if (options.hooks == nullptr) options.hooks = std::make_shared<host::RecordingHooks>();
    // The suites that trace, count and fault OpenCL calls speak of images; a test of buffers,
    // or of the host's own choice, names its form.
    if (options.openCLForm == host::OpenCLForm::Preferred) options.openCLForm = host::OpenCLForm::Images;
    // Read before the options are moved into the host; it is null when the caller's hooks are of
    // another type.
    loaded.hooks = std::dynamic_pointer_cast<host::RecordingHooks>(options.hooks);
    loaded.host = std::make_unique<host::Host>(std::move(options));
    loaded.plugin = std::make_unique<host::Plugin>(
        *loaded.host, host::PluginLibrary::open(bundlePath(deliverable)), 0);
    return loaded;
}

host::HostOptions withholding(std::set<std::string> suites, host::HostOptions options)
{
    // Replaces any hooks the given options carried.
    options.hooks = host::RecordingHooks::withholding(std::move(suites));
    return options;
}

EffectUnderTest createEffect(std::string_view deliverable, const std::string& context,
                             host::HostOptions options)
{
    LoadedPlugin loaded = loadPlugin(deliverable, std::move(options));
    // Members are destroyed in reverse order: the instance goes first, then the plug-in, then the
    // host.
    EffectUnderTest effect{std::move(loaded.hooks), std::move(loaded.host),
                           std::move(loaded.plugin), nullptr};
    effect.instance = effect.plugin->createInstance(context);
    return effect;
}

}  // namespace vekt::testing
