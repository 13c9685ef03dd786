// vekt-render: applies our OpenFX effects to images through our own OpenFX host.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <map>

#include "render_command.h"

namespace {

const std::map<std::string, vekt::host::PixelDepth> kDepths = {
    {"byte", vekt::host::PixelDepth::Byte},
    {"short", vekt::host::PixelDepth::Short},
    {"half", vekt::host::PixelDepth::Half},
    {"float", vekt::host::PixelDepth::Float},
};

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Applies Vekt OpenFX effects to images, through our own OpenFX host."};
    app.require_subcommand(1);

    vekt::cli::RenderOptions render;
    CLI::App* renderCommand = app.add_subcommand(
        "render", "Render an image through one effect.\n"
                  "Example: vekt-render render Invert -i in.png -o out.png --set BlendAmount=0.5");
    renderCommand->add_option("plugin", render.plugin,
                              "The effect: its identifier, bundle name or short name")
        ->required();
    renderCommand->add_option("-i,--input", render.input, "The source image")->required();
    renderCommand->add_option("-o,--output", render.output, "The image to write")->required();
    renderCommand->add_option("--set", render.settings,
                              "A parameter value, NAME=VALUE or NAME@TIME=VALUE (a keyframe)");
    std::string depth;
    renderCommand->add_option("--depth", depth, "Pixel depth: byte, short, half or float "
                                                "(default: the input's)")
        ->check(CLI::IsMember({"byte", "short", "half", "float"}));
    renderCommand->add_option("--plugin-path", render.pluginPaths,
                              "A folder to search for plug-in bundles before the usual ones");
    renderCommand->add_option("--device", render.device,
                              "The OpenCL device to use: the first whose name contains this");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    try {
        if (!depth.empty()) render.depth = kDepths.at(depth);
        if (*renderCommand) vekt::cli::runRender(render);
    } catch (const std::exception& error) {
        std::cerr << "vekt-render: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
