/*
 * Checks a request in two stages. First refusal() judges the method, path and headers alone, and
 * returns either a ready answer or nothing, in which case the request goes on to routing. Later
 * the parse functions turn the body or a query value into typed values and throw BadRequest, which
 * the server answers with status 400. An optional JSON field that is absent takes its default,
 * while one of the wrong type is refused rather than converted. The functions share no state, so
 * each can be called on its own.
 */
#include "preview/preview_requests.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "front/frame_range.h"
#include "preview/viewer_routes.h"

namespace vekt::preview {

namespace {

using nlohmann::json;

// Counted in bytes, not characters, and applied to each text separately, not to a whole list.
constexpr std::size_t kLongestText = 4096;

BadRequest notAsExpected(const std::string& why)
{
    return BadRequest("the request is not the JSON expected: " + why);
}

// The JSON library does the check: dump() with its default error handler throws type_error on a
// string that is not UTF-8.
bool validUtf8(std::string_view text)
{
    try {
        (void)json(std::string(text)).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

// Keeps an error message short: of a 70-digit value the first 64 bytes are shown, then "...".
std::string shownValue(std::string_view text)
{
    const std::string_view shown = text.substr(0, 64);
    std::string out(shown);
    if (!validUtf8(out)) return "(not UTF-8)";
    return out + (text.size() > shown.size() ? "..." : "");
}

// The type is tested first because get<std::string>() on a number or list would throw the
// library's own exception instead of BadRequest. `what` begins the message, so it must read as its
// subject.
std::string boundedText(const json& value, const char* what)
{
    if (!value.is_string()) throw notAsExpected(std::string(what) + " is not text");
    std::string text = value.get<std::string>();
    if (text.size() > kLongestText) throw BadRequest(std::string(what) + " is too long");
    return text;
}

// An absent key gives an empty list, but null does not: it is no array and is refused. One bad
// item refuses the whole list.
std::vector<std::string> textList(const json& request, const char* key, const char* what)
{
    const auto found = request.find(key);
    if (found == request.end()) return {};
    if (!found->is_array()) throw notAsExpected(std::string(key) + " is not a list");
    std::vector<std::string> texts;
    for (const json& item : *found) texts.push_back(boundedText(item, what));
    return texts;
}

// An absent frame means 0. The parser stores 1.0, and integers too large for 64 bits, as floating
// point, so these are refused as not whole.
int frameOf(const json& request)
{
    const auto found = request.find("frame");
    if (found == request.end()) return 0;
    const std::string shown = found->dump(-1, ' ', false, json::error_handler_t::replace);
    if (!found->is_number_integer()) {
        throw notAsExpected("frame " + shown.substr(0, 64) + " is not a whole number");
    }
    // The parser keeps non-negative integers as unsigned. Read as signed, 18446744073709551615
    // would become -1 and pass as a frame number, so each kind is compared in its own type.
    const bool beyond = found->is_number_unsigned()
                            ? found->get<std::uint64_t>() > front::kLargestFrameNumber
                            : found->get<std::int64_t>() < -front::kLargestFrameNumber ||
                                  found->get<std::int64_t>() > front::kLargestFrameNumber;
    if (beyond) {
        throw BadRequest("frame " + shown + " is beyond the frame numbers, -" +
                         std::to_string(front::kLargestFrameNumber) + " to " +
                         std::to_string(front::kLargestFrameNumber));
    }
    return found->get<int>();
}

bool flagOf(const json& request, const char* key)
{
    const auto found = request.find(key);
    if (found == request.end()) return false;
    if (!found->is_boolean()) throw notAsExpected(std::string(key) + " is not true or false");
    return found->get<bool>();
}

// The fraction of the frame's size shown: 1 (whole) to 16.
int stepOf(const json& request)
{
    constexpr int kLargestStep = 16;
    const auto found = request.find("step");
    if (found == request.end()) return 1;
    // No unsigned case is needed here: a value beyond the signed range turns negative in the
    // conversion and fails the test against 1.
    if (!found->is_number_integer() || found->get<std::int64_t>() < 1 ||
        found->get<std::int64_t>() > kLargestStep) {
        throw notAsExpected("step is not a whole number from 1 to " + std::to_string(kLargestStep));
    }
    return found->get<int>();
}

// Compares the whole header, port included: for port 8080, "localhost:8080" matches, but
// "localhost" and "localhost:80801" do not.
bool isLoopbackHost(const std::string& host, int port)
{
    const std::string suffix = ":" + std::to_string(port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
        if (host == name + suffix) return true;
    }
    return false;
}

bool hasBody(const std::string& method)
{
    return method == "POST" || method == "PUT" || method == "PATCH";
}

}  // namespace

std::optional<Refusal> refusal(const httplib::Request& request, bool loopbackOnly, int port)
{
    // Worked out before the first check, since any refusal below may leave a body unread on the
    // connection, whose bytes would otherwise be taken for the next request.
    const bool body = request.has_header("Content-Length") ||
                      request.has_header("Transfer-Encoding") || hasBody(request.method);
    if (request.get_header_value_count("Host") != 1) {
        return Refusal{400, "a request has exactly one Host header", body};
    }
    const std::string host = request.get_header_value("Host");
    // A web site whose name is made to point at 127.0.0.1 must not read the preview.
    if (loopbackOnly && !isLoopbackHost(host, port)) {
        return Refusal{403, "this preview answers only to 127.0.0.1 and localhost", body};
    }
    // Pages of other sites may link to the preview, but not use it: a browser says where a
    // request comes from in Sec-Fetch-Site and Origin.
    const std::string site = request.get_header_value("Sec-Fetch-Site");
    // Following a link to the page is allowed, but opening an /api/ path that way from another
    // site is not.
    const bool navigation = request.get_header_value("Sec-Fetch-Mode") == "navigate" &&
                            request.method == "GET" && !request.path.starts_with("/api/");
    // "same-site" is refused too, because a site ignores the port: a page served from another port
    // of this machine counts as one. A client that sends no Sec-Fetch-Site goes on to the Origin
    // check.
    if ((site == "cross-site" || site == "same-site") && !navigation) {
        return Refusal{403, "requests from other sites' pages are refused", body};
    }
    if (request.get_header_value_count("Origin") > 1 ||
        (request.has_header("Origin") && request.get_header_value("Origin") != "http://" + host)) {
        return Refusal{403, "requests from other sites' pages are refused", body};
    }
    // Refused even when a Content-Length is also present, so that two headers never compete to say
    // where the body ends.
    if (request.has_header("Transfer-Encoding")) {
        return Refusal{411, "a request body is sent with a Content-Length, not in chunks", true};
    }
    if (request.get_header_value_count("Content-Length") > 1) {
        return Refusal{400, "a request has at most one Content-Length", true};
    }
    if (request.has_header("Content-Length")) {
        const std::string text = request.get_header_value("Content-Length");
        std::size_t length = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
        // The whole text must be digits: "12abc" stops early at 'a', "+5" does not start, and a
        // number too large for size_t sets `error`, giving 400 rather than 413.
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            return Refusal{400, "the Content-Length is not a number", true};
        }
        if (length > kLargestRequestBody) {
            return Refusal{413,
                           "the request is too large (at most " +
                               std::to_string(kLargestRequestBody / 1024) + " KB)",
                           true};
        }
    } else if (hasBody(request.method)) {
        // A GET without a Content-Length passes, as it has no body to measure.
        return Refusal{411, "a " + request.method + " request needs a Content-Length", true};
    }
    return std::nullopt;
}

PreviewRequest parseRenderRequest(std::string_view body)
{
    // Parsing inside a lambda lets `parsed` be const while the parser's exceptions still become
    // BadRequest.
    const json parsed = [&] {
        try {
            return json::parse(body);
        } catch (const json::exception& error) {
            throw notAsExpected(error.what());
        }
    }();
    // Must come before the lookups, as value() below throws the library's type error on anything
    // but an object.
    if (!parsed.is_object()) throw BadRequest("the request is not a JSON object");
    PreviewRequest request;
    const auto effect = parsed.find("effect");
    if (effect == parsed.end()) throw notAsExpected("it names no effect");
    request.effect = boundedText(*effect, "the effect's name");
    request.inputs = textList(parsed, "inputs", "an input's name");
    const auto size = parsed.find("size");
    request.size = size == parsed.end() ? "" : boundedText(*size, "the size");
    request.frame = frameOf(parsed);
    request.settings = textList(parsed, "settings", "a setting");
    request.view = viewFromJson(parsed.value("view", json::object()));
    request.withSource = flagOf(parsed, "withSource");
    request.scopes = flagOf(parsed, "scopes");
    request.step = stepOf(parsed);
    request.frameRate = flagOf(parsed, "frameRate");
    return request;
}

// Accepts a leading minus but no plus sign, spaces or trailing characters. A number that overflows
// int is reported as not whole, not as beyond the limits.
int parseFrame(std::string_view text)
{
    int frame = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frame);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw BadRequest("frame=" + shownValue(text) + " is not a whole frame number");
    }
    if (frame < -front::kLargestFrameNumber || frame > front::kLargestFrameNumber) {
        throw BadRequest("frame=" + std::string(text) + " is beyond the frame numbers, -" +
                         std::to_string(front::kLargestFrameNumber) + " to " +
                         std::to_string(front::kLargestFrameNumber));
    }
    return frame;
}

// Query values need this UTF-8 check because, unlike the texts of a render request, they have not
// been through the JSON parser, which rejects bad bytes itself.
std::string parseText(std::string_view text, const char* what)
{
    if (!validUtf8(text)) throw BadRequest(std::string(what) + " is not valid UTF-8");
    if (text.size() > kLongestText) throw BadRequest(std::string(what) + " is too long");
    return std::string(text);
}

std::string errorJson(const std::string& message)
{
    // The default handler would throw on a message with bad bytes, and the error being reported
    // would be lost.
    return json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace vekt::preview
