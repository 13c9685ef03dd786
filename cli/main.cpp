// vekt-render: applies OpenFX effects to images and frame sequences through our own OpenFX host.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <new>

#include "cli/demo_command.h"
#include "cli/describe_command.h"
#include "cli/devices_command.h"
#include "cli/errors.h"
#include "cli/list_command.h"
#include "cli/partial_file.h"
#include "cli/preview/preview_command.h"
#include "cli/render_command.h"

namespace {

// A raw string, so its line breaks and column spacing reach the help text as typed here.
constexpr const char* kFooter = R"text(
Plug-ins are found in the --plugin-path folders, then in those of OFX_PLUGIN_PATH
(':'-separated), then beside this program (PREFIX when it runs as PREFIX/bin/vekt-render, or
the bundles of its build tree), then in /usr/OFX/Plugins.

Exit status: 0 done, 1 a file could not be read or written or a render failed, 2 the
command line cannot be carried out as written.

Examples:
  vekt-render demo gallery                  every effect on a test image, in gallery/index.html
  vekt-render list
  vekt-render describe Mirror
  vekt-render render Invert -i photo.png -o inverted.png
  vekt-render render Mirror -i shot.####.exr -o out.####.exr --frames 101-200 --set Angle=30
  vekt-render render --help                 every option of render)text";

}  // namespace

// Sets up the commands and turns every outcome into an exit status. The chosen command runs inside
// parse, through its callback, so the handlers below catch the errors of the command's work as
// well as those of its command line.
int main(int argc, char** argv)
{
    // Comes before any command can start writing, so that an interrupted run is covered from its
    // first file on.
    vekt::cli::removePartialFilesOnSignals();
    CLI::App app{"vekt-render applies the Vekt OpenFX effects to images and frame sequences."};
    app.name("vekt-render");
    // Exactly one subcommand: none, or a second one, is a parse error.
    app.require_subcommand(1, 1);
    app.footer(kFooter);
    app.set_version_flag("--version", "vekt-render " VEKT_VERSION, "Print the version and exit");
    vekt::cli::addRenderCommand(app);
    vekt::cli::addListCommand(app);
    vekt::cli::addDescribeCommand(app);
    vekt::cli::addDevicesCommand(app);
    vekt::cli::addDemoCommand(app);
    vekt::cli::preview::addPreviewCommand(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // The parser also throws for --help and --version. Its exit function prints the text or
        // the error and returns 0 for those two; its other codes are all folded into the usage
        // status.
        const int status = app.exit(error);
        return status == 0 ? 0 : vekt::cli::kExitUsage;
    } catch (const vekt::cli::UsageError& error) {
        std::cerr << "vekt-render: " << error.what() << '\n';
        return vekt::cli::kExitUsage;
    } catch (const std::bad_alloc&) {
        std::cerr << "vekt-render: out of memory: the images of this render need more memory than "
                     "the program may have\n";
        return vekt::cli::kExitFailure;
    } catch (const std::exception& error) {
        std::cerr << "vekt-render: " << error.what() << '\n';
        return vekt::cli::kExitFailure;
    }
    return 0;
}
