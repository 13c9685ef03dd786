/*
 * Adds the preview subcommand. Parsing fills one options structure; once the command line is
 * accepted, a callback builds the allowed files, the signal handling, the session, the displays
 * and the renderer in that order, then hands them to the HTTP server. They are locals of one
 * function, so they last as long as the server runs and are destroyed in reverse order after it
 * stops.
 */
#include "cli/preview_command.h"

#include <iostream>
#include <memory>

#include "cli/common_options.h"
#include "image_files/image_module.h"
#include "preview/allowed_files.h"
#include "preview/preview_renderer.h"
#include "preview/preview_server.h"

namespace vekt::cli {

namespace {

// CLI11 writes into these fields through the references bound in addPreviewCommand, so a field
// whose option is not given keeps its initial value.
struct PreviewOptions {
    front::SessionOptions session;
    std::vector<std::filesystem::path> inputs;
    preview::ServerOptions server;
    std::filesystem::path colourConfig;
};

constexpr const char* kFooter = R"text(
The page lists the effects by group with their parameters as controls, the inputs found in
the INPUT folders (and the files and sequences named), and shows the rendered frame beside
the input with a split to drag. It shows the vekt-render render command that writes the same
frame. Only files under the INPUT folders, or named as INPUT, can be read from the page.
As a viewer it zooms, pans, reads the values stored under the cursor, shows one channel, flips
before and after, keeps snapshots A and B, shows float frames through OpenColorIO displays,
draws scopes, plays sequences and keys parameters; ? on the page lists its keys. A frame can
be saved beside its input, never replacing a file.

Examples:
  vekt-render preview footage/                  then open the URL it prints
  vekt-render preview plate.####.exr --port 9000
  vekt-render preview renders/ --ocio studio.ocio
  vekt-render preview                           generators only, no input images)text";

void preview(const PreviewOptions& options)
{
    const preview::AllowedFiles files(options.inputs);
    // Before any thread starts, so that only the server takes Ctrl-C.
    const preview::StopSignals signals;
    front::Session session(options.session, true);
    const preview::DisplayTransforms displays(options.colourConfig);
    preview::PreviewRenderer renderer(
        session, files, {options.session.pluginPaths, options.session.device}, displays);
    // Every frame the page shows goes through the image-file module: without it the command
    // fails here, once, rather than at every frame.
    image_files::imageModule();
    // Only a warning, because CPU effects can still be previewed without a device.
    if (session.host().compute() == nullptr) {
        std::cerr << "vekt-render: no OpenCL device (" << session.host().computeError()
                  << "): only CPU effects will render\n";
    }
    const bool loopback = options.server.address == "127.0.0.1" ||
                          options.server.address == "::1" || options.server.address == "localhost";
    if (!loopback) {
        std::cerr << "vekt-render: listening on " << options.server.address
                  << ": anyone who can reach it can see the inputs\n";
    }
    // Blocks until the server stops. With --port 0 the number is not known until the system has
    // picked one, so the URL arrives through this callback. std::endl flushes it, so a script
    // reading a pipe sees it while the server still runs.
    preview::serve(renderer, options.server, signals, [](const std::string& url) {
        std::cout << "Preview at " << url << " (Ctrl-C stops it)" << std::endl;
    });
    std::cout << "Preview stopped" << std::endl;
}

}  // namespace

void addPreviewCommand(CLI::App& app)
{
    // Shared because parsing and the callback happen after this function has returned: the
    // lambda's copy of the pointer keeps the bound fields alive.
    auto options = std::make_shared<PreviewOptions>();
    CLI::App* command = app.add_subcommand(
        "preview", "Serve a page on this machine that renders an effect live as its controls move");
    // Not required: without INPUT the list stays empty and the page has generators only.
    command
        ->add_option("INPUT", options->inputs,
                     "Folders whose images (and sequences) the page may use, or single images "
                     "or sequences such as shot.####.exr")
        ->type_name("");
    command->add_option("--port", options->server.port, "The port to listen on; 0 for any free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str()
        ->type_name("N");
    command
        ->add_option("--listen", options->server.address,
                     "The address to listen on; other machines can reach any but the loopback "
                     "address")
        ->capture_default_str()
        ->type_name("ADDR");
    // ExistingFile turns away a missing config during parsing, before a session is opened. Without
    // --ocio the path stays empty.
    command
        ->add_option("--ocio", options->colourConfig,
                     "The OpenColorIO config whose displays show float and half frames; $OCIO "
                     "names one too; without either, built-in sRGB and Rec.1886 displays")
        ->check(CLI::ExistingFile)
        ->type_name("CONFIG");
    addDeviceOption(*command, options->session);
    addPluginPathOption(*command, options->session);
    command->footer(kFooter);
    command->callback([options] { preview(*options); });
}

}  // namespace vekt::cli
