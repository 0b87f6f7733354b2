/*
 * Turns each token message into the app URL with the message as its fragment, and navigates the
 * main window there, one message at a time until the channel closes.
 */
#include "app/session_handoff.h"

#include <cstdio>
#include <string>

#include "app/settings.h"

std::optional<url::Url> handoff_url(std::string_view message) {
    // Example: "#t=1" yields the app URL followed by "#t=1"; an empty message yields the app URL
    // alone.
    if (!message.empty() && message.front() != '#') return std::nullopt;
    return url::parse(std::string(settings::app_url) + std::string(message));
}

void run_session_handoff(token_channel::Receiver receiver, shell::SharedAppHandle app) {
    while (const auto message = receiver.receive()) {
        std::printf("[Quorvi] Auth tokens received, injecting into WebView\n");
        std::fflush(stdout);
        const auto window = app->get_window(settings::main_window_label);
        // A missing window or an address that does not parse drops only that message; the loop
        // keeps waiting for the next one.
        if (!window) continue;
        const auto target = handoff_url(*message);
        if (!target) continue;
        window->navigate(*target);
    }
}
