/*
 * Cuts the input into four parts and hands each to one of the preview's readers: the request
 * guard, the render request parser, the frame parser and the error writer. The checks share one
 * list of broken rules and nothing else, so a refusal in one does not stop the next. An exception
 * that escapes a check does end the drive, and is itself recorded as a broken rule.
 */
#include "tests/fuzz/preview_request_driver.h"

#include <cstdlib>
#include <exception>
#include <string_view>

#include <nlohmann/json.hpp>

#include "front/frame_range.h"
#include "preview/preview_requests.h"

namespace vekt::fuzzing {

namespace {

using nlohmann::json;
using preview::BadRequest;

// Returns exactly four views into the input, which must outlive them. "GET /", a NUL and "{}" give
// "GET /", "{}" and two empty parts. Only the first three NULs cut, so later ones stay in the
// fourth part.
std::vector<std::string_view> parts(std::span<const std::uint8_t> input)
{
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    std::vector<std::string_view> found;
    std::size_t start = 0;
    while (found.size() < 3) {
        const std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos) break;
        found.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    found.push_back(text.substr(std::min(start, text.size())));
    while (found.size() < 4) found.emplace_back();
    return found;
}

// Carriage returns are trimmed too, so header lines may end in CRLF or in a bare line feed.
std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Builds the request directly, without a socket or the server's own parser, so the guard also
// meets requests such a parser might reject. The first line splits at its first space, and without
// one the path is "/".
httplib::Request requestOf(std::string_view head)
{
    httplib::Request request;
    bool first = true;
    while (!head.empty()) {
        const std::size_t end = head.find('\n');
        const std::string_view line = head.substr(0, end);
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
        if (first) {
            first = false;
            const std::size_t space = line.find(' ');
            request.method = trimmed(line.substr(0, space));
            request.path = space == std::string_view::npos ? "/" : trimmed(line.substr(space + 1));
            continue;
        }
        // Only the first colon splits the line, so "Host: localhost:8080" keeps its port. Lines
        // without a colon are dropped.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // The headers are a multimap, so a repeated name is kept twice and the guard can be tried
        // with two Host lines.
        request.headers.emplace(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return request;
}

// A refusal is checked only for its status and message, so a guard that refuses too much goes
// unreported here. The rules after that apply to requests let through.
void checkGuard(std::string_view head, std::vector<std::string>& broken)
{
    const httplib::Request request = requestOf(head);
    const int port = 8080;
    const auto refused = preview::refusal(request, true, port);
    if (refused) {
        const int status = refused->status;
        if (status != 400 && status != 403 && status != 411 && status != 413) {
            broken.push_back("a refusal with status " + std::to_string(status));
        }
        if (refused->message.empty()) broken.push_back("a refusal without a message");
        return;
    }
    const auto said = [&](const char* name) { return request.get_header_value_count(name); };
    if (said("Host") != 1) broken.push_back("a request without exactly one Host was let through");
    if (said("Transfer-Encoding") != 0) broken.push_back("a chunked body was let through");
    if (said("Origin") > 0 && request.get_header_value("Origin") !=
                                  "http://" + request.get_header_value("Host")) {
        broken.push_back("an Origin of another site was let through");
    }
    const std::string site = request.get_header_value("Sec-Fetch-Site");
    // Pages outside /api/ may be opened from another site, so only API paths count here.
    if ((site == "cross-site" || site == "same-site") && request.path.starts_with("/api/")) {
        broken.push_back("a request of another site's page reached an API");
    }
    if (said("Content-Length") > 0) {
        char* end = nullptr;
        const std::string length = request.get_header_value("Content-Length");
        // A number too large for the type comes back as its largest value, so an overflowing
        // length still exceeds the limit.
        const unsigned long long bytes = std::strtoull(length.c_str(), &end, 10);
        if (bytes > preview::kLargestRequestBody) {
            broken.push_back("a body of " + length + " bytes was let through");
        }
    } else if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
        broken.push_back("a " + request.method + " without a Content-Length was let through");
    }
}

// A BadRequest is an accepted outcome. Its text goes through errorJson because it may quote the
// input, and a throw from there passes the handlers below and reaches drivePreviewRequest.
void checkRenderRequest(std::string_view body, std::vector<std::string>& broken)
{
    try {
        const preview::PreviewRequest request = preview::parseRenderRequest(body);
        if (request.frame < -front::kLargestFrameNumber ||
            request.frame > front::kLargestFrameNumber) {
            broken.push_back("frame " + std::to_string(request.frame) + " was read");
        }
        std::vector<std::string> texts = {request.effect, request.size};
        texts.insert(texts.end(), request.inputs.begin(), request.inputs.end());
        texts.insert(texts.end(), request.settings.begin(), request.settings.end());
        // dump throws a json::exception on text that is not valid UTF-8, so this loop also shows
        // that each accepted text can be written back as JSON.
        for (const std::string& text : texts) {
            if (text.size() > 4096) broken.push_back("a text of " + std::to_string(text.size()));
            (void)json(text).dump();
        }
    } catch (const BadRequest& error) {
        (void)preview::errorJson(error.what());
    } catch (const json::exception& error) {
        broken.push_back(std::string("a JSON error escaped: ") + error.what());
    }
}

// parseFrame may refuse anything with a BadRequest; the checks apply only to text it accepted.
void checkFrame(std::string_view text, std::vector<std::string>& broken)
{
    try {
        const int frame = preview::parseFrame(text);
        // One leading minus is removed, so "-12" is plain, while "--12", "+5" and " 5" are not.
        const std::string digits(text.starts_with('-') ? text.substr(1) : text);
        const bool plain = !digits.empty() &&
                           digits.find_first_not_of("0123456789") == std::string::npos;
        if (!plain) broken.push_back("frame=" + std::string(text) + " was read");
        if (frame < -front::kLargestFrameNumber || frame > front::kLargestFrameNumber) {
            broken.push_back("frame " + std::to_string(frame) + " was read");
        }
        // The text is read again as a long long, so a value that had wrapped on its way into an
        // int would differ from this one.
        if (plain && std::strtoll(std::string(text).c_str(), nullptr, 10) != frame) {
            broken.push_back("frame=" + std::string(text) + " was read as " +
                             std::to_string(frame));
        }
    } catch (const BadRequest& error) {
        (void)preview::errorJson(error.what());
    }
}

}  // namespace

std::vector<std::string> drivePreviewRequest(std::span<const std::uint8_t> input)
{
    const std::vector<std::string_view> given = parts(input);
    std::vector<std::string> broken;
    try {
        checkGuard(given[0], broken);
        checkRenderRequest(given[1], broken);
        checkFrame(given[2], broken);
        // The fourth part can hold any bytes, and the result must still parse as JSON. If it does
        // not, parse throws and the handler below records it.
        const std::string message = preview::errorJson(std::string(given[3]));
        if (!json::parse(message).contains("error")) broken.push_back("an error without error");
    } catch (const std::exception& error) {
        broken.push_back(std::string("an exception escaped: ") + error.what());
    }
    return broken;
}

}  // namespace vekt::fuzzing
