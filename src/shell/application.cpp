/*
 * Builds and runs the GTK shell. PluginBuilder checks a plugin's name and its command prefixes.
 * ApplicationBuilder checks the application id, opens the display, merges shell and plugin
 * commands into one table and packs everything into a ShellState. Application::run hands that
 * state to GTK: on the first activate it creates the configured windows and runs the setup hook
 * once, and when the loop ends it destroys the windows, flushes pending work and exits with the
 * chosen status. Failures during activation are recorded in fatal_error and end the loop.
 */
#include "shell/application.h"

#include <cstdio>
#include <cstdlib>

#include "shell/gtk_shell.h"

namespace shell {

PluginBuilder::PluginBuilder(std::string name) {
    m_plugin.name = std::move(name);
}

PluginBuilder& PluginBuilder::on_navigation(NavigationHook hook) {
    m_plugin.on_navigation = std::move(hook);
    return *this;
}

PluginBuilder& PluginBuilder::on_page_load(PageLoadHook hook) {
    m_plugin.on_page_load = std::move(hook);
    return *this;
}

PluginBuilder& PluginBuilder::page_script(PageScript script) {
    m_plugin.page_scripts.push_back(std::move(script));
    return *this;
}

PluginBuilder& PluginBuilder::bridge_namespace(PageScript script) {
    m_plugin.bridge_namespaces.push_back(std::move(script));
    return *this;
}

PluginBuilder& PluginBuilder::command(std::string name, CommandHandler handler) {
    m_plugin.commands.push_back({std::move(name), std::move(handler)});
    return *this;
}

Result<Plugin> PluginBuilder::build() {
    const std::string& name = m_plugin.name;
    // For example, "my-plugin" and "cache_2" pass, while "MyPlugin", "my.plugin" and the empty
    // name fail.
    const bool valid_name = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!valid_name)
        return Error{"plugin name \"" + name + "\" must be lower-case letters, digits, '-' or '_'"};
    for (const Command& command : m_plugin.commands) {
        // With the name "files", "files.open" passes while "filesopen" and "other.open" are
        // refused, so every command is namespaced by its plugin.
        if (!command.name.starts_with(name + "."))
            return Error{"command \"" + command.name + "\" of plugin \"" + name + "\" must start with \"" +
                         name + ".\""};
    }
    return std::move(m_plugin);
}

namespace {

std::string user_folder(const char* base, const std::string& identifier) {
    gchar* path = g_build_filename(base, identifier.c_str(), nullptr);
    std::string folder = path;
    g_free(path);
    return folder;
}

// Cookies and site data live in the user's data and cache folders, named by
// the identifier, so that a signed-in user stays signed in.
WebKitWebContext* make_web_context(const std::string& identifier) {
    const std::string data = user_folder(g_get_user_data_dir(), identifier);
    const std::string cache = user_folder(g_get_user_cache_dir(), identifier);
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
    // The cookie file sits inside the per-identifier data folder, next to the rest of the site
    // data.
    const std::string cookies = user_folder(data.c_str(), "cookies.sqlite");
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(data_manager);
    return context;
}

void set_default_icon(const Icon& icon) {
    // The pixel data must be exactly width × height × 4 bytes, with the row stride below being
    // width × 4. A 16 × 16 icon needs 1024 bytes; any other size, or no data at all, leaves the
    // default icon unset.
    if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4 || icon.rgba.empty()) return;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
}

void fail(ShellState& state, const std::string& message) {
    // Only the first failure is kept, so a later error during the same activation does not hide
    // its cause.
    if (!state.fatal_error) state.fatal_error = message;
    g_application_quit(G_APPLICATION(state.gtk_app));
}

// The loop is ready: create the configured windows, then call the setup hook once.
void on_activate(GApplication*, gpointer data) {
    auto& state = *static_cast<ShellState*>(data);
    if (state.started) {
        // A second launch of the application shows the window it already has.
        if (!state.windows.empty()) gtk_window_present(state.windows.front()->gtk_window());
        return;
    }
    state.started = true;
    for (const WindowConfig& config : state.context.config.windows) {
        if (!config.create_at_startup) continue;
        auto window = Window::create(state, config);
        // Creation stops at the first window that fails: the loop is asked to quit, and the setup
        // hook never runs.
        if (!window.ok()) return fail(state, window.error());
    }
    if (state.setup) {
        // Clearing the member leaves state.setup definitely empty after the move, so the hook and
        // anything it captured live only for this call.
        auto setup = std::move(state.setup);
        state.setup = nullptr;
        if (const auto error = setup(make_app_handle(state))) return fail(state, error->message);
    }
    // ready is reported only after every window and the setup hook have succeeded, because any
    // failure returns before this point.
    if (state.run_callback) state.run_callback(RunEvent::ready);
}

// Closes the windows and lets go of the web context, so that WebKit writes
// the site data that it still holds before the process ends.
void shut_down(ShellState& state) {
    while (!state.windows.empty()) gtk_widget_destroy(GTK_WIDGET(state.windows.back()->gtk_window()));
    g_clear_object(&state.web_context);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace

Application::Application(std::unique_ptr<ShellState> state) : m_state(std::move(state)) {}
Application::Application(Application&&) noexcept = default;
Application::~Application() = default;

void Application::run(RunCallback callback) {
    // The state lives as long as the process: other threads hold handles to it.
    ShellState& state = *m_state.release();
    state.run_callback = std::move(callback);
    g_signal_connect(state.gtk_app, "activate", G_CALLBACK(on_activate), &state);
    const int status = g_application_run(G_APPLICATION(state.gtk_app), 0, nullptr);
    // exit is reported while the windows still exist, before shut_down destroys them.
    if (state.run_callback) state.run_callback(RunEvent::exit);
    shut_down(state);
    if (state.fatal_error) {
        std::fprintf(stderr, "Failed to setup app: %s\n", state.fatal_error->c_str());
        std::exit(101);
    }
    // A non-zero status from g_application_run wins; otherwise the code from an exit request is
    // used, so an exit(3) request yields status 3.
    std::exit(status != 0 ? status : state.exit_code);
}

ApplicationBuilder::ApplicationBuilder() = default;

ApplicationBuilder& ApplicationBuilder::plugin(Plugin plugin) {
    m_plugins.push_back(std::move(plugin));
    return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}

Result<Application> ApplicationBuilder::build(AppContext context) {
    const std::string& identifier = context.config.identity.identifier;
    if (!g_application_id_is_valid(identifier.c_str()))
        return Error{"\"" + identifier + "\" is not a valid application id"};
    g_set_prgname(identifier.c_str());
    if (context.config.identity.product_name)
        g_set_application_name(context.config.identity.product_name->c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return Error{std::string("cannot open a display (DISPLAY is ") + (display ? display : "not set") +
                     ")"};
    }

    auto state = std::make_unique<ShellState>();
    // Shell commands are entered first, and emplace never overwrites. A plugin command that reuses
    // a shell command's name, or another plugin's, therefore fails the build.
    for (Command& command : shell_commands(context))
        state->commands.emplace(command.name, std::move(command.handler));
    for (Plugin& plugin : m_plugins) {
        for (Command& command : plugin.commands) {
            if (!state->commands.emplace(command.name, std::move(command.handler)).second)
                return Error{"two operations are named \"" + command.name + "\""};
        }
    }
    state->gtk_app = gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    state->web_context = make_web_context(identifier);
    set_default_icon(context.default_window_icon);
    state->context = std::move(context);
    // The plugins are kept for their hooks and scripts; their command handlers were already moved
    // into the table above.
    state->plugins = std::move(m_plugins);
    state->setup = std::move(m_setup);
    return Application(std::move(state));
}

}  // namespace shell
