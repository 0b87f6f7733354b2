/*
 * Implements a small HTTP/1.x server on Boost.Asio and Beast that splits work between two threads.
 * bind parses an IPv4 address, opens the listening socket and starts an I/O thread that accepts
 * connections. Each Connection reads a head and a body under size limits and a read timeout, and
 * answers malformed or oversized requests itself. Each complete request goes onto Core's
 * mutex-guarded queue, where receive on the caller's thread takes it. respond serialises the
 * reply, posts the write back to the I/O thread and waits for its outcome; after a keep-alive
 * reply the connection reads its next request.
 */
#include "net/http_server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <future>
#include <list>
#include <mutex>
#include <thread>

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Sent as the Server header of every serialised response.
constexpr std::string_view server_name = "quorvi-desktop";
// Body of the 505 reply. It is sent both when the parser refuses a later version and when a parsed
// head carries a version other than 1.0 or 1.1.
constexpr std::string_view version_not_supported_text = "This server only supports HTTP versions 1.0 and 1.1";

bool iequals(std::string_view a, std::string_view b) {
    return beast::iequals(a, b);
}

// True when a comma-separated header value lists `token` (case-insensitive).
bool lists_token(std::string_view value, std::string_view token) {
    // Each item is compared without regard to case, so a TE value of "trailers, Chunked" lists
    // chunked.
    for (const auto& item : http::token_list(value))
        if (iequals(item, token)) return true;
    return false;
}

}  // namespace

// Formats the time in UTC as the fixed-width HTTP date, taking weekday and month by table index
// from gmtime_r, so tm_wday 0 gives "Sun" and tm_mon 0 gives "Jan". The 32-byte buffer holds the
// 29 characters plus the terminator.
std::string imf_fixdate(std::chrono::system_clock::time_point time) {
    // Day and month names are fixed English text, whatever the process locale.
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// Every response starts with a plain-text Content-Type, which header() replaces rather than
// duplicates when a handler sets its own.
Response::Response(std::string body) : m_body(std::move(body)) {
    m_headers.emplace_back("Content-Type", "text/plain; charset=UTF-8");
}

Response& Response::status(unsigned code) {
    m_status = code;
    return *this;
}

// Content-Type is matched without regard to case and overwritten in place, so a response never
// carries two. Any other name is appended even if it is already present, and repeated headers keep
// the order of the calls.
Response& Response::header(std::string name, std::string value) {
    if (iequals(name, "Content-Type")) {
        const auto present = std::find_if(m_headers.begin(), m_headers.end(),
                                          [](const auto& h) { return iequals(h.first, "Content-Type"); });
        if (present != m_headers.end()) {
            present->second = std::move(value);
            return *this;
        }
    }
    m_headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

std::string serialize_response(const Response& response, std::string_view method, unsigned version,
                               bool chunked) {
    const auto status = static_cast<http::status>(response.status());
    std::string out = version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    out += std::to_string(response.status()) + ' ' + std::string(http::obsolete_reason(status)) + "\r\n";
    out += "Server: " + std::string(server_name) + "\r\n";
    out += "Date: " + imf_fixdate(std::chrono::system_clock::now()) + "\r\n";
    for (const auto& [name, value] : response.headers()) out += name + ": " + value + "\r\n";
    const std::string& body = response.body();
    out += chunked ? std::string("Transfer-Encoding: chunked\r\n")
                   : "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "\r\n";
    // A HEAD reply keeps the Content-Length of the body it would have had, but sends no body.
    if (method == "HEAD") return out;
    if (!chunked) return out + body;
    if (!body.empty()) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", body.size());
        out += size + body + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Linear, case-insensitive search that returns the first field with that name. The view points
// into the Request's own storage, so it is valid only while the Request lives.
std::optional<std::string_view> Request::header(std::string_view name) const {
    for (const auto& [key, value] : m_headers)
        if (iequals(key, name)) return value;
    return std::nullopt;
}

// What the I/O thread and the receiving thread share.
// Members that connections touch come before the I/O context, so that they
// outlive the handlers it destroys.
struct Server::Core {
    // Set by bind before the I/O thread starts, and only read afterwards, from both threads.
    Limits limits;
    // Incremented by each Connection constructor and decremented once through uncount; the accept
    // handler reads it to enforce max_connections.
    std::atomic<std::size_t> open_connections{0};
    // Connections waiting for a request head or body, longest waiting first (I/O thread only).
    std::list<std::weak_ptr<Connection>> waiting;

    std::mutex mutex;
    std::condition_variable arrived;
    // Complete requests awaiting receive. Each holds a shared_ptr to its Connection, which keeps
    // that connection alive until the reply is written.
    std::deque<Request> queue;
    // Cleared when accepting stops; receive then hands out whatever is queued, and after that
    // returns nothing.
    bool accepting = true;

    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread io_thread;

    // Called on the I/O thread. It notifies after releasing the lock, so the woken receiver does
    // not block on it again.
    void enqueue(Request request) {
        {
            const std::lock_guard lock(mutex);
            queue.push_back(std::move(request));
        }
        arrived.notify_one();
    }

    // Wakes every waiting receive, so each can find the queue empty and return nothing.
    void stop_accepting() {
        {
            const std::lock_guard lock(mutex);
            accepting = false;
        }
        arrived.notify_all();
    }

    void accept();
};

// Each connection is owned by the shared_ptrs that its pending handlers and its queued Request
// hold; when the last one goes, the destructor gives up its place in the count. Its stream is used
// only on the I/O thread.
struct Connection : std::enable_shared_from_this<Connection> {
    Connection(Server::Core& core, tcp::socket socket) : core(core), stream(std::move(socket)) {
        ++core.open_connections;
    }
    ~Connection() { uncount(); }

    // A connection counts against the cap until it is closed.
    void uncount() {
        // exchange makes the decrement happen once, although both close and the destructor call
        // this; a connection that was closed and is destroyed later is not subtracted twice.
        if (!counted.exchange(false)) return;
        --core.open_connections;
    }

    Server::Core& core;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    // Rebuilt for each request on the connection, since one Beast parser reads one message.
    std::optional<http::request_parser<http::string_body>> parser;
    // Meaningful only while is_waiting is true; std::list iterators stay valid while other entries
    // are added or removed.
    std::list<std::weak_ptr<Connection>>::iterator waiting_entry;
    bool is_waiting = false;
    std::atomic<bool> counted{true};

    // Arms the head read: a head over max_head_bytes fails with header_limit, and the body limit
    // is set now so that an oversized declared body can be refused as soon as the head is read.
    void read_head() {
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(core.limits.max_head_bytes));
        parser->body_limit(core.limits.max_body_bytes);
        start_waiting();
        http::async_read_header(stream, buffer, *parser,
                                [self = shared_from_this()](beast::error_code error, std::size_t) {
                                    self->stop_waiting();
                                    self->on_head(error);
                                });
    }

    // Appends to the waiting list, so the front is always the connection that has waited longest,
    // and starts the read timeout that ends a stalled read.
    void start_waiting() {
        core.waiting.push_back(weak_from_this());
        waiting_entry = std::prev(core.waiting.end());
        is_waiting = true;
        stream.expires_after(core.limits.read_timeout);
    }

    // Guarded by is_waiting, so the entry is erased at most once, even after accept has already
    // popped it for eviction.
    void stop_waiting() {
        if (!is_waiting) return;
        core.waiting.erase(waiting_entry);
        is_waiting = false;
    }

    // Errors are handled in order: over-limit heads and bodies get 431 or 413, a peer that left or
    // timed out is closed without a reply, a version above 1.1 gets 505, and any other parse error
    // gets 400.
    void on_head(beast::error_code error) {
        if (error == http::error::header_limit) return fail(431, "Request Header Fields Too Large");
        if (error == http::error::body_limit) return fail(413, "Payload Too Large");
        if (error == http::error::end_of_stream || error == beast::error::timeout ||
            error == asio::error::operation_aborted || error == asio::error::eof ||
            error == asio::error::connection_reset)
            return close();
        if (error == http::error::bad_version && asks_for_a_later_version()) {
            return fail(505, std::string(version_not_supported_text));
        }
        if (error) return fail(400, "Bad Request");

        const auto& head = parser->get();
        // Also refuses versions the parser accepts but this server does not; for example, HTTP/0.9
        // parses as 9 and gets 505.
        if (head.version() != 10 && head.version() != 11)
            return fail(505, std::string(version_not_supported_text));
        const auto expect = head[http::field::expect];
        // Only 100-continue is accepted as an expectation; any other value is refused with 417.
        if (!expect.empty() && !iequals(expect, "100-continue")) return fail(417, "Expectation Failed");
        // A 1.0 client, or a request with nothing left to read, gets no interim response.
        if (!expect.empty() && head.version() == 11 && !parser->is_done()) {
            // The client waits for this before it sends the body.
            auto interim = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
            stream.expires_after(core.limits.read_timeout);
            return asio::async_write(
                stream, asio::buffer(*interim),
                [self = shared_from_this(), interim](beast::error_code error, std::size_t) {
                    if (error) return self->close();
                    self->read_body();
                });
        }
        read_body();
    }

    // True when the request line is well formed but names HTTP/x.y above 1.1,
    // which the parser refuses like any malformed version.
    bool asks_for_a_later_version() const {
        // Reads the raw request line in the buffer, because the parser reports only bad_version.
        // rfind finds the last space; with no space, npos + 1 wraps to 0 and the whole line is
        // taken. "HTTP/2.0" gives 2*10+0 = 20 > 11 and a 505, "HTTP/1.1" gives 11 and stays a 400,
        // and the nine-character "HTTP/10.0" is not counted.
        const std::string_view received(static_cast<const char*>(buffer.data().data()), buffer.size());
        const std::string_view line = received.substr(0, received.find("\r\n"));
        const std::string_view version = line.substr(line.rfind(' ') + 1);
        return version.size() == 8 && version.starts_with("HTTP/") && std::isdigit(version[5]) &&
               version[6] == '.' && std::isdigit(version[7]) &&
               (version[5] - '0') * 10 + (version[7] - '0') > 11;
    }

    // The body read gets its own waiting entry and timeout, so a client that stalls mid-body can
    // be evicted and times out like one that stalls in its head.
    void read_body() {
        start_waiting();
        http::async_read(
            stream, buffer, *parser, [self = shared_from_this()](beast::error_code error, std::size_t) {
                self->stop_waiting();
                if (error == http::error::body_limit) return self->fail(413, "Payload Too Large");
                if (error == beast::error::timeout || error == asio::error::eof ||
                    error == http::error::partial_message || error == asio::error::connection_reset)
                    return self->close();
                if (error) return self->fail(400, "Bad Request");
                self->deliver();
            });
    }

    void deliver() {
        // The timer is disabled because the request may wait in the queue or with the caller for
        // any length of time. The connection is no longer in the waiting list, so accept cannot
        // evict it meanwhile.
        stream.expires_never();
        auto message = parser->release();
        Request request;
        request.m_method = std::string(message.method_string());
        request.m_target = std::string(message.target());
        request.m_version = message.version();
        for (const auto& field : message) request.m_headers.emplace_back(field.name_string(), field.value());
        request.m_body = std::move(message.body());
        request.m_keep_alive = message.keep_alive();
        // The Request carries the connection, so respond can later write the reply on it.
        request.m_connection = shared_from_this();
        core.enqueue(std::move(request));
    }

    // Answers a request that never reaches the caller, and closes.
    void fail(unsigned status, std::string text) {
        // Replies in 1.0 only when a 1.0 head was parsed, and in 1.1 otherwise. The empty method
        // means the body is always sent, and keep-alive false closes the connection after the
        // write.
        const unsigned version =
            parser && parser->is_header_done() && parser->get().version() == 10 ? 10 : 11;
        Response response(std::move(text));
        response.status(status);
        write(serialize_response(response, "", version, false), false, [](bool) {});
    }

    void write(std::string bytes, bool keep_alive, std::function<void(bool)> done) {
        // Shared with the handler so the bytes outlive the asynchronous write.
        auto data = std::make_shared<std::string>(std::move(bytes));
        stream.expires_after(core.limits.read_timeout);
        asio::async_write(
            stream, asio::buffer(*data),
            [self = shared_from_this(), data, keep_alive, done](beast::error_code error, std::size_t) {
                // A peer that has already gone counts as delivered, so respond reports true for
                // it; only other errors report false.
                const bool peer_gone = error == asio::error::broken_pipe ||
                                       error == asio::error::connection_reset || error == asio::error::eof;
                done(!error || peer_gone);
                // On error, or without keep-alive, the connection closes; otherwise it reads the
                // next request head on the same connection.
                if (error || !keep_alive) return self->close();
                self->read_head();
            });
    }

    // Uncounts at once, so an accept handler that calls this sees the room immediately. Errors
    // from shutdown and close are ignored, because the peer may already be gone.
    void close() {
        stop_waiting();
        uncount();
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.socket().close(ignored);
    }
};

void Server::Core::accept() {
    // The handler runs on the I/O thread and re-arms itself after each connection. Any error,
    // including the abort caused by stop closing the acceptor, ends accepting, and receive returns
    // nothing once the queue is drained.
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) return stop_accepting();
        if (error) return stop_accepting();
        // Make room by closing the connection that has waited longest for its request.
        while (open_connections >= limits.max_connections && !waiting.empty()) {
            auto oldest = waiting.front().lock();
            waiting.pop_front();
            if (oldest) {
                // The entry is already popped, so is_waiting is cleared first to keep close's
                // stop_waiting from erasing it a second time.
                oldest->is_waiting = false;
                oldest->close();
                break;
            }
        }
        if (open_connections >= limits.max_connections) {
            beast::error_code ignored;
            socket.close(ignored);
        } else {
            std::make_shared<Connection>(*this, std::move(socket))->read_head();
        }
        accept();
    });
}

Server::Server(std::shared_ptr<Core> core) : m_core(std::move(core)) {}

shell::Result<std::unique_ptr<Server>> Server::bind(std::string_view address, Limits limits) {
    // The port is the text after the last colon, parsed digit by digit with the bound checked at
    // each step, so "65536" fails at its last digit and the value never overflows. An empty port
    // text gives 0, which lets the system pick the port that port() then reports.
    const auto colon = address.rfind(':');
    if (colon == std::string_view::npos) return shell::Error{"no port in \"" + std::string(address) + "\""};
    beast::error_code error;
    // Only IPv4 addresses are accepted.
    const auto ip = asio::ip::make_address_v4(std::string(address.substr(0, colon)), error);
    if (error) return shell::Error{"\"" + std::string(address) + "\" is not an IPv4 socket address"};
    unsigned port = 0;
    for (const char c : address.substr(colon + 1)) {
        if (c < '0' || c > '9' || (port = port * 10 + (c - '0')) > 65535)
            return shell::Error{"\"" + std::string(address) + "\" has no valid port"};
    }

    auto core = std::make_shared<Core>();
    core->limits = limits;
    const tcp::endpoint endpoint(ip, static_cast<std::uint16_t>(port));
    // Turns the error left by the preceding step into a message naming that step and the system
    // error number.
    const auto check = [&](const char* step) -> std::optional<shell::Error> {
        if (!error) return std::nullopt;
        return shell::Error{std::string(step) + ": " + error.message() + " (os error " +
                            std::to_string(error.value()) + ")"};
    };
    core->acceptor.open(endpoint.protocol(), error);
    if (auto failed = check("open")) return *failed;
    // SO_REUSEADDR lets a restarted process bind the port while old connections to it linger in
    // TIME_WAIT.
    core->acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (auto failed = check("set SO_REUSEADDR")) return *failed;
    core->acceptor.bind(endpoint, error);
    if (auto failed = check("bind")) return *failed;
    core->acceptor.listen(128, error);
    if (auto failed = check("listen")) return *failed;

    // The first accept is queued before the I/O thread starts, so io.run has work and does not
    // return at once.
    core->accept();
    // A raw pointer is enough here, because ~Server joins this thread while m_core still owns the
    // Core.
    core->io_thread = std::thread([core = core.get()] { core->io.run(); });
    return std::unique_ptr<Server>(new Server(std::move(core)));
}

// Closes the acceptor on the I/O thread; the pending accept then fails with operation_aborted,
// which stops accepting. Connections that are already open keep running.
void Server::stop() {
    asio::post(m_core->io, [core = m_core.get()] {
        beast::error_code ignored;
        core->acceptor.close(ignored);
    });
}

// Receivers are woken first, then the I/O loop is stopped and joined, so no handler runs while the
// queue is cleared under the lock.
Server::~Server() {
    m_core->stop_accepting();
    m_core->io.stop();
    m_core->io_thread.join();
    // Queued requests hold their connections; drop them before the I/O objects go.
    const std::lock_guard lock(m_core->mutex);
    m_core->queue.clear();
}

std::optional<Request> Server::receive() {
    std::unique_lock lock(m_core->mutex);
    // Queued requests are returned even after accepting stops; nothing is returned only when the
    // queue is empty and accepting is over.
    m_core->arrived.wait(lock, [&] { return !m_core->queue.empty() || !m_core->accepting; });
    if (m_core->queue.empty()) return std::nullopt;
    Request request = std::move(m_core->queue.front());
    m_core->queue.pop_front();
    return request;
}

bool Server::respond(Request request, const Response& response) {
    // Chunked only for an HTTP/1.1 request whose TE header lists chunked; otherwise the reply uses
    // Content-Length.
    const bool chunked =
        request.version() == 11 && request.header("TE") && lists_token(*request.header("TE"), "chunked");
    std::string bytes = serialize_response(response, request.method(), request.version(), chunked);
    auto connection = std::move(request.m_connection);
    auto sent = std::make_shared<std::promise<bool>>();
    auto result = sent->get_future();
    // The write is posted to the connection's executor so the stream is touched only on the I/O
    // thread; the promise carries the result back to this thread.
    asio::post(connection->stream.get_executor(),
               [connection, bytes = std::move(bytes), keep_alive = request.m_keep_alive, sent]() mutable {
                   connection->write(std::move(bytes), keep_alive, [sent](bool ok) { sent->set_value(ok); });
               });
    // The write has a timeout, so this wait ends; a stopped server counts as a failure.
    if (result.wait_for(m_core->limits.read_timeout * 2) != std::future_status::ready) return false;
    return result.get();
}

// Reads the bound port from the socket, so after binding to port 0 it reports the port the system
// chose.
std::uint16_t Server::port() const {
    beast::error_code error;
    return m_core->acceptor.local_endpoint(error).port();
}

}  // namespace net
