#pragma once

// What a plugin of the desktop shell is made of. This header is the shell's
// interface to the program's own code and includes no GTK or WebKit header,
// so the portable core can build against it.

#include <functional>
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

struct Plugin {
    std::string name;
    NavigationHook on_navigation;  // empty: allows every navigation
    PageLoadHook on_page_load;     // empty: nothing to do
    std::vector<PageScript> page_scripts;
};

}  // namespace shell
