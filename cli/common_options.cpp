/*
 * Defines options that several commands share, so that each command offers them under the same
 * names and help. CLI11 writes the parsed values straight into the caller's SessionOptions through
 * references, so that object must outlive the parsing.
 */
#include "cli/common_options.h"

#include <string>

namespace vekt::cli {

void addPluginPathOption(CLI::App& command, front::SessionOptions& options)
{
    command.add_option("--plugin-path", options.pluginPaths,
                       "A folder to search for plug-in bundles before those of OFX_PLUGIN_PATH, "
                       "those beside this program and the standard folder /usr/OFX/Plugins; may "
                       "be given more than once")
        ->type_name("FOLDER");
}

void addDeviceOption(CLI::App& command, front::SessionOptions& options)
{
    command.add_option("--device", options.device,
                       "The OpenCL device to render on: the first whose name contains NAME "
                       "(vekt-render devices lists them; default: the first)")
        ->type_name("NAME");
    command
        .add_option_function<std::string>(
            "--opencl",
            [&options](const std::string& form) {
                // The IsMember check runs before this function, so a form other than "images" can
                // be nothing but "buffers". Without --opencl the function isn't called and
                // openCLForm keeps its initial value.
                options.openCLForm =
                    form == "images" ? host::OpenCLForm::Images : host::OpenCLForm::Buffers;
            },
            "How the host hands images to the GPU effects: as OpenCL images or OpenCL buffers "
            "(default: buffers, the faster here, wherever the clips have one depth)")
        ->check(CLI::IsMember({"images", "buffers"}))
        ->type_name("images|buffers");
}

}  // namespace vekt::cli
