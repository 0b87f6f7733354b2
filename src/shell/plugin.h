#pragma once

// What a plugin of the desktop shell is made of. This header is the shell's
// interface to the program's own code and includes no GTK or WebKit header,
// so the portable core can build against it.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace shell {

// A window's web view, as hooks see it. Called on the main thread only.
class WebView {
public:
    virtual ~WebView() = default;
    virtual const std::string& window_label() const = 0;
    // Runs `script` in the page's main world; failures are discarded.
    virtual void evaluate_script(std::string_view script) = 0;
    virtual void navigate(const url::Url& target) = 0;
};

enum class NavigationDecision { allow, refuse };
enum class PageLoadEvent { committed, finished };

using NavigationHook = std::function<NavigationDecision(WebView&, const url::Url&)>;
using PageLoadHook = std::function<void(WebView&, PageLoadEvent, const url::Url&)>;

// A page script injected at document start into the top-level document of
// every page of the main window.
struct PageScript {
    std::string name;
    std::string source;
};

// How a native operation answers a page: exactly one of the two, once, on
// the main thread, now or later.
struct Responder {
    std::function<void(nlohmann::json value)> resolve;
    std::function<void(std::string error)> reject;
};

struct AppContext;

// One call from a page that passed the permission check. Valid only during
// the handler's own call: an operation that answers later copies what it needs.
struct CommandCall {
    const nlohmann::json& args;
    WebView& web_view;
    const AppContext& context;  // the grant's service scopes, the app's identity
};

using CommandHandler = std::function<void(const CommandCall& call, Responder responder)>;

// A native operation that pages may call through the bridge by its name,
// "<service>.<operation>". A command without a handler is known but not
// available in this build.
struct Command {
    std::string name;
    CommandHandler handler;
};

struct Plugin {
    std::string name;
    NavigationHook on_navigation;  // empty: allows every navigation
    PageLoadHook on_page_load;     // empty: nothing to do
    // Injected into pages after the bridge's channel and before its global.
    std::vector<PageScript> page_scripts;
    // Injected after the bridge global exists; they add the plugin's namespace.
    std::vector<PageScript> bridge_namespaces;
    std::vector<Command> commands;
};

}  // namespace shell
