#pragma once

// A small HTTP/1.1 server (RFC 9112) for the loopback interface. Connections
// are accepted and whole requests (head and body) read on the server's own
// I/O thread; the caller receives complete requests one at a time, in the
// order they completed, and answers each with respond().

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/result.h"

namespace net {

struct Limits {
    std::size_t max_head_bytes = 16 * 1024;
    std::size_t max_body_bytes = 64 * 1024;
    // How long a client may take to send a request head or body, and how
    // long an idle keep-alive connection stays open.
    std::chrono::milliseconds read_timeout{10'000};
    // At the cap, the connection that has waited longest for (the rest of) its
    // request is closed to make room, so idle or trickling clients cannot lock
    // others out.
    std::size_t max_connections = 256;
};

struct Connection;

class Request {
public:
    const std::string& method() const { return m_method; }
    // The request target exactly as received: not decoded, not normalised.
    const std::string& target() const { return m_target; }
    // 10 for HTTP/1.0, 11 for HTTP/1.1.
    unsigned version() const { return m_version; }
    // The first value of a header, by case-insensitive name.
    std::optional<std::string_view> header(std::string_view name) const;
    // The whole body, after any chunked coding is removed.
    const std::string& body() const { return m_body; }

private:
    friend struct Connection;
    friend class Server;
    std::string m_method;
    std::string m_target;
    unsigned m_version = 11;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::string m_body;
    bool m_keep_alive = true;
    std::shared_ptr<Connection> m_connection;
};

class Response {
public:
    // Status 200 with Content-Type "text/plain; charset=UTF-8".
    explicit Response(std::string body);
    Response& status(unsigned code);
    // Appends a header; a Content-Type replaces the one present, in place.
    Response& header(std::string name, std::string value);

    unsigned status() const { return m_status; }
    const std::vector<std::pair<std::string, std::string>>& headers() const { return m_headers; }
    const std::string& body() const { return m_body; }

private:
    unsigned m_status = 200;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::string m_body;
};

// The bytes of a response as they go on the wire for `request`: the
// request's HTTP version, Server, Date, the response's headers, then
// Content-Length (or chunked coding when the request's TE asks for it); no
// body for HEAD.
std::string serialize_response(const Response& response, std::string_view method, unsigned version,
                               bool chunked);

// An HTTP date in IMF-fixdate form (RFC 9110, section 5.6.7).
std::string imf_fixdate(std::chrono::system_clock::time_point time);

class Server {
public:
    // Binds and listens on an IPv4 literal socket address, "a.b.c.d:port",
    // with SO_REUSEADDR and a backlog of 128.
    static shell::Result<std::unique_ptr<Server>> bind(std::string_view address, Limits limits = {});
    ~Server();

    // Blocks until the next complete request. Nothing once accepting has
    // failed (or the server is stopping) and every queued request is taken.
    std::optional<Request> receive();

    // Writes the response and waits for it to be sent. False when writing
    // failed; a client that has gone away is not a failure.
    bool respond(Request request, const Response& response);

    std::uint16_t port() const;

    // Stops accepting: receive() then drains the queue and returns nothing.
    void stop();

    struct Core;

private:
    explicit Server(std::shared_ptr<Core> core);
    std::shared_ptr<Core> m_core;
};

}  // namespace net
