/*
 * Feeds one input to the viewer's readers of queries and JSON and collects the rules they broke.
 * The text before the first newline is read as a query for a view and two coordinates, the rest as
 * JSON for a view and a file name. Each reader runs inside refusedWell, which tells a proper
 * refusal from another failure; what a reader accepts is then checked against its bounds.
 */
#include "tests/fuzz/viewer_request_driver.h"

#include <httplib.h>

#include <cmath>
#include <functional>

#include "preview/viewer_routes.h"

namespace vekt::fuzzing {

namespace {

using nlohmann::json;
using preview::BadRequest;

// Runs `step`; a refusal other than BadRequest breaks a rule.
bool refusedWell(std::vector<std::string>& broken, const char* what,
                 const std::function<void()>& step)
{
    // True means that the step ran to its end, even if it added a broken rule itself.
    try {
        step();
        return true;
    } catch (const BadRequest&) {
    } catch (const std::exception& error) {
        broken.push_back(std::string(what) + " failed as " + error.what());
    }
    return false;
}

void checkView(std::vector<std::string>& broken, const preview::ViewSettings& view)
{
    // Written as a negated range so that NaN is caught: it fails every comparison, and a plain
    // "greater than 20" would let it through.
    if (!(std::fabs(view.exposure) <= 20.0)) broken.push_back("an exposure out of bounds was taken");
    if (!(view.gamma >= 0.1 && view.gamma <= 10.0)) broken.push_back("a gamma out of bounds was taken");
    if (view.display.size() > 256) broken.push_back("a display name too long was taken");
}

}  // namespace

std::vector<std::string> driveViewerRequest(std::span<const std::uint8_t> input)
{
    std::vector<std::string> broken;
    const std::string text(input.begin(), input.end());
    // Without a newline the whole text is the query and the body is empty, which is not JSON, so
    // the checks end after the coordinates.
    const std::size_t newline = text.find('\n');
    const std::string query = text.substr(0, newline);
    const std::string body = newline == std::string::npos ? "" : text.substr(newline + 1);

    httplib::Request request;
    httplib::detail::parse_query_text(query, request.params);
    refusedWell(broken, "a query's view",
                [&] { checkView(broken, preview::viewFromQuery(request)); });
    for (const char* axis : {"x", "y"}) {
        refusedWell(broken, "a coordinate", [&] {
            const int value = preview::coordinateParameter(request, axis);
            if (value < 0 || value > 65536)
                broken.push_back("a coordinate out of bounds was taken");
        });
    }

    // The false asks for a discarded value in place of an exception.
    const json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return broken;
    refusedWell(broken, "a render's view", [&] {
        // An array as the body makes value() throw a json type error. It has to be caught here, as
        // refusedWell would report it as a failure.
        try {
            checkView(broken, preview::viewFromJson(parsed.value("view", json::object())));
        } catch (const json::exception& error) {
            // The server answers these as requests that are not the JSON expected.
            (void)error;
        }
    });
    if (parsed.is_object() && parsed.contains("name") && parsed["name"].is_string()) {
        const std::string name = parsed["name"].get<std::string>();
        const bool taken =
            refusedWell(broken, "a saved frame's name", [&] { preview::checkSavedName(name); });
        if (taken && (name.find('/') != std::string::npos || name.empty() || name.front() == '.' ||
                      name.size() > 128 || name.find('\0') != std::string::npos)) {
            broken.push_back("the file name \"" + name + "\" was taken");
        }
    }
    return broken;
}

}  // namespace vekt::fuzzing
