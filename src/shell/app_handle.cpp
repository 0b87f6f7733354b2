/*
 * Implements the handles that other threads use, on top of GTK. The registry maps window labels to
 * handles, and each handle holds only a weak reference to its web view. The app handle finds
 * windows through that registry. Navigation and exit requests are packed into heap records and
 * passed to the default main context with g_main_context_invoke_full, whose destroy notify frees
 * each record after its callback has run. The registry's mutex lets other threads look up windows
 * while the main thread adds and removes them.
 */
#include "shell/gtk_shell.h"

namespace shell {
namespace {

// A weak reference to a web view, safe to drop on any thread.
struct WebViewRef {
    explicit WebViewRef(WebKitWebView* web_view) { g_weak_ref_init(&weak, web_view); }
    ~WebViewRef() { g_weak_ref_clear(&weak); }
    GWeakRef weak;
};

struct PendingNavigation {
    std::shared_ptr<WebViewRef> web_view;
    std::string uri;
};

class GtkWindowHandle : public WindowHandle {
public:
    GtkWindowHandle(std::string label, WebKitWebView* web_view)
        : m_label(std::move(label)), m_web_view(std::make_shared<WebViewRef>(web_view)) {}

    const std::string& label() const override { return m_label; }

    void navigate(const url::Url& target) override {
        // The record shares the WebViewRef, so the weak reference stays valid until the callback
        // runs, even if this handle is dropped first.
        auto* pending = new PendingNavigation{m_web_view, target.href()};
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                const auto* pending = static_cast<PendingNavigation*>(data);
                // g_weak_ref_get returns a new strong reference, or null once the view has been
                // finalized, so a navigation to a window that has closed is silently dropped.
                if (auto* web_view = static_cast<WebKitWebView*>(g_weak_ref_get(&pending->web_view->weak))) {
                    webkit_web_view_load_uri(web_view, pending->uri.c_str());
                    g_object_unref(web_view);
                }
                return G_SOURCE_REMOVE;
            },
            pending, [](gpointer data) { delete static_cast<PendingNavigation*>(data); });
    }

private:
    std::string m_label;
    std::shared_ptr<WebViewRef> m_web_view;
};

class GtkAppHandle : public AppHandle {
public:
    explicit GtkAppHandle(ShellState& state) : m_state(state) {}

    std::shared_ptr<WindowHandle> get_window(std::string_view label) const override {
        return m_state.registry.find(label);
    }

    void exit(int code) const override {
        struct Request {
            ShellState* state;
            int code;
        };
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                const auto* request = static_cast<Request*>(data);
                // The code is stored before quitting so that Application::run can read it once
                // g_application_run returns.
                request->state->exit_code = request->code;
                g_application_quit(G_APPLICATION(request->state->gtk_app));
                return G_SOURCE_REMOVE;
            },
            new Request{&m_state, code}, [](gpointer data) { delete static_cast<Request*>(data); });
    }

private:
    // The shell state lives until the process ends, so other threads may keep it.
    ShellState& m_state;
};

}  // namespace

void WindowRegistry::add(const std::string& label, WebKitWebView* web_view) {
    const std::lock_guard lock(m_mutex);
    // Adding a second window with the same label replaces the earlier handle.
    m_windows[label] = std::make_shared<GtkWindowHandle>(label, web_view);
}

void WindowRegistry::remove(const std::string& label) {
    const std::lock_guard lock(m_mutex);
    m_windows.erase(label);
}

std::shared_ptr<WindowHandle> WindowRegistry::find(std::string_view label) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_windows.find(label);
    return found == m_windows.end() ? nullptr : found->second;
}

SharedAppHandle make_app_handle(ShellState& state) {
    return std::make_shared<GtkAppHandle>(state);
}

}  // namespace shell
