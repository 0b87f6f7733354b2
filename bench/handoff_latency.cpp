// Latency of the session hand-off: from a completion posted to the callback
// server to the main window's navigation decision for the hand-off URL, over
// 100 hand-offs. Runs the real shell, server and hand-off thread; the
// navigation hook records when each hand-off URL reaches the window.
// Needs a display (bench/run.sh starts Xvfb).

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "../tests/unit/support/raw_client.h"
#include "app/app_context.h"
#include "app/auth_server.h"
#include "app/session_handoff.h"
#include "shell/application.h"

namespace {

using Clock = std::chrono::steady_clock;
// Number of completions posted one after another; it also sizes the percentile indices below.
constexpr int hand_offs = 100;

// Shared by the navigation hook, which records arrivals, and the posting thread, which waits for
// them.
struct Arrivals {
    std::mutex mutex;
    std::condition_variable arrived;
    // Arrival time per fragment; each fragment is unique, so an entry identifies one hand-off.
    std::map<std::string, Clock::time_point> at;
};

// Posts one completion at a time and waits for its navigation before the next, so the measured
// latencies never overlap.
void post_completions(std::uint16_t port, Arrivals& arrivals, const shell::SharedAppHandle& app) {
    std::vector<double> latencies_ms;
    for (int i = 0; i < hand_offs; ++i) {
        const std::string fragment = "bench-" + std::to_string(i);
        const std::string body = "#" + fragment;
        // Timed from before connecting, so each latency includes the connection, the server's
        // reply and the hand-off thread's navigation.
        const auto sent = Clock::now();
        RawClient client(port);
        client.send("POST /auth/complete HTTP/1.1\r\nHost: localhost:19543\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Reads until the server closes, as the request asks for Connection: close.
        client.read_all();
        std::unique_lock lock(arrivals.mutex);
        // The predicate is checked before waiting, so an arrival recorded before this lock is
        // taken is still seen; after ten seconds without it the run ends with status 1.
        if (!arrivals.arrived.wait_for(lock, std::chrono::seconds(10),
                                       [&] { return arrivals.at.contains(fragment); })) {
            std::fprintf(stderr, "hand-off %d never reached the window\n", i);
            app->exit(1);
            return;
        }
        latencies_ms.push_back(
            std::chrono::duration<double, std::milli>(arrivals.at[fragment] - sent).count());
    }
    std::sort(latencies_ms.begin(), latencies_ms.end());
    // With 100 sorted values the indices are 50, 95 and 99, so the p99 figure is the largest value
    // and equals max.
    std::printf("hand-off latency over %d: median %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms\n", hand_offs,
                latencies_ms[hand_offs / 2], latencies_ms[hand_offs * 95 / 100], latencies_ms[hand_offs * 99 / 100],
                latencies_ms.back());
    app->exit(0);
}

}  // namespace

int main() {
    auto server = net::Server::bind("127.0.0.1:0");
    if (!server.ok()) return 1;
    auto [sender, receiver] = token_channel::make_channel();
    // Serves completions on its own thread, and the sending end of the channel moves with it.
    std::thread(serve_auth_requests, std::ref(*server.value()), std::move(sender)).detach();

    Arrivals arrivals;
    auto navigation = shell::PluginBuilder("navigation")
                          .on_navigation([&](shell::WebView&, const url::Url& target) {
                              // Only hand-off URLs are timed; every navigation is allowed, so the
                              // window proceeds as usual.
                              if (target.fragment && target.fragment->starts_with("bench-")) {
                                  const std::lock_guard lock(arrivals.mutex);
                                  // emplace keeps the first time recorded if a fragment arrives
                                  // again.
                                  arrivals.at.emplace(*target.fragment, Clock::now());
                                  arrivals.arrived.notify_all();
                              }
                              return shell::NavigationDecision::allow;
                          })
                          .build();
    auto context = build_app_context();
    auto app =
        shell::ApplicationBuilder()
            .plugin(std::move(navigation.value()))
            .setup([&, receiver = std::make_shared<token_channel::Receiver>(std::move(receiver))](
                       const shell::SharedAppHandle& handle) -> std::optional<shell::Error> {
                // Both threads start from the setup hook. The Receiver is move-only, so the lambda
                // holds it in a shared_ptr and moves it out here.
                std::thread(run_session_handoff, std::move(*receiver), handle).detach();
                std::thread(post_completions, server.value()->port(), std::ref(arrivals), handle).detach();
                return std::nullopt;
            })
            .build(std::move(*context));
    if (!app.ok()) {
        std::fprintf(stderr, "%s\n", app.error().c_str());
        return 1;
    }
    // run occupies the main thread until post_completions calls exit.
    app.value().run([](shell::RunEvent) {});
}
