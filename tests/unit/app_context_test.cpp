/*
 * Checks the configuration and context that build_app_context returns against pinned values, then
 * checks how a window's content path resolves against the frontend URL. The first test reads one
 * built context and walks its config, its single window, the package metadata, the default icon
 * and the permission grant in turn. Any change to the shipped configuration has to be mirrored
 * here.
 */
#include "app/app_context.h"

#include <gtest/gtest.h>

namespace {

TEST(AppContext, HoldsTheConfiguredValues) {
    const auto context = build_app_context();
    ASSERT_TRUE(context);
    const shell::Config& config = context->config;

    EXPECT_EQ(config.identity.product_name, "Quorvi");
    EXPECT_EQ(config.identity.version, "0.1.1");
    EXPECT_EQ(config.identity.identifier, "com.quorvi.app");
    EXPECT_EQ(config.frontend_url.href(), "https://quorvi.app/");
    EXPECT_TRUE(config.page_bridge);
    EXPECT_FALSE(config.freeze_prototype);
    EXPECT_FALSE(config.content_security_policy);
    EXPECT_EQ(config.bundle_icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));

    ASSERT_EQ(config.windows.size(), 1u);
    const shell::WindowConfig& window = config.windows[0];
    EXPECT_EQ(window.label, "main");
    // The title is compared with the dereferenced product name, so this line also needs that
    // optional name to be set.
    EXPECT_EQ(window.title, *config.identity.product_name);
    EXPECT_EQ(window.content, "index.html");
    EXPECT_EQ(window.width, 1200);
    EXPECT_EQ(window.height, 800);
    EXPECT_EQ(window.min_width, 800);
    EXPECT_EQ(window.min_height, 600);
    // All optional bounds and positions must be unset; the combined check says that one of them is
    // set but not which.
    EXPECT_FALSE(window.max_width || window.max_height || window.x || window.y);
    EXPECT_FALSE(window.centred || window.maximized || window.fullscreen || window.zoom_hotkeys);
    EXPECT_TRUE(window.resizable && window.visible && window.focused && window.decorations && window.shadow);

    const shell::PackageInfo& package = context->package_info;
    EXPECT_EQ(package.name, "Quorvi");
    EXPECT_EQ(package.description, "Quorvi - Mindmap task manager");
    EXPECT_EQ(package.package_name, "quorvi-desktop");
    EXPECT_FALSE(package.authors.empty());
    EXPECT_EQ(package.version.major, 0u);
    EXPECT_EQ(package.version.minor, 1u);
    EXPECT_EQ(package.version.patch, 1u);

    EXPECT_EQ(context->default_window_icon.width, 32u);
    EXPECT_EQ(context->default_window_icon.height, 32u);
    // A 32 by 32 icon with four bytes per pixel gives 32 * 32 * 4 = 4096 bytes of RGBA data.
    EXPECT_EQ(context->default_window_icon.rgba.size(), 4096u);

    EXPECT_EQ(context->grant.windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(context->grant.own_pages_only);
}

TEST(AppContext, ResolvesWindowContentAgainstTheFrontendUrl) {
    const auto frontend = *url::parse("https://quorvi.app/");
    const struct {
        const char* content;
        const char* expected;
    } cases[] = {
        {"index.html", "https://quorvi.app/"},
        {"about.html", "https://quorvi.app/about.html"},
        {"app/index.html", "https://quorvi.app/app/index.html"},
        {"../x?y#z", "https://quorvi.app/x?y#z"},
        {"https://other.example/", "https://other.example/"},
    };
    // index.html resolves to the frontend root itself rather than to /index.html, while other
    // relative paths, dot segments and absolute URLs resolve the usual URL way; ../ cannot climb
    // above the root.
    for (const auto& test : cases) {
        const auto resolved = shell::resolve_content_url(frontend, test.content);
        ASSERT_TRUE(resolved) << test.content;
        EXPECT_EQ(resolved->href(), test.expected) << test.content;
    }
    // An unclosed IPv6 bracket cannot be parsed, so resolution gives no URL at all.
    EXPECT_FALSE(shell::resolve_content_url(frontend, "https://[broken/"));
}

}  // namespace
