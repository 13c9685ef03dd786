#include "render_command.h"

#include <iostream>

#include "catalog.h"
#include "frame_source.h"
#include "host.h"
#include "image_files.h"
#include "instance.h"
#include "openfx/image_effect.h"
#include "parameters.h"
#include "plugin.h"

namespace vekt::cli {

void runRender(const RenderOptions& options)
{
    const PluginCatalog catalog(searchFolders(options.pluginPaths));
    const CatalogEntry& entry = catalog.find(options.plugin);

    host::HostOptions hostOptions;
    hostOptions.deviceName = options.device;
    host::Host host(hostOptions);
    if (host.compute() == nullptr) throw std::runtime_error("no OpenCL device: " + host.computeError());
    std::cout << "OpenCL device: " << host.compute()->deviceName() << " ("
              << host.compute()->platformName() << ")\n";

    const LoadedImage source = readImage(options.input);
    host::Plugin plugin(host, host::PluginLibrary::open(entry.bundle), 0);
    auto instance = plugin.createInstance(kOfxImageEffectContextFilter);
    for (const std::string& text : options.settings) {
        applySetting(instance->object().params(), parseSetting(text));
    }
    instance->setDepth(options.depth.value_or(source.fileDepth));
    instance->connect(kOfxImageEffectSimpleSourceClipName,
                      std::make_shared<host::StillSource>(source.image));

    host::RenderRequest request;
    request.window = source.image.bounds();
    const host::RenderOutcome outcome = instance->render(request);
    if (outcome.status != kOfxStatOK) {
        std::string message = entry.shortName + " failed to render (" + host::statusName(outcome.status) + ")";
        const std::string log = host.programs().lastBuildLog();
        if (!log.empty()) message += "; the OpenCL build log says:\n" + log;
        throw std::runtime_error(message);
    }
    writeImage(options.output, outcome.output);
}

}  // namespace vekt::cli
