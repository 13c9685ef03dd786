#include "tests/support/plugins.h"

namespace vekt::testing {

std::filesystem::path bundlePath(std::string_view deliverable)
{
    return std::filesystem::path(VEKT_TEST_BUNDLE_DIR) / (std::string(deliverable) + ".ofx.bundle");
}

LoadedPlugin loadPlugin(std::string_view deliverable, host::HostOptions options)
{
    LoadedPlugin loaded;
    loaded.host = std::make_unique<host::Host>(std::move(options));
    loaded.plugin = std::make_unique<host::Plugin>(
        *loaded.host, host::PluginLibrary::open(bundlePath(deliverable)), 0);
    return loaded;
}

EffectUnderTest createEffect(std::string_view deliverable, const std::string& context,
                             host::HostOptions options)
{
    LoadedPlugin loaded = loadPlugin(deliverable, std::move(options));
    EffectUnderTest effect{std::move(loaded.host), std::move(loaded.plugin), nullptr};
    effect.instance = effect.plugin->createInstance(context);
    return effect;
}

}  // namespace vekt::testing
