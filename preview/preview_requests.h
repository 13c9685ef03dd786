// What the preview's server reads from a request before anything acts on it: the guard every
// request passes before routing (origin, headers, body), and the page's JSON and query values,
// each parsed strictly. Kept apart from the server so that a fuzzer reaches all of it.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "preview/preview_renderer.h"

namespace vekt::preview {

// The largest request body read, and the most bytes of request line and headers.
inline constexpr std::size_t kLargestRequestBody = 64 * 1024;
inline constexpr std::size_t kLargestRequestHead = 64 * 1024;

// A request the server answers without routing it.
struct Refusal {
    int status;
    std::string message;
    // Whether the connection ends after the answer, because the request's body was not read.
    bool closeConnection;
};

// Why `request` (its line and headers; its body not yet read) is refused, if it is: more than
// one Host header, a Host other than the loopback names of `port` when `loopbackOnly`, a
// request made by another site's page, or a body that is not sent with a Content-Length or is
// larger than kLargestRequestBody.
std::optional<Refusal> refusal(const httplib::Request& request, bool loopbackOnly, int port);

// The page's render request. Throws BadRequest.
PreviewRequest parseRenderRequest(std::string_view body);

// A frame number given as frame=N: a whole number within the frame numbers' limits, written
// plainly. Throws BadRequest.
int parseFrame(std::string_view text);

// A query value that must be text: throws BadRequest when it is not valid UTF-8.
std::string parseText(std::string_view text, const char* what);

// The JSON of an error: {"error": message}, bytes that are not UTF-8 replaced.
std::string errorJson(const std::string& message);

}  // namespace vekt::preview
