#pragma once

// What the GTK back end of the shell shares between its files. Nothing
// outside src/shell includes this header.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/application.h"

namespace shell {

class Window;

// Windows by label, readable from any thread.
class WindowRegistry {
public:
    void add(const std::string& label, WebKitWebView* web_view);
    void remove(const std::string& label);
    std::shared_ptr<WindowHandle> find(std::string_view label) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<WindowHandle>, std::less<>> m_windows;
};

struct ShellState {
    AppContext context;
    std::vector<Plugin> plugins;
    // Every native operation the shell knows, by command name: its own and the plugins'.
    std::map<std::string, CommandHandler, std::less<>> commands;
    SetupHook setup;
    RunCallback run_callback;
    GtkApplication* gtk_app = nullptr;
    WebKitWebContext* web_context = nullptr;
    WindowRegistry registry;
    std::vector<std::unique_ptr<Window>> windows;
    bool started = false;
    std::optional<std::string> fatal_error;
    int exit_code = 0;
};

SharedAppHandle make_app_handle(ShellState& state);

// One window of the application with its web view; it is deleted when the
// GTK window is destroyed.
class Window : public WebView {
public:
    static Result<Window*> create(ShellState& state, const WindowConfig& config);

    const std::string& window_label() const override { return m_label; }
    void evaluate_script(std::string_view script) override;
    void navigate(const url::Url& target) override;
    GtkWindow* gtk_window() const { return m_window; }
    WebKitWebView* web_view() const { return m_web_view; }
    ShellState& shell() const { return m_state; }
    // The document the window shows: set when a load commits.
    const std::optional<url::Url>& committed_url() const { return m_committed_url; }

private:
    Window(ShellState& state, std::string label) : m_state(state), m_label(std::move(label)) {}
    NavigationDecision ask_navigation_hooks(const char* uri);
    void open_elsewhere(const char* uri);
    void run_page_load_hooks(PageLoadEvent event);

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                     gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer);
    static void on_destroy(GtkWidget*, gpointer);

    ShellState& m_state;
    std::string m_label;
    std::optional<url::Url> m_committed_url;
    GtkWindow* m_window = nullptr;
    WebKitWebView* m_web_view = nullptr;
};

// The shell's own native operations, for the command table.
std::vector<Command> shell_commands(const AppContext& context);

// Puts the page bridge and the plugins' page scripts into a window's pages,
// and answers the bridge's calls after the permission check.
void install_bridge(WebKitUserContentManager* manager, Window& window);

// The menu bar every window gets: the application, File, Edit, View, Window
// and Help menus with their usual shortcuts.
GtkWidget* build_menu_bar(const AppContext& context, GtkWindow* window, WebKitWebView* web_view);

}  // namespace shell
