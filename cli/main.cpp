// vekt-render: applies OpenFX effects to images and frame sequences through our own OpenFX host.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <new>

#include "cli/command_line_errors.h"
#include "cli/demo_command.h"
#include "cli/describe_command.h"
#include "cli/devices_command.h"
#include "cli/list_command.h"
#include "cli/preview_command.h"
#include "cli/render_command.h"
#include "front/errors.h"
#include "front/interrupted_render.h"
#include "front/text.h"
#include "host/opencl.h"
#include "image_files/image_module.h"
#include "image_files/partial_file.h"

namespace {

constexpr const char* kFooter = R"text(
Plug-ins are found in the --plugin-path folders, then in those of OFX_PLUGIN_PATH
(':'-separated), then beside this program (PREFIX when it runs as PREFIX/bin/vekt-render, or
the bundles of its build tree), then in /usr/OFX/Plugins.

Exit status: 0 done; 1 a file could not be read or written or a render failed; 2 the
command line cannot be carried out as written; 3 this machine cannot render (no OpenCL
device, the image library missing, out of device memory): the same job may succeed on
another machine, and a farm may requeue it there (vekt-render devices --check tells
beforehand). A render ended by a signal ends as the signal would.

Examples:
  vekt-render demo gallery                  every effect on a test image, in gallery/index.html
  vekt-render list
  vekt-render describe Mirror
  vekt-render render Invert -i photo.png -o inverted.png
  vekt-render render Mirror -i shot.####.exr -o out.####.exr --frames 101-200 --set Angle=30
  vekt-render render --help                 every option of render)text";

// Prints the message and hands the status back, so that a handler in main() can report and return
// in one statement.
int failed(const std::string& message, int status)
{
    std::cerr << "vekt-render: " << vekt::front::printable(message, true) << '\n';
    return status;
}

// OpenCL errors that tell of the device rather than of the job.
bool isDeviceFault(const vekt::host::OpenCLError& error)
{
    // These four codes lead to exit status 3, which invites a retry on another machine; any other
    // OpenCL error ends with status 1, since it would probably follow the job.
    switch (error.code()) {
    case CL_DEVICE_NOT_AVAILABLE:
    case CL_MEM_OBJECT_ALLOCATION_FAILURE:
    case CL_OUT_OF_RESOURCES:
    case CL_OUT_OF_HOST_MEMORY:
        return true;
    default:
        return false;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Both calls come before parsing, because parse() also runs the chosen subcommand: a signal
    // during a render must find them already in effect.
    vekt::front::sayWhenInterrupted();
    vekt::image_files::removePartialFilesOnSignals();
    CLI::App app{"vekt-render applies the Vekt OpenFX effects to images and frame sequences."};
    app.name("vekt-render");
    // Exactly one subcommand: none, or a second one, is a parse error.
    app.require_subcommand(1, 1);
    app.footer(kFooter);
    app.set_version_flag("--version", "vekt-render " VEKT_VERSION, "Print the version and exit");
    // Each call registers a subcommand and its callback; no work is done until parse() picks one
    // of them.
    vekt::cli::addRenderCommand(app);
    vekt::cli::addListCommand(app);
    vekt::cli::addDescribeCommand(app);
    vekt::cli::addDevicesCommand(app);
    vekt::cli::addDemoCommand(app);
    vekt::cli::addPreviewCommand(app);

    using vekt::front::kExitFailure;
    using vekt::front::kExitMachineCannotRender;
    using vekt::front::kExitUsage;
    try {
        // The subcommand's callback runs inside this call, so the handlers below see errors of the
        // render as well as those of the command line. They are tried in order, which is why the
        // specific types stand before std::exception: placed first, it would take their errors and
        // give them all status 1.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and the version are printed as the parser has them; its errors in our own words.
        if (error.get_exit_code() == 0) return app.exit(error);
        // The braces build the list of arguments without the program's name, from argv + 1 up to
        // the end.
        return failed(vekt::cli::commandLineError(app, error, {argv + 1, argv + argc}), kExitUsage);
    } catch (const vekt::front::UsageError& error) {
        return failed(error.what(), kExitUsage);
    } catch (const vekt::front::MachineError& error) {
        return failed(error.what(), kExitMachineCannotRender);
    } catch (const vekt::image_files::ImageModuleError& error) {
        return failed(error.what(), kExitMachineCannotRender);
    } catch (const vekt::host::OpenCLError& error) {
        // One exception type, two outcomes: running out of device memory gives status 3, while a
        // kernel that fails to build, say, gives status 1.
        if (isDeviceFault(error)) {
            return failed(std::string(error.what()) + ": this machine's OpenCL device cannot "
                                                      "render it",
                          kExitMachineCannotRender);
        }
        return failed(error.what(), kExitFailure);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc carries no useful text of its own, so the message is written here.
        return failed("out of memory: the images of this render need more memory than the "
                      "program may have",
                      kExitFailure);
    } catch (const std::exception& error) {
        return failed(error.what(), kExitFailure);
    }
    // Reached only when the subcommand finished without throwing.
    return 0;
}
