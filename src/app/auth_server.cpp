#include "app/auth_server.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "app/settings.h"
#include "embedded.h"
#include "url/encoding.h"

namespace {

constexpr std::string_view callback_prefix = "/auth/callback";
constexpr std::string_view complete_prefix = "/auth/complete";
constexpr std::string_view completion_reply = "{\"ok\": true}";

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return url::detail::ascii_lower(x) == url::detail::ascii_lower(y);
           });
}

std::string port_text() {
    return std::to_string(settings::callback_port);
}

// The Host a browser sends for the callback URL. Any other names a page that
// reaches the port through its own name resolving to loopback (DNS rebinding).
bool from_own_host(const net::Request& request) {
    const auto host = request.header("Host");
    if (!host) return true;
    const std::string port = ":" + port_text();
    return equals_ignoring_case(*host, "localhost" + port) || *host == "127.0.0.1" + port;
}

// Only the callback page itself may complete a sign-in: otherwise any site the
// user visits could post a session of its choosing to the port.
bool from_callback_page(const net::Request& request) {
    if (const auto origin = request.header("Origin")) {
        const std::string port = ":" + port_text();
        if (*origin != "http://localhost" + port && *origin != "http://127.0.0.1" + port) return false;
    }
    if (const auto site = request.header("Sec-Fetch-Site")) {
        if (*site != "same-origin" && *site != "none") return false;
    }
    return true;
}

net::Response forbidden() {
    return std::move(net::Response("Forbidden").status(403));
}

// The sending end, guarded so that it is only ever used for one send at a time.
struct SenderHolder {
    std::mutex mutex;
    std::optional<token_channel::Sender> sender;
};

net::Response complete_sign_in(const net::Request& request, SenderHolder& holder) {
    // A body that is not valid UTF-8 leaves nothing of itself in the text.
    std::string text = url::detail::decode_utf8(request.body()) ? request.body() : std::string();
    std::printf("[Quorvi] Auth complete, hash length: %zu\n", text.size());
    std::fflush(stdout);
    {
        const std::lock_guard lock(holder.mutex);
        if (holder.sender) holder.sender->send(std::move(text));
    }
    return std::move(net::Response(std::string(completion_reply))
                         .header("Content-Type", "application/json")
                         .header("Access-Control-Allow-Origin", "*"));
}

net::Response route(const net::Request& request, SenderHolder& holder) {
    if (!from_own_host(request)) return forbidden();
    const std::string& target = request.target();
    if (target.starts_with(callback_prefix)) {
        return std::move(net::Response(std::string(embedded::callback_page))
                             .header("Content-Type", "text/html; charset=utf-8"));
    }
    if (target.starts_with(complete_prefix)) {
        if (!from_callback_page(request)) {
            std::printf("[Quorvi] Refused an auth completion that did not come from the callback page\n");
            std::fflush(stdout);
            return forbidden();
        }
        return complete_sign_in(request, holder);
    }
    return std::move(net::Response("Not Found").status(404));
}

}  // namespace

void serve_auth_requests(net::Server& server, token_channel::Sender sender) {
    SenderHolder holder;
    holder.sender.emplace(std::move(sender));
    while (auto request = server.receive()) {
        const net::Response response = route(*request, holder);
        (void)server.respond(std::move(*request), response);  // a failed write only loses this reply
    }
}

void start_auth_server(token_channel::Sender sender) {
    auto server = net::Server::bind("127.0.0.1:" + port_text());
    if (!server.ok()) {
        std::fprintf(stderr, "[Quorvi] Failed to start auth server: %s\n", server.error().c_str());
        return;
    }
    std::printf("[Quorvi] Auth callback server listening on port %s\n", port_text().c_str());
    std::fflush(stdout);
    serve_auth_requests(*server.value(), std::move(sender));
}
