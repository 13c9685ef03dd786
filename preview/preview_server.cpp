#include "preview/preview_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iomanip>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>

#include "front/errors.h"
#include "front/frame_render.h"
#include "image_files/file_error.h"
#include "preview/allowed_files.h"
#include "preview/page_assets.h"
#include "preview/preview_requests.h"
#include "preview/viewer_routes.h"

namespace vekt::preview {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Limits measured against the attacks of the hostile tests (see the README's preview section).
// Connection threads are cheap while they wait; enough of them outlast idle and slow clients.
constexpr std::size_t kConnectionThreads = 64;
constexpr std::size_t kConnectionsWaiting = 64;
// Waiting for a request on an open connection, first or next, looking every kIdleLook whether
// other connections wait for its thread.
constexpr auto kIdleTime = 2s;
constexpr auto kIdleLook = 100ms;
// Reading one request, line, headers and body, from when it starts.
constexpr auto kRequestTime = 5s;
// Writing one response, and the longest a write may wait for the client to read.
constexpr auto kResponseTime = 20s;
constexpr auto kStallTime = 5s;
// After a refusal whose body was not read, the rest is read and dropped for this long, so
// that the client reads the answer rather than a reset connection.
constexpr auto kLingerTime = 1s;
constexpr std::size_t kRequestsPerConnection = 1000;
// Requests rendering or waiting to: past them, a request for the renderer is told to retry.
constexpr int kRendersWaiting = 6;
// Frames being sent, in all: what readers that do not read can hold, in memory and in threads.
constexpr std::size_t kBytesInFlight = 128u << 20;
constexpr std::size_t kFramesInFlight = 16;
constexpr std::size_t kSendPiece = 1u << 20;

// A fixed number of threads serving connections, and a short queue of those waiting: when it
// is full, new connections wait in the listening socket's backlog rather than costing memory.
class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool()
    {
        for (std::size_t i = 0; i < kConnectionThreads; ++i)
            workers_.emplace_back([this] { work(); });
    }

    ~BoundedPool() override { shutdown(); }

    void enqueue(std::function<void()> job) override
    {
        std::unique_lock lock(mutex_);
        roomLeft_.wait(lock, [this] { return jobs_.size() < kConnectionsWaiting || stopping_; });
        jobs_.push_back(std::move(job));
        waiting_ = jobs_.size();
        jobWaiting_.notify_one();
    }

    // Whether accepted connections wait for a thread.
    static bool connectionsWaiting() { return waiting_.load() > 0; }

    // Serves the connections already accepted, then ends the threads.
    void shutdown() override
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        jobWaiting_.notify_all();
        roomLeft_.notify_all();
        for (std::thread& worker : workers_) {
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
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                waiting_ = jobs_.size();
            }
            roomLeft_.notify_one();
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable jobWaiting_;
    std::condition_variable roomLeft_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    static inline std::atomic<std::size_t> waiting_{0};
};

// Waits until `socket` can be read (POLLIN) or written (POLLOUT), at most until `deadline`.
bool ready(int socket, short event, Clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd wait{socket, event, 0};
        const int got = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (got > 0) return (wait.revents & (event | POLLHUP | POLLERR)) != 0;
        if (got == 0 || errno != EINTR) return false;
    }
}

std::pair<std::string, int> addressOf(int socket, bool peer)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* named = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(socket, named, &length) : ::getsockname(socket, named, &length)) !=
        0) {
        return {"", 0};
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        return {text, ntohs(in6->sin6_port)};
    }
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text);
    return {text, ntohs(in4->sin_port)};
}

// One client connection, its reads and writes bounded in time as a whole per request, not
// only per call: a client sending a byte a second, or reading one, is cut off in the end.
class ConnectionStream : public httplib::Stream {
public:
    explicit ConnectionStream(int socket) : socket_(socket) {}

    // Whether a request starts within kIdleTime. An idle connection gives its thread up at
    // once to connections waiting for one.
    bool awaitRequest() const
    {
        if (start_ < end_) return true;
        const auto until = Clock::now() + kIdleTime;
        while (Clock::now() < until) {
            if (ready(socket_, POLLIN, std::min(until, Clock::now() + kIdleLook))) return true;
            if (BoundedPool::connectionsWaiting()) return false;
        }
        return false;
    }

    void startRequest()
    {
        readBy_ = Clock::now() + kRequestTime;
        writeBy_.reset();
        bytesRead_ = 0;
    }

    // Reads and drops what the client still sends, briefly, then closes.
    void closeGently()
    {
        ::shutdown(socket_, SHUT_WR);
        const auto until = Clock::now() + kLingerTime;
        char drop[4096];
        std::size_t dropped = 0;
        while (dropped < kLargestRequestBody * 16 && ready(socket_, POLLIN, until)) {
            const ssize_t got = ::recv(socket_, drop, sizeof drop, 0);
            if (got <= 0) break;
            dropped += static_cast<std::size_t>(got);
        }
        ::close(socket_);
    }

    bool is_readable() const override { return start_ < end_ || ready(socket_, POLLIN, readBy_); }
    bool is_writable() const override { return ready(socket_, POLLOUT, writeWait()); }

    ssize_t read(char* into, size_t size) override
    {
        if (start_ == end_) {
            if (bytesRead_ >= kLargestRequestHead + kLargestRequestBody) return -1;
            if (!ready(socket_, POLLIN, readBy_)) return -1;
            const ssize_t got = ::recv(socket_, buffer_, sizeof buffer_, 0);
            if (got <= 0) return got;
            start_ = 0;
            end_ = static_cast<std::size_t>(got);
            bytesRead_ += end_;
        }
        const std::size_t taken = std::min(size, end_ - start_);
        std::memcpy(into, buffer_ + start_, taken);
        start_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* from, size_t size) override
    {
        if (!ready(socket_, POLLOUT, writeWait())) return -1;
        return ::send(socket_, from, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        std::tie(ip, port) = addressOf(socket_, true);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        std::tie(ip, port) = addressOf(socket_, false);
    }
    socket_t socket() const override { return socket_; }

private:
    // A client that stops reading is cut off within kStallTime, one that reads slowly within
    // kResponseTime.
    Clock::time_point writeWait() const
    {
        const auto now = Clock::now();
        if (!writeBy_) writeBy_ = now + kResponseTime;
        return std::min(*writeBy_, now + kStallTime);
    }

    int socket_;
    Clock::time_point readBy_ = Clock::now() + kRequestTime;
    mutable std::optional<Clock::time_point> writeBy_;
    std::size_t bytesRead_ = 0;
    char buffer_[4096];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// A place among the requests that use the renderer; held by the connection's thread until its
// request is answered.
class RendererPlace {
public:
    static bool take()
    {
        if (held_) return true;
        if (++taken_ > kRendersWaiting) {
            --taken_;
            return false;
        }
        held_ = true;
        return true;
    }
    static void giveBack()
    {
        if (!held_) return;
        held_ = false;
        --taken_;
    }

private:
    static inline std::atomic<int> taken_{0};
    static inline thread_local bool held_ = false;
};

// A frame being sent, counted against kFramesInFlight and its bytes against kBytesInFlight
// while a response holds it.
class BytesInFlight {
public:
    BytesInFlight(const BytesInFlight&) = delete;
    BytesInFlight& operator=(const BytesInFlight&) = delete;
    ~BytesInFlight()
    {
        const std::lock_guard lock(mutex_);
        bytes_ -= held_;
        --frames_;
    }

    // Null when they would be more than the limits.
    static std::shared_ptr<BytesInFlight> take(std::size_t bytes)
    {
        const std::lock_guard lock(mutex_);
        if (frames_ >= kFramesInFlight || bytes_ + bytes > kBytesInFlight) return nullptr;
        bytes_ += bytes;
        ++frames_;
        return std::shared_ptr<BytesInFlight>(new BytesInFlight(bytes));
    }

private:
    explicit BytesInFlight(std::size_t bytes) : held_(bytes) {}

    std::size_t held_;
    static inline std::mutex mutex_;
    static inline std::size_t bytes_ = 0;
    static inline std::size_t frames_ = 0;
};

// Set by the guard on the connection's thread when it answers a request whose body it did not
// read: what follows on that connection is the rest of that body, not a request.
thread_local bool connectionEnds = false;

void endConnectionAfter(httplib::Response& response)
{
    response.set_header("Connection", "close");
    connectionEnds = true;
}

// httplib's server, serving each connection through a ConnectionStream.
class PreviewHttpServer : public httplib::Server {
private:
    bool process_and_close_socket(socket_t socket) override
    {
        ConnectionStream stream(socket);
        for (std::size_t served = 0; served < kRequestsPerConnection; ++served) {
            if (svr_sock_ == INVALID_SOCKET || !stream.awaitRequest()) break;
            stream.startRequest();
            bool closed = false;
            const bool answered =
                process_request(stream, served + 1 == kRequestsPerConnection, closed, {});
            RendererPlace::giveBack();
            if (!answered || closed || std::exchange(connectionEnds, false)) break;
        }
        stream.closeGently();
        return true;
    }
};

void sendError(httplib::Response& response, int status, const std::string& message)
{
    response.status = status;
    response.set_content(errorJson(message), "application/json");
}

void sendBusy(httplib::Response& response, const std::string& why)
{
    sendError(response, 503, "the preview is busy (" + why + "); try again in a moment");
    response.set_header("Retry-After", "1");
}

// As a browser's encodeURIComponent writes it, so that decodeURIComponent reads it back.
std::string percentEncoded(const std::string& text)
{
    std::ostringstream out;
    out << std::hex << std::uppercase;
    for (unsigned char c : text) {
        if (std::isalnum(c) ||
            std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
            out << c;
        } else {
            out << '%' << std::setw(2) << std::setfill('0') << static_cast<int>(c);
        }
    }
    return out.str();
}

// The pixels' size, "X-Vekt-" `part` "Width" and "Height", and when they are a fraction of the
// frame, the step and the frame's own size.
void describeSize(httplib::Response& response, const DisplayFrame& frame, const std::string& part)
{
    const std::string name = "X-Vekt-" + part;
    response.set_header(name + "Width", std::to_string(frame.width));
    response.set_header(name + "Height", std::to_string(frame.height));
    if (frame.step == 1) return;
    response.set_header(name + "Step", std::to_string(frame.step));
    response.set_header(name + "Frame-Width", std::to_string(frame.frameWidth));
    response.set_header(name + "Frame-Height", std::to_string(frame.frameHeight));
}

// The headers that say what a frame answer holds, besides the pixels of `frame`.
void describeFrames(httplib::Response& response, const DisplayFrame& frame,
                    const DisplayFrame* source)
{
    describeSize(response, frame, "");
    response.set_header("Cache-Control", "no-store");
    sendClipping(response, frame, "X-Vekt-Clipped");
    std::string columns = frame.scopes ? std::to_string(frame.scopes->waveformColumns) : "";
    if (source != nullptr) {
        describeSize(response, *source, "Source-");
        sendClipping(response, *source, "X-Vekt-Source-Clipped");
        if (source->scopes) columns += "," + std::to_string(source->scopes->waveformColumns);
    }
    if (!columns.empty()) response.set_header("X-Vekt-Scope-Columns", columns);
}

// Sent from the frames themselves, a piece at a time, while their bytes are counted in flight:
// the pixels of the frame, then those of its source when given, then the scopes of each.
void sendFrames(httplib::Response& response, DisplayFrame frame,
                std::optional<DisplayFrame> source = std::nullopt)
{
    auto held = std::make_shared<std::pair<DisplayFrame, std::optional<DisplayFrame>>>(
        std::move(frame), std::move(source));
    std::vector<std::span<const std::byte>> pieces;
    std::vector<const DisplayFrame*> frames = {&held->first};
    if (held->second) frames.push_back(&*held->second);
    for (const DisplayFrame* shown : frames)
        pieces.push_back(std::as_bytes(std::span(shown->rgba)));
    for (const DisplayFrame* shown : frames) {
        if (shown->scopes) pieces.push_back(std::as_bytes(std::span(shown->scopes->counts)));
    }
    std::size_t total = 0;
    for (const auto& piece : pieces) total += piece.size();
    auto counted = BytesInFlight::take(total);
    if (!counted) {
        sendBusy(response, "too many frames are being sent");
        return;
    }
    describeFrames(response, held->first, held->second ? &*held->second : nullptr);
    response.set_content_provider(
        total, "application/octet-stream",
        [held, counted, pieces](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::size_t start = 0;
            for (const auto& piece : pieces) {
                if (offset < start + piece.size()) {
                    const std::size_t within = offset - start;
                    const auto* bytes = reinterpret_cast<const char*>(piece.data()) + within;
                    return sink.write(bytes, std::min({length, kSendPiece, piece.size() - within}));
                }
                start += piece.size();
            }
            return false;
        });
}

// Runs a handler, turning each way a request can fail into its status and message.
void answering(httplib::Response& response, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const RefusedPath& error) {
        sendError(response, 403, error.what());
    } catch (const BadRequest& error) {
        sendError(response, 400, error.what());
    } catch (const front::UsageError& error) {
        sendError(response, 400, error.what());
    } catch (const json::exception& error) {
        sendError(response, 400,
                  std::string("the request is not the JSON expected: ") + error.what());
    } catch (const image_files::FileError& error) {
        sendError(response, 404, error.what());
    } catch (const front::RenderError& error) {
        sendError(response, 500, error.what());
    } catch (const std::exception& error) {
        sendError(response, 500, error.what());
    }
}

int frameParameter(const httplib::Request& request)
{
    if (!request.has_param("frame")) return 0;
    return parseFrame(request.get_param_value("frame"));
}

bool isLoopback(const std::string& address)
{
    return address == "127.0.0.1" || address == "localhost" || address == "::1";
}

// Every request passes here before it is routed, whatever route it is for.
void guard(httplib::Server& server, const ServerOptions& options, const int& port)
{
    server.set_pre_routing_handler(
        [&options, &port](const httplib::Request& request, httplib::Response& response) {
            response.set_header("X-Content-Type-Options", "nosniff");
            response.set_header("X-Frame-Options", "DENY");
            response.set_header("Cross-Origin-Resource-Policy", "same-origin");
            response.set_header("Referrer-Policy", "no-referrer");
            response.set_header("Content-Security-Policy",
                                "default-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
                                "frame-ancestors 'none'; form-action 'self'; base-uri 'none'");
            if (const auto refused = refusal(request, isLoopback(options.address), port)) {
                sendError(response, refused->status, refused->message);
                if (refused->closeConnection) endConnectionAfter(response);
                return httplib::Server::HandlerResponse::Handled;
            }
            // The renderer answers one request at a time: the rest wait, but only a few.
            const bool light = !request.path.starts_with("/api/") || request.path == "/api/session";
            if (!light && !RendererPlace::take()) {
                sendBusy(response, "too many requests are waiting to render");
                // Its body is not read.
                if (request.has_header("Content-Length")) endConnectionAfter(response);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // Once answered, a request no longer waits for the renderer, however slowly it is read.
    server.set_post_routing_handler(
        [](const httplib::Request&, httplib::Response&) { RendererPlace::giveBack(); });
}

// The page, its assets and the session it starts from.
void routePage(httplib::Server& server, PreviewRenderer& renderer)
{
    server.Get(R"(/|/preview\.js|/viewer\.js|/preview\.css)",
               [](const httplib::Request& request, httplib::Response& response) {
                   const PageAsset* asset = findPageAsset(request.path);
                   response.set_content(asset->content.data(), asset->content.size(),
                                        std::string(asset->contentType).c_str());
               });
    server.Get("/api/session", [&renderer](const httplib::Request&, httplib::Response& response) {
        answering(response, [&] {
            response.set_header("Cache-Control", "no-store");
            // A file name that is not UTF-8 is shown with replacement characters.
            response.set_content(
                renderer.description().dump(-1, ' ', false, json::error_handler_t::replace),
                "application/json");
        });
    });
}

// A render's answer: its frames, then what the page shows beside them.
void sendRendered(httplib::Response& response, PreviewResult result)
{
    sendFrames(response, std::move(result.frame), std::move(result.source));
    std::ostringstream milliseconds;
    milliseconds << std::fixed << std::setprecision(2) << result.renderMilliseconds;
    response.set_header("X-Vekt-Render-Ms", milliseconds.str());
    response.set_header("X-Vekt-Command", percentEncoded(result.command));
    response.set_header("X-Vekt-Frame-Id", std::to_string(result.frameId));
    response.set_header("X-Vekt-Keyed-Values", percentEncoded(json(result.keyedValues).dump()));
    if (result.framesPerSecond) {
        std::ostringstream rate;
        rate << std::setprecision(6) << *result.framesPerSecond;
        response.set_header("X-Vekt-Frames-Per-Second", rate.str());
    }
}

// The frames: an input's as read, and a render's.
void routeFrames(httplib::Server& server, PreviewRenderer& renderer)
{
    server.Get(
        "/api/source", [&renderer](const httplib::Request& request, httplib::Response& response) {
            answering(response, [&] {
                if (!request.has_param("input")) throw BadRequest("say which input= to show");
                const std::string input = parseText(request.get_param_value("input"), "input=");
                const bool scopes =
                    request.has_param("scopes") && request.get_param_value("scopes") == "true";
                sendFrames(response, renderer.source(input, frameParameter(request),
                                                     viewFromQuery(request), scopes));
            });
        });
    server.Post(
        "/api/render", [&renderer](const httplib::Request& request, httplib::Response& response) {
            answering(response, [&] {
                if (!request.get_header_value("Content-Type").starts_with("application/json")) {
                    sendError(response, 415, "a render request is sent as application/json");
                    return;
                }
                sendRendered(response, renderer.render(parseRenderRequest(request.body)));
            });
        });
}

// Errors httplib finds itself, answered as ours are: JSON with a message.
void answerErrors(httplib::Server& server)
{
    server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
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
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            sendError(response, 500, "the server failed to answer");
        });
}

void route(httplib::Server& server, PreviewRenderer& renderer)
{
    routePage(server, renderer);
    routeFrames(server, renderer);
    routeViewer(server, renderer, answering);
    answerErrors(server);
}

}  // namespace

StopSignals::StopSignals()
{
    sigemptyset(&signals_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction current {};
        // A blocked signal would be waited for even when ignored.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&signals_, signal);
    }
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
}

StopSignals::~StopSignals()
{
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool StopSignals::waitFor(std::chrono::milliseconds time) const
{
    const timespec wait{static_cast<time_t>(time.count() / 1000),
                        static_cast<long>(time.count() % 1000) * 1000000L};
    return sigtimedwait(&signals_, nullptr, &wait) > 0;
}

void serve(PreviewRenderer& renderer, const ServerOptions& options, const StopSignals& signals,
           const std::function<void(const std::string& url)>& ready)
{
    PreviewHttpServer server;
    server.new_task_queue = [] { return new BoundedPool; };
    server.set_payload_max_length(kLargestRequestBody);
    // Only what the Keep-Alive header says: the connections keep their own times.
    server.set_keep_alive_timeout(
        std::chrono::duration_cast<std::chrono::seconds>(kIdleTime).count());
    server.set_keep_alive_max_count(kRequestsPerConnection);

    int port = options.port;
    guard(server, options, port);
    route(server, renderer);
    if (options.port == 0) {
        port = server.bind_to_any_port(options.address);
        if (port < 0) throw std::runtime_error("cannot listen on " + options.address);
    } else if (!server.bind_to_port(options.address, options.port)) {
        throw std::runtime_error("cannot listen on " + options.address + " port " +
                                 std::to_string(options.port) +
                                 " (is it taken? --port 0 takes any free port)");
    }
    const std::string host = options.address.find(':') != std::string::npos
                                 ? "[" + options.address + "]"
                                 : options.address;

    std::atomic<bool> finished{false};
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
    watcher.join();
}

}  // namespace vekt::preview
