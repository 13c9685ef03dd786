/*
 * Serves the preview page and its JSON and pixel routes over HTTP until SIGINT or SIGTERM arrives.
 * serve() sets the limits, registers the routes, binds the port and then blocks, while a watcher
 * thread polls StopSignals and stops the server. Connections run on the threads of a BoundedPool,
 * so handlers run concurrently and share one PreviewRenderer by reference. The API handlers run
 * inside answering(), which turns exceptions into JSON errors. StopSignals has to exist before the
 * threads start, because they inherit the signal mask it sets.
 */
#include "cli/preview/preview_server.h"

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <iomanip>
#include <sstream>
#include <thread>

#include "cli/errors.h"
#include "cli/file_error.h"
#include "cli/frame_render.h"
#include "cli/preview/allowed_files.h"
#include "cli/preview/page_assets.h"
#include "cli/preview/viewer_routes.h"

namespace vekt::cli::preview {

namespace {

using nlohmann::json;

// A keep-alive connection holds its thread between requests, so idle connections count against
// these 8 too.
constexpr std::size_t kConnectionThreads = 8;
constexpr std::size_t kConnectionsWaiting = 16;
constexpr std::size_t kLargestRequest = 64 * 1024;
constexpr std::size_t kLongestText = 4096;

// A fixed number of threads serving connections, and a short queue of those waiting: when it
// is full, new connections wait in the listening socket's backlog rather than costing memory.
class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool()
    {
        // The threads start in the constructor's body, when the mutex, queue and flag that work()
        // uses are already initialised.
        for (std::size_t i = 0; i < kConnectionThreads; ++i)
            workers_.emplace_back([this] { work(); });
    }

    ~BoundedPool() override { shutdown(); }

    void enqueue(std::function<void()> job) override
    {
        std::unique_lock lock(mutex_);
        // stopping_ also ends the wait, so that shutdown() does not leave a caller stuck on a full
        // queue.
        roomLeft_.wait(lock, [this] { return jobs_.size() < kConnectionsWaiting || stopping_; });
        jobs_.push_back(std::move(job));
        jobWaiting_.notify_one();
    }

    // Serves the connections already accepted, then ends the threads.
    void shutdown() override
    {
        {
            const std::lock_guard lock(mutex_);
            // Set under the mutex, so that a worker which has tested its condition but is not yet
            // asleep cannot miss the notification.
            stopping_ = true;
        }
        jobWaiting_.notify_all();
        roomLeft_.notify_all();
        for (std::thread& worker : workers_) {
            // A joined thread is no longer joinable, so a second call, such as the destructor's
            // after the server's own, joins nothing twice.
            if (worker.joinable()) worker.join();
        }
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                jobWaiting_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
                // The wait ends with an empty queue only when stopping, so jobs already queued are
                // still run before a thread ends.
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // The lock is released by now, so other threads can add or take jobs while this one
            // runs. One place was freed, hence one wake-up.
            roomLeft_.notify_one();
            job();
        }
    }

    // Guards jobs_ and stopping_. Workers sleep on jobWaiting_, callers of enqueue() on roomLeft_.
    std::mutex mutex_;
    std::condition_variable jobWaiting_;
    std::condition_variable roomLeft_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Replaces a body set earlier but leaves other headers already set in place.
void sendError(httplib::Response& response, int status, const std::string& message)
{
    response.status = status;
    response.set_content(json{{"error", message}}.dump(), "application/json");
}

// As a browser's encodeURIComponent writes it, so that decodeURIComponent reads it back.
std::string percentEncoded(const std::string& text)
{
    std::ostringstream out;
    out << std::hex << std::uppercase;
    // Unsigned, because std::isalnum is undefined for the negative values a plain char may hold.
    for (unsigned char c : text) {
        if (std::isalnum(c) ||
            std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
            out << c;
        } else {
            // The width lasts for one output only, so it is set for each byte; the zero fill makes
            // a line break %0A rather than % A. The cast makes the stream print a number instead
            // of the character.
            out << '%' << std::setw(2) << std::setfill('0') << static_cast<int>(c);
        }
    }
    return out.str();
}

// The body is bare pixels, so the size has to travel in headers: a 1920x1080 frame is 8,294,400
// bytes. set_content copies them, so the frame may be a temporary, as in the source route.
void sendFrame(httplib::Response& response, const DisplayFrame& frame)
{
    response.set_header("X-Vekt-Width", std::to_string(frame.width));
    response.set_header("X-Vekt-Height", std::to_string(frame.height));
    response.set_header("Cache-Control", "no-store");
    sendClipping(response, frame);
    response.set_content(reinterpret_cast<const char*>(frame.rgba.data()), frame.rgba.size(),
                         "application/octet-stream");
}

std::string boundedText(const json& value, const char* what)
{
    // A value that is not a string throws json::exception, which answering() reports as 400. The
    // length is in bytes: 4096 pass, 4097 are refused.
    std::string text = value.get<std::string>();
    if (text.size() > kLongestText) throw BadRequest(std::string(what) + " is too long");
    return text;
}

std::vector<std::string> textList(const json& request, const char* key, const char* what)
{
    // A missing key gives an empty list, but a key holding null is not an array and is refused.
    const json list = request.value(key, json::array());
    if (!list.is_array()) throw BadRequest(std::string(key) + " is not a list");
    std::vector<std::string> texts;
    for (const json& item : list) texts.push_back(boundedText(item, what));
    return texts;
}

PreviewRequest parseRequest(const std::string& body)
{
    // Malformed JSON throws here and a missing effect throws in at(); both are json::exception and
    // become a 400.
    const json parsed = json::parse(body);
    if (!parsed.is_object()) throw BadRequest("the request is not a JSON object");
    PreviewRequest request;
    request.effect = boundedText(parsed.at("effect"), "the effect's name");
    request.inputs = textList(parsed, "inputs", "an input's name");
    request.size = boundedText(parsed.value("size", json("")), "the size");
    request.frame = wholeNumber(parsed, "frame", 0);
    request.settings = textList(parsed, "settings", "a setting");
    request.view = viewFromJson(parsed.value("view", json::object()));
    request.ahead = wholeNumber(parsed, "ahead", 0);
    return request;
}

// Runs a handler, turning each way a request can fail into its status and message.
void answering(httplib::Response& response, const std::function<void()>& handler)
{
    // The clauses are tried in order, so std::exception has to stay last or it would take the
    // errors meant for the others.
    try {
        handler();
    } catch (const RefusedPath& error) {
        sendError(response, 403, error.what());
    } catch (const BadRequest& error) {
        sendError(response, 400, error.what());
    } catch (const UsageError& error) {
        sendError(response, 400, error.what());
    } catch (const json::exception& error) {
        sendError(response, 400,
                  std::string("the request is not the JSON expected: ") + error.what());
    } catch (const FileError& error) {
        sendError(response, 404, error.what());
    } catch (const RenderError& error) {
        sendError(response, 500, error.what());
    } catch (const std::exception& error) {
        sendError(response, 500, error.what());
    }
}

int frameParameter(const httplib::Request& request)
{
    if (!request.has_param("frame")) return 0;
    const std::string text = request.get_param_value("frame");
    int frame = 0;
    // from_chars stops at the first character it cannot use, so the end is checked as well: "12"
    // gives 12, while "12a" stops at the a and is refused. A number too large for an int sets the
    // error. A minus sign is accepted, so negative frames reach the renderer.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frame);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw BadRequest("frame=" + text + " is not a frame number");
    }
    return frame;
}

bool isLoopback(const std::string& address)
{
    // Compares exact spellings; for an address not listed here, route() does not check the Host
    // header.
    return address == "127.0.0.1" || address == "localhost" || address == "::1";
}

// Names a browser on this machine uses for a loopback server. Others are refused, so that a
// web site whose name is made to point at 127.0.0.1 cannot read the preview.
bool loopbackHost(const std::string& host, int port)
{
    // The port is part of the match: on port 8123, "localhost:8123" passes and "localhost:9000"
    // does not.
    const std::string suffix = ":" + std::to_string(port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
        if (host == name + suffix) return true;
    }
    return false;
}

// The handlers keep references to renderer, options and port, which must therefore outlive the
// listening. The port may still be 0 at this point; serve() stores the bound number before
// listening, and the Host check reads it through the reference.
void route(httplib::Server& server, PreviewRenderer& renderer, const ServerOptions& options,
           const int& port)
{
    server.set_pre_routing_handler([&options, &port](const httplib::Request& request,
                                                     httplib::Response& response) {
        // This runs before a route is matched: Handled ends the request with the 403, Unhandled
        // passes it on.
        if (isLoopback(options.address) && !loopbackHost(request.get_header_value("Host"), port)) {
            sendError(response, 403, "this preview answers only to 127.0.0.1 and localhost");
            return httplib::Server::HandlerResponse::Handled;
        }
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Content-Security-Policy",
                            "default-src 'self'; style-src 'self'; img-src 'self' data: blob:");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The pattern admits just these four paths, so a path added here needs a page asset of its
    // own.
    server.Get(R"(/|/preview\.js|/viewer\.js|/preview\.css)",
               [](const httplib::Request& request, httplib::Response& response) {
                   const PageAsset* asset = findPageAsset(request.path);
                   response.set_content(asset->content.data(), asset->content.size(),
                                        std::string(asset->contentType).c_str());
               });
    server.Get("/api/session", [&renderer](const httplib::Request&, httplib::Response& response) {
        answering(response, [&] {
            // The description counts the OpenCL programs built so far, so a cached copy would go
            // stale.
            response.set_header("Cache-Control", "no-store");
            response.set_content(renderer.description().dump(), "application/json");
        });
    });
    server.Get("/api/source",
               [&renderer](const httplib::Request& request, httplib::Response& response) {
                   answering(response, [&] {
                       if (!request.has_param("input"))
                           throw BadRequest("say which input= to show");
                       sendFrame(response, renderer.source(request.get_param_value("input"),
                                                           frameParameter(request),
                                                           viewFromQuery(request)));
                   });
               });
    server.Post(
        "/api/render", [&renderer](const httplib::Request& request, httplib::Response& response) {
            answering(response, [&] {
                // Tested as a prefix, so that "application/json; charset=utf-8" passes. Browsers
                // send this type across origins only after a CORS preflight, which no route here
                // grants.
                if (!request.get_header_value("Content-Type").starts_with("application/json")) {
                    sendError(response, 415, "a render request is sent as application/json");
                    return;
                }
                // Rendering ends before the response is touched, so a failed render carries no
                // frame headers.
                const PreviewResult result = renderer.render(parseRequest(request.body));
                sendFrame(response, result.frame);
                std::ostringstream milliseconds;
                milliseconds << std::fixed << std::setprecision(2) << result.renderMilliseconds;
                response.set_header("X-Vekt-Render-Ms", milliseconds.str());
                response.set_header("X-Vekt-Command", percentEncoded(result.command));
                response.set_header("X-Vekt-Frame-Id", std::to_string(result.frameId));
                response.set_header("X-Vekt-Keyed-Values", percentEncoded(json(result.keyedValues).dump()));
            });
        });
    routeViewer(server, renderer, answering);
    server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
        // The library also calls this for errors that sendError() has already described, so an
        // existing body is kept. What remains are its own refusals, such as 413 for a body over
        // kLargestRequest.
        if (!response.body.empty()) return;
        if (response.status == 404) {
            sendError(response, 404, "nothing is served at " + request.path);
        } else if (response.status == 413) {
            sendError(response, 413, "the request is too large");
        } else if (response.status == 414) {
            sendError(response, 414, "the request's address is too long");
        } else if (response.status == 400) {
            sendError(response, 400, "the request is malformed or its headers too long");
        } else {
            sendError(response, response.status, "the request could not be served");
        }
    });
    // Takes what answering() does not: exceptions from routes outside it, and thrown objects not
    // derived from std::exception.
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            sendError(response, 500, "the server failed to answer");
        });
}

}  // namespace

StopSignals::StopSignals()
{
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // Blocked signals stay pending instead of ending the process, so waitFor() can collect them.
    // The mask is the calling thread's, and only threads started afterwards inherit it.
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
}

StopSignals::~StopSignals()
{
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool StopSignals::waitFor(std::chrono::milliseconds time) const
{
    // Splits the time because the nanoseconds must stay below one second: 1500 ms becomes 1 s and
    // 500,000,000 ns.
    const timespec wait{static_cast<time_t>(time.count() / 1000),
                        static_cast<long>(time.count() % 1000) * 1000000L};
    // The call returns the signal's number, or -1 on a timeout or interruption; both of those give
    // false.
    return sigtimedwait(&signals_, nullptr, &wait) > 0;
}

void serve(PreviewRenderer& renderer, const ServerOptions& options, const StopSignals& signals,
           const std::function<void(const std::string& url)>& ready)
{
    httplib::Server server;
    // The server owns the pool and deletes it when listening ends.
    server.new_task_queue = [] { return new BoundedPool; };
    server.set_payload_max_length(kLargestRequest);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(10, 0);
    server.set_keep_alive_timeout(5);
    server.set_keep_alive_max_count(1000);

    int port = options.port;
    route(server, renderer, options, port);
    // The system picks the port here, and the Host check and the URL need that number rather than
    // 0.
    if (options.port == 0) {
        port = server.bind_to_any_port(options.address);
        if (port < 0) throw std::runtime_error("cannot listen on " + options.address);
    } else if (!server.bind_to_port(options.address, options.port)) {
        throw std::runtime_error("cannot listen on " + options.address + " port " +
                                 std::to_string(options.port) +
                                 " (is it taken? --port 0 takes any free port)");
    }
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1"
    // becomes "[::1]".
    const std::string host = options.address.find(':') != std::string::npos
                                 ? "[" + options.address + "]"
                                 : options.address;

    std::atomic<bool> finished{false};
    // The short wait lets the thread notice finished within about 200 ms when listening ends
    // without a signal.
    std::thread watcher([&] {
        while (!finished) {
            if (signals.waitFor(std::chrono::milliseconds(200))) {
                server.stop();
                return;
            }
        }
    });
    ready("http://" + host + ":" + std::to_string(port) + "/");
    server.listen_after_bind();
    finished = true;
    // Joined before returning, because the watcher refers to server and finished, which are
    // locals.
    watcher.join();
}

}  // namespace vekt::cli::preview
