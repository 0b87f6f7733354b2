/*
 * Ties each shell window (a GTK application window holding a menu bar above a WebKit web view) to
 * the shared ShellState. create builds and registers it and starts the first load, and WebKit
 * signals then run through the static handlers. on_decide_policy asks every plugin's navigation
 * hook and redirects new-window requests to open_elsewhere. on_load_changed records the committed
 * URL, which open_elsewhere and on_print use as the caller's origin for permission checks. On
 * destroy the window disconnects its handlers and leaves the registry and state.windows.
 */
#include <cstdio>

#include "shell/gtk_shell.h"
#include "shell/permissions.h"

namespace shell {
namespace {

// Returns a new settings object that the caller must unref; developer extras (the inspector) are
// on only in builds without NDEBUG.
WebKitSettings* make_settings(const WindowConfig& config) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, config.javascript);
#ifdef NDEBUG
    webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
    return settings;
}

// Editing shortcuts reach the page first, so that a page with its own undo
// or clipboard handling keeps it; the web view hands back what the page
// leaves alone, and the menu's accelerators act on that.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
    // Only Control combined with Z, X, C, V or A, without Alt, counts as an editing shortcut;
    // lowering the key lets Shift+Control+Z match too. For any other key this returns FALSE, so
    // GTK's default handling runs unchanged.
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const guint key = gdk_keyval_to_lower(event->keyval);
    const bool editing_shortcut =
        (modifiers & GDK_CONTROL_MASK) && !(modifiers & GDK_MOD1_MASK) &&
        (key == GDK_KEY_z || key == GDK_KEY_x || key == GDK_KEY_c || key == GDK_KEY_v || key == GDK_KEY_a);
    // TRUE only when the focused widget consumed the event, which stops GTK here; otherwise FALSE
    // lets the window's default handler try the menu accelerators.
    return editing_shortcut && gtk_window_propagate_key_event(GTK_WINDOW(widget), event);
}

}  // namespace

// Fails before creating anything when the content does not resolve against the frontend URL or the
// label is taken. Otherwise the Window is registered under its label, kept in state.windows and
// loading its content when this returns.
Result<Window*> Window::create(ShellState& state, const WindowConfig& config) {
    const auto content_url = resolve_content_url(state.context.config.frontend_url, config.content);
    if (!content_url)
        return Error{"the content \"" + config.content + "\" of window \"" + config.label +
                     "\" does not resolve against the frontend URL"};
    if (state.registry.find(config.label)) return Error{"a window labelled \"" + config.label + "\" exists"};

    // From the next line on, state.windows holds this object and on_destroy removes it; the raw
    // pointer is also the user data of every signal handler below.
    auto* window = new Window(state, config.label);
    window->m_window = GTK_WINDOW(gtk_application_window_new(state.gtk_app));
    GtkWindow* gtk_window = window->m_window;
    gtk_window_set_title(gtk_window, config.title.c_str());
    gtk_window_set_default_size(gtk_window, static_cast<int>(config.width), static_cast<int>(config.height));
    gtk_window_set_resizable(gtk_window, config.resizable);
    gtk_window_set_decorated(gtk_window, config.decorations);
    gtk_window_set_deletable(gtk_window, config.closable);
    gtk_window_set_accept_focus(gtk_window, config.focusable);
    gtk_window_set_keep_above(gtk_window, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(gtk_window, config.skip_taskbar);
    // Hints are set only when a minimum or maximum width is configured. A missing height takes the
    // loosest value: min_width 400 alone gives a 400 by 0 minimum, max_width 1200 alone a 1200 by
    // G_MAXINT maximum.
    if (config.min_width || config.max_width) {
        GdkGeometry hints{};
        int mask = 0;
        if (config.min_width) {
            hints.min_width = static_cast<int>(*config.min_width);
            hints.min_height = static_cast<int>(config.min_height.value_or(0));
            mask |= GDK_HINT_MIN_SIZE;
        }
        if (config.max_width) {
            hints.max_width = static_cast<int>(*config.max_width);
            hints.max_height = static_cast<int>(config.max_height.value_or(G_MAXINT));
            mask |= GDK_HINT_MAX_SIZE;
        }
        gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    }

    WebKitUserContentManager* content_manager = webkit_user_content_manager_new();
    // The bridge is installed on the content manager before the web view exists, so it is in place
    // for the first page.
    install_bridge(content_manager, *window);
    WebKitSettings* settings = make_settings(config);
    window->m_web_view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.web_context,
                                     "user-content-manager", content_manager, "settings", settings, nullptr));
    // The web view keeps its own references to the content manager and settings it was constructed
    // with, so the local references are dropped here.
    g_object_unref(content_manager);
    g_object_unref(settings);

    g_signal_connect(window->m_web_view, "decide-policy", G_CALLBACK(on_decide_policy), window);
    g_signal_connect(window->m_web_view, "load-changed", G_CALLBACK(on_load_changed), window);
    g_signal_connect(window->m_web_view, "create", G_CALLBACK(on_create), window);
    g_signal_connect(window->m_web_view, "print", G_CALLBACK(on_print), window);
    // Every handler except key-press gets the Window as data, which is what on_destroy uses to
    // disconnect them.
    g_signal_connect(gtk_window, "destroy", G_CALLBACK(on_destroy), window);
    g_signal_connect(gtk_window, "key-press-event", G_CALLBACK(on_key_press), nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), build_menu_bar(state.context, gtk_window, window->m_web_view), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(window->m_web_view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(gtk_window), box);

    // Registration happens before the window is shown or loads anything, so a label lookup during
    // the first load finds this web view.
    state.registry.add(config.label, window->m_web_view);
    state.windows.emplace_back(window);

    if (config.maximized) gtk_window_maximize(gtk_window);
    if (config.fullscreen) gtk_window_fullscreen(gtk_window);
    // An invisible window is never presented even when focused is set; focus is still moved to the
    // web view inside it.
    if (config.visible) {
        gtk_widget_show_all(GTK_WIDGET(gtk_window));
        if (config.focused) gtk_window_present(gtk_window);
    }
    gtk_widget_grab_focus(GTK_WIDGET(window->m_web_view));

    // The first load goes through decide-policy like every later one.
    webkit_web_view_load_uri(window->m_web_view, content_url->href().c_str());
    return window;
}

// Runs the script in the page and discards any result or error, since no callback is given;
// passing the length lets the view need no terminating NUL.
void Window::evaluate_script(std::string_view script) {
    webkit_web_view_evaluate_javascript(m_web_view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Window::navigate(const url::Url& target) {
    webkit_web_view_load_uri(m_web_view, target.href().c_str());
}

// Returns refuse as soon as one plugin's on_navigation refuses, skipping the plugins after it;
// plugins without that hook are skipped. With no plugins every parseable URL is allowed.
NavigationDecision Window::ask_navigation_hooks(const char* uri) {
    const auto target = url::parse(uri ? uri : "");
    if (!target) {
        // WebKit never hands over text that is not a URL, so this is a host
        // the parser rejects: refuse rather than let it past the policy.
        const auto& name = m_state.context.config.identity.product_name;
        std::printf("[%s] Blocked navigation to: %s\n", name.value_or("shell").c_str(), uri ? uri : "");
        std::fflush(stdout);
        return NavigationDecision::refuse;
    }
    for (const auto& plugin : m_state.plugins) {
        if (plugin.on_navigation && plugin.on_navigation(*this, *target) == NavigationDecision::refuse)
            return NavigationDecision::refuse;
    }
    return NavigationDecision::allow;
}

// A page whose URI does not parse runs no hooks at all; each plugin with on_page_load is called in
// order with the same parsed URL.
void Window::run_page_load_hooks(PageLoadEvent event) {
    const char* uri = webkit_web_view_get_uri(m_web_view);
    const auto page_url = url::parse(uri ? uri : "");
    if (!page_url) return;
    for (const auto& plugin : m_state.plugins)
        if (plugin.on_page_load) plugin.on_page_load(*this, event, *page_url);
}

// A page never gets a second web view. What it wants opened in a new window
// goes, from an own page, to the desktop's default handler through the
// open-URL service and its checks; anything else is dropped.
void Window::open_elsewhere(const char* uri) {
    // The check uses the page's committed URL as the caller, so a page that has not committed a
    // URL is judged with an empty origin. check_permission returning a value means refusal, as
    // on_print also reads it.
    static constexpr std::string_view command = "opener.open_url";
    const CallOrigin origin{m_label, m_committed_url, m_committed_url};
    if (!uri || check_permission(m_state.context.grant, m_state.context.config.frontend_url, origin, command))
        return;
    const auto found = m_state.commands.find(command);
    // A command that is absent, or known with a null handler, leaves the request dropped without
    // any message.
    if (found == m_state.commands.end() || !found->second) return;
    const nlohmann::json args = {{"url", uri}};
    // The responder discards both the result and any rejection, so failures of the open-URL
    // command stay silent.
    found->second(CommandCall{args, *this, m_state.context},
                  Responder{[](nlohmann::json) {}, [](std::string) {}});
}

gboolean Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) {
    // Response and other decision types are left to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* window = static_cast<Window*>(data);
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A new-window request is always ignored in this view; only open_elsewhere may pass its URL to
    // the default handler.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        window->open_elsewhere(uri);
        return TRUE;
    }
    if (window->ask_navigation_hooks(uri) == NavigationDecision::refuse) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // FALSE leaves the allowed navigation to WebKit's default decision.
    return FALSE;
}

void Window::on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<Window*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char* uri = webkit_web_view_get_uri(web_view);
        // Recorded before the hooks run so that hooks, open_elsewhere and on_print see the new
        // page's URL; an unparseable URI leaves it empty.
        window->m_committed_url = url::parse(uri ? uri : "");
        window->run_page_load_hooks(PageLoadEvent::committed);
    }
    if (event == WEBKIT_LOAD_FINISHED) window->run_page_load_hooks(PageLoadEvent::finished);
}

GtkWidget* Window::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    static_cast<Window*>(data)->open_elsewhere(
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    // Returning null tells WebKit no new web view was created.
    return nullptr;
}

// A page's print() reaches the web view's print operation, which passes the
// same permission check as a call through the bridge; returning TRUE cancels it.
gboolean Window::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
    const auto& window = *static_cast<Window*>(data);
    const CallOrigin origin{window.m_label, window.m_committed_url, window.m_committed_url};
    const auto& context = window.m_state.context;
    // TRUE when check_permission returns a value, that is when printing is refused for this page.
    return check_permission(context.grant, context.config.frontend_url, origin, "webview.print").has_value();
}

void Window::on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    // Disconnects every handler that carries this Window as data, on the web view and on its
    // content manager, so no signal reaches the Window after it leaves state.windows.
    g_signal_handlers_disconnect_by_data(window->m_web_view, window);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window->m_web_view),
                                         window);
    auto& windows = window->m_state.windows;
    // Uses m_label, so it runs before the window is erased from state.windows.
    window->m_state.registry.remove(window->m_label);
    std::erase_if(windows, [&](const auto& each) { return each.get() == window; });
}

}  // namespace shell
