/*
 * Answers /api/pixel with the values at one position of the rendered result and of its source, as
 * JSON. The handler checks x and y, asks the shared PreviewRenderer for the pixel and formats both
 * halves with storedJson(). Bad parameters are thrown as BadRequest and left to the answering
 * wrapper that the caller passes in.
 */
#include "cli/preview/viewer_routes.h"

#include <httplib.h>

#include <charconv>
#include <map>

#include <nlohmann/json.hpp>

namespace vekt::cli::preview {

namespace {

using nlohmann::json;

// The start of a text from the page, fit to be quoted in a message.
std::string printable(std::string_view text)
{
    // Bytes outside printable ASCII become '?', so the message stays valid UTF-8, which json's
    // dump() demands, even where the cut falls inside a character.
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
    // Text left over after the digits is refused, as is a number too large for an int. With a
    // largest of 65536, "65536" passes, while "65537", "-1" and "7px" do not.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > largest) {
        throw BadRequest(std::string(name) + "=" + printable(text) +
                         " is not a number from 0 to " + std::to_string(largest));
    }
    return value;
}

json storedJson(const StoredPixel& pixel)
{
    // No components means there is no pixel to show, which the page receives as null.
    if (pixel.components == 0) return nullptr;
    // Indexed by the number of components: 1 is "A", 3 is "RGB", 4 is "RGBA". The blanks at 0 and
    // 2 keep the positions aligned.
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

// The handler outlives this call, so it copies answering; renderer is held by reference and must
// outlive the server's listening.
void routeViewer(httplib::Server& server, PreviewRenderer& renderer, Answering answering)
{
    server.Get("/api/pixel", [&renderer, answering](const httplib::Request& request,
                                                   httplib::Response& response) {
        answering(response, [&] {
            // A fixed bound, not the frame's size, so a position outside the frame can still reach
            // renderer.pixel().
            constexpr int kLargestCoordinate = 1 << 16;
            const int x = countParameter(request, "x", kLargestCoordinate);
            const int y = countParameter(request, "y", kLargestCoordinate);
            const PixelValues pixel = renderer.pixel(x, y);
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
}

}  // namespace vekt::cli::preview
