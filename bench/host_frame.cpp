// vekt-host-frame: the C++ side of the Python module's frame benchmark. Renders an effect
// through our host as a program on it would: a source frame in host memory, connected to the
// instance, rendered and read back, a different frame each time so that every frame is
// uploaded. Prints the median frame time in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "front/catalog.h"
#include "front/plugin_folders.h"
#include "host/frame_source.h"
#include "host/host.h"
#include "host/image.h"
#include "host/instance.h"
#include "openfx/image_effect.h"

namespace {

using namespace vekt;

host::Image frameOf(int width, int height, float level)
{
    host::Image image(host::PixelDepth::Float, {0, 0, width, height});
    auto* values = reinterpret_cast<float*>(image.data());
    const std::size_t count = image.sizeInBytes() / sizeof(float);
    for (std::size_t i = 0; i < count; ++i) values[i] = level + static_cast<float>(i % 97) / 200.0f;
    return image;
}

int run(const std::string& effect, int width, int height, int frames)
{
    host::Host host;
    front::PluginCatalog catalog(host, front::pluginFolders({VEKT_BENCH_BUNDLE_DIR}));
    const front::CatalogEntry& entry = catalog.find(effect);
    auto instance = entry.plugin->createInstance(kOfxImageEffectContextFilter);
    instance->setDepth(host::PixelDepth::Float);
    instance->setProjectWindow({0.0, 0.0, static_cast<double>(width), static_cast<double>(height)});
    // Two frames in turn, so that each render uploads its source.
    const std::shared_ptr<host::FrameSource> sources[2] = {
        std::make_shared<host::StillSource>(frameOf(width, height, 0.1f)),
        std::make_shared<host::StillSource>(frameOf(width, height, 0.3f))};

    std::vector<double> milliseconds;
    for (int frame = 0; frame <= frames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        instance->connect(kOfxImageEffectSimpleSourceClipName, sources[frame % 2]);
        host::RenderRequest request;
        request.time = frame;
        request.window = {0, 0, width, height};
        // The frame is let go within the time, as a caller done with it does.
        const OfxStatus status = instance->render(request).status;
        const auto stop = std::chrono::steady_clock::now();
        if (status != kOfxStatOK) {
            std::cerr << effect << " failed to render\n";
            return 1;
        }
        // The first frame builds the program.
        if (frame > 0) {
            milliseconds.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::cout << milliseconds[milliseconds.size() / 2] << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: vekt-host-frame EFFECT WIDTH HEIGHT FRAMES\n";
        return 2;
    }
    try {
        return run(argv[1], std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
