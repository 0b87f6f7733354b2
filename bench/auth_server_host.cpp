// Runs the sign-in callback server on a port of the caller's choosing, with
// the limits the app ships with, and drains its token channel, so that load
// tools can be pointed at it without a display.
// Usage: auth_server_host PORT

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/auth_server.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    auto server = net::Server::bind(std::string("127.0.0.1:") + argv[1]);
    if (!server.ok()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    auto [sender, receiver] = token_channel::make_channel();
    std::thread([receiver = std::move(receiver)]() mutable {
        while (receiver.receive()) {
        }
    }).detach();
    std::printf("ready\n");
    std::fflush(stdout);
    serve_auth_requests(*server.value(), std::move(sender));
}
