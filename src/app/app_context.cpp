/*
 * Fills a shell::AppContext entirely from compile-time settings: identity, the single main window,
 * the frontend URL, bundle icons, package info with a parsed semantic version, the permission
 * grant, the bridge scripts and the default icon. The two parse steps are the only ways to fail,
 * and each returns nothing; everything else is copied.
 */
#include "app/app_context.h"

#include "app/settings.h"

namespace {

// Copies any range whose elements convert to std::string, such as an array of string views, into a
// new vector.
template <typename Strings>
std::vector<std::string> to_strings(const Strings& values) {
    return {values.begin(), values.end()};
}

// Copies the label, content, title and sizes from settings; any other WindowConfig fields keep
// their defaults.
shell::WindowConfig main_window() {
    shell::WindowConfig window;
    window.label = settings::main_window_label;
    window.content = settings::main_window_content;
    window.title = settings::main_window_title;
    window.width = settings::main_window_width;
    window.height = settings::main_window_height;
    window.min_width = settings::main_window_min_width;
    window.min_height = settings::main_window_min_height;
    return window;
}

}  // namespace

std::optional<shell::AppContext> build_app_context() {
    shell::AppContext context;
    shell::Config& config = context.config;
    config.identity = {std::string(settings::product_name), std::string(settings::version),
                       std::string(settings::identifier)};
    config.windows = {main_window()};

    // Parsed before the version, so a bad URL returns nothing without the version being looked at.
    const auto frontend_url = url::parse(settings::frontend_url);
    if (!frontend_url) return std::nullopt;
    config.frontend_url = *frontend_url;
    config.bundle_icons = to_strings(settings::bundle_icons);

    const auto version = shell::parse_semantic_version(settings::version);
    if (!version) return std::nullopt;
    context.package_info = {std::string(settings::package_display_name), *version,
                            std::string(settings::authors), std::string(settings::description),
                            std::string(settings::package_name)};

    context.grant = {std::string(settings::grant_identifier), to_strings(settings::grant_windows),
                     settings::grant_local_pages_only, to_strings(settings::grant_permissions),
                     to_strings(settings::grant_open_url_scope)};

    context.page_scripts = shell::bridge_scripts();
    const auto& pixels = settings::default_window_icon_rgba;
    // The icon is given as 32 by 32 pixels, with its RGBA bytes copied from settings.
    context.default_window_icon = {32, 32, {pixels.begin(), pixels.end()}};
    return context;
}
