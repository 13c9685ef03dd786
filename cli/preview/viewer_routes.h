// The requests the page's viewer makes besides rendering: the stored values of a pixel.
#pragma once

#include <functional>

#include "cli/preview/preview_renderer.h"

namespace httplib {
class Response;
class Server;
}  // namespace httplib

namespace vekt::cli::preview {

// Runs a handler, turning each way a request can fail into its status and message.
using Answering = void (*)(httplib::Response&, const std::function<void()>&);

void routeViewer(httplib::Server& server, PreviewRenderer& renderer, Answering answering);

}  // namespace vekt::cli::preview
