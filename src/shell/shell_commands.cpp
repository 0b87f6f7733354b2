// The shell's own native operations: every one it knows, so that the
// permission check can refuse the ones the grant leaves out. Operations
// without a handler are known but not available in this build.

#include "shell/gtk_shell.h"

namespace shell {
namespace {

// Treats the calling web view as a shell Window and returns its GTK window; every window.* handler
// below reaches GTK through this, so call.web_view must be a Window.
GtkWindow* window_of(const CommandCall& call) {
    return static_cast<Window&>(call.web_view).gtk_window();
}

// Reports whether one GDK state flag is set. A window that has not been realized has no GDK window
// yet, and then the answer is false instead of a null dereference.
bool window_state(const CommandCall& call, GdkWindowState flag) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_of(call)));
    return gdk_window && (gdk_window_get_state(gdk_window) & flag);
}

}  // namespace

// Builds the list of every native operation the shell knows. The first entries carry handlers that
// read the app's configuration or the calling window's GTK state and always resolve; all further
// names get a null handler. The permission check can thus name and refuse any of them, while
// callers find a null handler for those not offered.
std::vector<Command> shell_commands(const AppContext& context) {
    // A missing product name is reported as an empty string, so app.name always resolves with a
    // string and never with null.
    const std::string name = context.config.identity.product_name.value_or("");
    // The three values are read once, when the list is built; each call later resolves with that
    // same snapshot.
    const std::string version = context.package_info.version.to_string();
    const std::string identifier = context.config.identity.identifier;
    // Turns a JSON value into a handler that ignores the call and resolves with the value; the
    // inner lambda captures its own copy, so it outlives the locals above.
    const auto constant = [](nlohmann::json value) {
        return [value](const CommandCall&, Responder respond) { respond.resolve(value); };
    };

    std::vector<Command> commands = {
        {"app.name", constant(name)},
        {"app.version", constant(version)},
        {"app.identifier", constant(identifier)},
        {"window.title",
         [](const CommandCall& call, Responder respond) {
             // GTK returns null when no title has been set; the handler turns that into an empty
             // string so pages always get a string.
             const char* title = gtk_window_get_title(window_of(call));
             respond.resolve(title ? title : "");
         }},
        {"window.inner_size",
         [](const CommandCall& call, Responder respond) {
             // Resolves with an object such as {"width": 800, "height": 600}, using the size
             // gtk_window_get_size reports for the calling window.
             int width = 0, height = 0;
             gtk_window_get_size(window_of(call), &width, &height);
             respond.resolve({{"width", width}, {"height", height}});
         }},
        {"window.is_maximized",
         [](const CommandCall& call, Responder respond) {
             // False both when the window is not maximized and when it has not been realized yet.
             respond.resolve(window_state(call, GDK_WINDOW_STATE_MAXIMIZED));
         }},
        {"window.is_fullscreen",
         [](const CommandCall& call, Responder respond) {
             // Same rule as is_maximized: an unrealized window reports false.
             respond.resolve(window_state(call, GDK_WINDOW_STATE_FULLSCREEN));
         }},
        {"window.is_focused",
         [](const CommandCall& call, Responder respond) {
             // gtk_window_is_active returns a gboolean, which is an int; the comparison makes it a
             // C++ bool so the page receives true or false, not 1 or 0.
             respond.resolve(gtk_window_is_active(window_of(call)) != FALSE);
         }},
    };

    // Known operations that this build does not offer (yet), and those no page may use.
    for (const char* known : {"app.bundle_type",
                              "app.shell_version",
                              "app.register_listener",
                              "app.remove_listener",
                              "app.hide",
                              "app.show",
                              "app.default_window_icon",
                              "app.fetch_data_store_identifiers",
                              "app.remove_data_store",
                              "app.set_theme",
                              "app.set_dock_visibility",
                              "event.emit",
                              "event.emit_to",
                              "event.listen",
                              "event.unlisten",
                              "image.new",
                              "image.from_bytes",
                              "image.from_path",
                              "image.rgba",
                              "image.size",
                              "menu.new",
                              "menu.create_default",
                              "menu.get",
                              "menu.items",
                              "menu.text",
                              "menu.is_checked",
                              "menu.is_enabled",
                              "menu.append",
                              "menu.prepend",
                              "menu.insert",
                              "menu.remove",
                              "menu.remove_at",
                              "menu.set_text",
                              "menu.set_icon",
                              "menu.set_accelerator",
                              "menu.set_checked",
                              "menu.set_enabled",
                              "menu.popup",
                              "menu.set_as_app_menu",
                              "menu.set_as_window_menu",
                              "menu.set_as_help_menu",
                              "menu.set_as_windows_menu",
                              "path.basename",
                              "path.dirname",
                              "path.extname",
                              "path.is_absolute",
                              "path.join",
                              "path.normalize",
                              "path.resolve",
                              "path.resolve_directory",
                              "resources.close",
                              "tray.new",
                              "tray.get_by_id",
                              "tray.remove_by_id",
                              "tray.set_icon",
                              "tray.set_icon_as_template",
                              "tray.set_menu",
                              "tray.set_show_menu_on_left_click",
                              "tray.set_temp_dir_path",
                              "tray.set_title",
                              "tray.set_tooltip",
                              "tray.set_visible",
                              "webview.get_all",
                              "webview.position",
                              "webview.size",
                              "webview.toggle_devtools",
                              "webview.create",
                              "webview.create_webview_window",
                              "webview.close",
                              "webview.show",
                              "webview.hide",
                              "webview.set_position",
                              "webview.set_size",
                              "webview.set_focus",
                              "webview.set_zoom",
                              "webview.reparent",
                              "webview.set_background_color",
                              "webview.clear_all_browsing_data",
                              "webview.print",
                              "window.available_monitors",
                              "window.current_monitor",
                              "window.primary_monitor",
                              "window.monitor_from_point",
                              "window.scale_factor",
                              "window.cursor_position",
                              "window.get_all",
                              "window.inner_position",
                              "window.outer_position",
                              "window.outer_size",
                              "window.theme",
                              "window.is_always_on_top",
                              "window.is_closable",
                              "window.is_decorated",
                              "window.is_enabled",
                              "window.is_maximizable",
                              "window.is_minimizable",
                              "window.is_minimized",
                              "window.is_resizable",
                              "window.is_visible",
                              "window.internal_toggle_maximize",
                              "window.create",
                              "window.close",
                              "window.destroy",
                              "window.show",
                              "window.hide",
                              "window.set_focus",
                              "window.set_position",
                              "window.set_size",
                              "window.set_min_size",
                              "window.set_max_size",
                              "window.minimize",
                              "window.maximize",
                              "window.unmaximize",
                              "window.toggle_maximize",
                              "window.set_fullscreen",
                              "window.set_title",
                              "window.set_icon",
                              "window.set_decorations",
                              "window.set_shadow",
                              "window.set_theme",
                              "window.set_cursor_icon",
                              "window.set_badge_count",
                              "window.set_progress_bar",
                              "window.request_user_attention",
                              "window.start_dragging",
                              "window.start_resize_dragging"}) {
        // A null handler marks the name as known but not offered. Window::open_elsewhere, for
        // instance, treats such an entry like a missing one and does nothing. None of these names
        // repeats one of the handled operations above.
        commands.push_back({known, nullptr});
    }
    // Handled operations come first, then the known-only names in the order listed.
    return commands;
}

}  // namespace shell
