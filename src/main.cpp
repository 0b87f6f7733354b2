// Start-up: the one place where the program is wired together. It creates the
// token channel, starts the sign-in callback server, assembles the shell from
// the navigation plugin, the three service plugins and the setup hook, builds
// the compiled-in configuration and hands the main thread to the event loop.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "app/app_context.h"
#include "app/auth_server.h"
#include "app/navigation_policy.h"
#include "app/oauth_override.h"
#include "app/session_handoff.h"
#include "app/token_channel.h"
#include "shell/application.h"
#include "shell/services.h"
#include "shell/thread.h"

namespace {

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(101);
}

shell::Plugin built(shell::Result<shell::Plugin> plugin) {
    if (!plugin.ok()) fatal("valid plugin: " + plugin.error());
    return std::move(plugin.value());
}

void spawn_detached(auto&& function, auto&&... arguments) {
    try {
        std::thread(std::forward<decltype(function)>(function),
                    std::forward<decltype(arguments)>(arguments)...)
            .detach();
    } catch (const std::system_error& error) {
        fatal(std::string("failed to spawn thread: ") + error.what());
    }
}

constexpr std::size_t config_thread_stack = 8 * 1024 * 1024;

}  // namespace

int main() {
    // 1-2. The channel, and the callback server holding its only sending end.
    auto [sender, receiver] = token_channel::make_channel();
    spawn_detached(start_auth_server, std::move(sender));

    // 3. The program's own plugin: the navigation policy, and the sign-in
    // override for product pages.
    shell::Plugin navigation = built(shell::PluginBuilder("navigation")
                                         .on_navigation(guard_navigation)
                                         .on_page_load(inject_oauth_override)
                                         .build());

    // 4-6. The shell, its plugins in order, and the setup hook that starts the
    // session hand-off once the main window exists.
    shell::ApplicationBuilder builder;
    builder.plugin(std::move(navigation))
        .plugin(built(shell::shell_open_plugin()))
        .plugin(built(shell::notification_plugin(shell::NotificationScriptTarget::other_systems)))
        .plugin(built(shell::open_url_plugin(shell::LinkClickHandling::on)))
        .setup([receiver = std::make_shared<token_channel::Receiver>(std::move(receiver))](
                   const shell::SharedAppHandle& app) -> std::optional<shell::Error> {
            spawn_detached(run_session_handoff, std::move(*receiver), app);
            return std::nullopt;
        });

    // 7. The compiled-in configuration, built on a thread of its own.
    auto context = shell::run_on_new_thread<std::optional<shell::AppContext>>(
        "app-config", config_thread_stack, build_app_context);
    if (!context.ok()) fatal("unable to create thread with 8MiB stack: " + context.error());
    if (!context.value()) fatal("failed to create the compiled-in application configuration");

    // 8-9. The application, and the event loop for the rest of the process's life.
    auto app = builder.build(std::move(*context.value()));
    if (!app.ok()) fatal("error while running Quorvi: " + app.error());
    app.value().run([](shell::RunEvent) {});
}
