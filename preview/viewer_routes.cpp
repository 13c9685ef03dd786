/*
 * Reads what the page asks about the viewer and answers two of its requests: the stored values of
 * one pixel, and saving a frame. View settings arrive as a JSON object or as query parameters, and
 * both ways end in checkedView, so the same limits hold for each. Bad input is thrown as
 * BadRequest from wherever it is found. The handlers do their work inside the callable given to
 * routeViewer, which the exceptions they don't catch pass through.
 */
#include "preview/viewer_routes.h"

#include <httplib.h>

#include <charconv>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

namespace vekt::preview {

namespace {

using nlohmann::json;

// The start of a text from the page, fit to be quoted in a message.
std::string printable(std::string_view text)
{
    constexpr std::size_t kQuoted = 32;
    std::string shown;
    for (char c : text.substr(0, kQuoted)) shown += c >= ' ' && c <= '~' ? c : '?';
    return text.size() > kQuoted ? shown + "..." : shown;
}

// A whole number from 0 to `largest`, as the query names it.
int countParameter(const httplib::Request& request, const char* name, int largest)
{
    if (!request.has_param(name)) throw BadRequest(std::string("say which ") + name + "=");
    const std::string text = request.get_param_value(name);
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12px" gives 12 with `end` at the
    // "p"; only a parse that reaches the end of the text counts. A number too big for an int comes
    // back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > largest) {
        throw BadRequest(std::string(name) + "=" + printable(text) + " is not a number from 0 to " +
                         std::to_string(largest));
    }
    return value;
}

constexpr std::size_t kLongestDisplayName = 256;
constexpr std::size_t kLongestName = 4096;
constexpr double kMostStops = 20.0;
constexpr double kLeastGamma = 0.1;
constexpr double kLargestGamma = 10.0;

// Returns the settings unchanged or throws BadRequest. Both range tests are negated because
// comparisons with NaN are false: from_chars reads "nan" as a number, and `exposure > kMostStops`
// would let it pass.
ViewSettings checkedView(ViewSettings view)
{
    if (view.display.size() > kLongestDisplayName)
        throw BadRequest("the display's name is too long");
    if (!(std::fabs(view.exposure) <= kMostStops)) {
        throw BadRequest("the exposure is from -20 to 20 stops");
    }
    if (!(view.gamma >= kLeastGamma && view.gamma <= kLargestGamma)) {
        throw BadRequest("the gamma is from 0.1 to 10");
    }
    return view;
}

// An absent parameter gives `otherwise`, while one present but empty is refused. Infinity and NaN
// parse here, so the range is left to checkedView.
double numberParameter(const httplib::Request& request, const char* name, double otherwise)
{
    if (!request.has_param(name)) return otherwise;
    const std::string text = request.get_param_value(name);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw BadRequest(std::string(name) + "=" + printable(text) + " is not a number");
    }
    return value;
}

json storedJson(const StoredPixel& pixel)
{
    // No components means there is no pixel to show, which the page gets as null.
    if (pixel.components == 0) return nullptr;
    static const char* const kChannels[] = {"", "A", "", "RGB", "RGBA"};
    static const std::map<host::PixelDepth, const char*> kDepths = {
        {host::PixelDepth::Byte, "8-bit"},
        {host::PixelDepth::Short, "16-bit"},
        {host::PixelDepth::Half, "half"},
        {host::PixelDepth::Float, "float"},
    };
    return {
        {"depth", kDepths.at(pixel.depth)},
        {"channels", pixel.components <= 4 ? kChannels[pixel.components] : ""},
        {"values", pixel.values},
    };
}

}  // namespace

// A missing key takes its default, but a key of the wrong type, such as "gamma": "2", makes
// value() throw nlohmann's type_error rather than BadRequest.
ViewSettings viewFromJson(const json& view)
{
    if (!view.is_object()) throw BadRequest("the view is not a JSON object");
    ViewSettings settings;
    settings.display = view.value("display", std::string());
    settings.exposure = view.value("exposure", 0.0);
    settings.gamma = view.value("gamma", 1.0);
    settings.showClipping = view.value("clipping", false);
    return checkedView(settings);
}

ViewSettings viewFromQuery(const httplib::Request& request)
{
    ViewSettings settings;
    settings.display = request.has_param("display") ? request.get_param_value("display") : "";
    settings.exposure = numberParameter(request, "exposure", 0.0);
    settings.gamma = numberParameter(request, "gamma", 1.0);
    // Only the exact text "true" turns clipping on; "1" or "True" leaves it off without an error.
    settings.showClipping =
        request.has_param("clipping") && request.get_param_value("clipping") == "true";
    return checkedView(settings);
}

// Bounds the number only, 0 to 65536 inclusive; it knows nothing of the frame's size.
int coordinateParameter(const httplib::Request& request, const char* name)
{
    constexpr int kLargestCoordinate = 1 << 16;
    return countParameter(request, name, kLargestCoordinate);
}

// Sent as "above,below", for instance "12,3". A frame that did not go through the display gets no
// header at all, which differs from "0,0".
void sendClipping(httplib::Response& response, const DisplayFrame& frame, const char* header)
{
    if (!frame.throughDisplay) return;
    response.set_header(header, std::to_string(frame.clipping.above) + "," +
                                    std::to_string(frame.clipping.below));
}

// The handlers keep a reference to `renderer`, which must outlive the server's use of them, but
// their own copy of `answering`. The inner lambdas refer to the handler's locals, so `answering`
// must run them before it returns.
void routeViewer(httplib::Server& server, PreviewRenderer& renderer, Answering answering)
{
    server.Get("/api/pixel", [&renderer, answering](const httplib::Request& request,
                                                    httplib::Response& response) {
        answering(response, [&] {
            const int x = coordinateParameter(request, "x");
            const int y = coordinateParameter(request, "y");
            const PixelValues pixel = renderer.pixel(x, y);
            // The same x and y can give other values once the frame changes, so a cached answer
            // would mislead.
            response.set_header("Cache-Control", "no-store");
            response.set_content(json{{"frameId", pixel.frameId},
                                      {"x", x},
                                      {"y", y},
                                      {"origin", "top left"},
                                      {"width", pixel.width},
                                      {"height", pixel.height},
                                      {"result", storedJson(pixel.result)},
                                      {"source", storedJson(pixel.source)}}
                                     .dump(),
                                 "application/json");
        });
    });
    server.Post("/api/save", [&renderer, answering](const httplib::Request& request,
                                                    httplib::Response& response) {
        answering(response, [&] {
            // A prefix test, so that "application/json; charset=utf-8" passes too.
            if (!request.get_header_value("Content-Type").starts_with("application/json")) {
                throw BadRequest("a save request is sent as application/json");
            }
            const json asked = json::parse(request.body);
            if (!asked.is_object()) throw BadRequest("the request is not a JSON object");
            const std::string beside = asked.at("beside").get<std::string>();
            const std::string name = asked.at("name").get<std::string>();
            if (beside.size() > kLongestName || name.size() > kLongestName) {
                throw BadRequest("a name is too long");
            }
            // Only Conflict is answered here, as 409 with its message; a missing or mistyped
            // frameId, read inside the try, still goes out to `answering`.
            try {
                const auto saved =
                    renderer.save(beside, name, asked.at("frameId").get<std::uint64_t>());
                response.set_content(json{{"saved", saved.string()}}.dump(), "application/json");
            } catch (const Conflict& conflict) {
                response.status = 409;
                response.set_content(json{{"error", conflict.what()}}.dump(), "application/json");
            }
        });
    });
}

}  // namespace vekt::preview
