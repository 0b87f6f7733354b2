#pragma once

// The compiled-in application context: what the shell is built from. It is
// made once at start-up and never changes afterwards.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/plugin.h"
#include "shell/semver.h"
#include "url/url.h"

namespace shell {

enum class Appearance { follow_system, light, dark };

// One window to create at start-up. Sizes are logical pixels.
struct WindowConfig {
    std::string label;
    bool create_at_startup = true;
    std::string content;  // relative to the frontend URL; "index.html" means the frontend URL itself
    std::string title;
    double width = 800, height = 600;
    std::optional<double> min_width, min_height;
    std::optional<double> max_width, max_height;
    std::optional<double> x, y;  // none: the system places the window
    bool centred = false;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool fullscreen = false, maximized = false;
    bool visible = true, focused = true, focusable = true;
    bool decorations = true, shadow = true, transparent = false;
    bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
    bool content_protected = false, skip_taskbar = false;
    bool hidden_title = false, accept_first_mouse = false;
    Appearance appearance = Appearance::follow_system;
    bool drag_drop_handling = true;
    bool link_previews = true;
    bool zoom_hotkeys = false;
    bool private_browsing = false;
    bool javascript = true;
};

struct Identity {
    std::optional<std::string> product_name;
    std::optional<std::string> version;
    std::string identifier;
};

struct Config {
    Identity identity;
    std::vector<WindowConfig> windows;
    url::Url frontend_url;
    bool page_bridge = true;
    bool freeze_prototype = false;
    std::optional<std::string> content_security_policy;
    std::vector<std::string> bundle_icons;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct Icon {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// Which native operations a window's pages may call.
struct Grant {
    std::string identifier;
    std::vector<std::string> windows;  // window label patterns
    bool own_pages_only = true;
    std::vector<std::string> permissions;     // command names
    std::vector<std::string> open_url_scope;  // glob patterns over the whole URL
};

// The page bridge's own scripts, injected around the plugins' scripts.
struct BridgeScripts {
    std::string relay;      // the shell's isolated script world: the only way to the native handler
    std::string internals;  // the page's world, first: the invoke channel
    std::string shell_own;  // after the plugins' page scripts: the print routing
    std::string global;     // before the plugins' namespaces: the bridge global
};

// The bridge scripts that the shell ships.
BridgeScripts bridge_scripts();

struct AppContext {
    Config config;
    PackageInfo package_info;
    Icon default_window_icon;
    Grant grant;
    BridgeScripts page_scripts;
};

// The URL a window loads: its content path resolved against the frontend URL,
// where "index.html" stands for the frontend URL itself.
std::optional<url::Url> resolve_content_url(const url::Url& frontend_url, const std::string& content);

}  // namespace shell
