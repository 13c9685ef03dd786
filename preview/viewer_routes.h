// The requests the page's viewer makes besides rendering: the stored values of a pixel.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "preview/preview_renderer.h"

namespace httplib {
struct Request;
struct Response;
class Server;
}  // namespace httplib

namespace vekt::preview {

// Runs a handler, turning each way a request can fail into its status and message.
using Answering = void (*)(httplib::Response&, const std::function<void()>&);

// How the page asks a frame to be shown: {"display", "exposure", "gamma", "clipping"} in a
// render request, display= exposure= gamma= clipping= in a query. Throws BadRequest.
ViewSettings viewFromJson(const nlohmann::json& view);
ViewSettings viewFromQuery(const httplib::Request& request);

// A pixel's coordinate as the query names it: a whole number from 0 to 65536.
int coordinateParameter(const httplib::Request& request, const char* name);

// What a display transform clipped, as `header` (X-Vekt-Clipped): "ABOVE,BELOW" pixels.
void sendClipping(httplib::Response& response, const DisplayFrame& frame, const char* header);

void routeViewer(httplib::Server& server, PreviewRenderer& renderer, Answering answering);

}  // namespace vekt::preview
