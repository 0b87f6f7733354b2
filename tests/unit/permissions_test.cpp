/*
 * Tests the shell's permission checks against the frontend URL and the grant that
 * build_app_context produces: same-origin page detection, whole-text glob matching, the command
 * check and the scopes for opening URLs and shell targets. The command check combines the window
 * label, the window's committed URL, the calling page's URL and the command name, and each case
 * changes one of them.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include "app/app_context.h"

namespace {

// Parsed once at start-up; the dereference depends on this literal parsing.
const url::Url frontend = *url::parse("https://quorvi.app/");

// Own means the same scheme, host and port: an explicit 443, userinfo, path and host case do not
// matter, while http, another port or a subdomain do, and a blob URL is not own even though it
// wraps the frontend origin.
TEST(Permissions, OwnPagesShareSchemeHostAndPortWithTheFrontend) {
    const struct {
        const char* page;
        bool own;
    } cases[] = {
        {"https://quorvi.app/", true},
        {"https://quorvi.app:443/app?x#y", true},
        {"https://user:pw@quorvi.app/deep/path", true},
        {"https://QUORVI.app/", true},
        {"http://quorvi.app/", false},
        {"https://quorvi.app:8443/", false},
        {"https://app.quorvi.app/", false},
        {"https://accounts.google.com/", false},
        {"blob:https://quorvi.app/1234", false},
        {"about:blank", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(shell::is_own_page(*url::parse(test.page), frontend), test.own) << test.page;
}

// A glob must cover the whole text; * matches any run, including an empty one, ? exactly one
// character, and matching is case-sensitive.
TEST(Permissions, GlobsMatchTheWholeText) {
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "mai", false},
        {"main", "Main", false},
        {"*", "", true},
        {"https://*", "https://a/b/c", true},
        {"https://*", "http://a", false},
        {"mailto:*", "mailto:", true},
        {"m?in", "main", true},
        {"*.app/*", "x.app/y/z", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(shell::glob_matches(test.pattern, test.text), test.matches)
            << test.pattern << " ~ " << test.text;
}

TEST(Permissions, CallsNeedAnOwnPageTheMainWindowAndAGrantedCommand) {
    const shell::Grant grant = build_app_context()->grant;
    // The grant's permission count is pinned; adding or removing a permission means updating it.
    EXPECT_EQ(grant.permissions.size(), 107u);
    const auto own = url::parse("https://quorvi.app/app");
    const auto remote = url::parse("https://accounts.google.com/");
    const struct {
        const char* label;
        std::optional<url::Url> committed, calling;
        const char* command;
        bool allowed;
    } cases[] = {
        {"main", own, own, "opener.open_url", true},
        {"main", own, own, "shell.open", true},
        {"main", own, own, "window.inner_size", true},
        {"main", own, own, "notification.notify", true},
        {"main", own, own, "window.set_size", false},
        {"main", own, own, "window.close", false},
        {"main", own, own, "opener.open_path", false},
        {"main", own, own, "shell.execute", false},
        {"main", own, own, "webview.print", false},
        {"main", own, own, "unknown.command", false},
        {"main", remote, remote, "opener.open_url", false},
        {"main", remote, own, "opener.open_url", false},  // the window has moved on
        {"main", own, remote, "opener.open_url", false},  // the call came from the page before
        {"main", std::nullopt, own, "opener.open_url", false},
        {"second", own, own, "opener.open_url", false},
    };
    // The committed URL and the calling URL must both be own pages and the label must be main, so
    // a window that moved on, a call from the previous page or a second window is refused.
    for (const auto& test : cases) {
        const auto refusal = shell::check_permission(
            grant, frontend, {test.label, test.committed, test.calling}, test.command);
        EXPECT_EQ(!refusal, test.allowed) << test.command << " from " << test.label;
        if (refusal) {
            // Every refusal, whatever its cause, carries the same message naming the command.
            EXPECT_EQ(*refusal, std::string("Command ") + test.command + " not allowed by ACL");
        }
    }
}

TEST(Permissions, TheOpeningServicesKeepToTheirScopes) {
    const auto scope = build_app_context()->grant.open_url_scope;
    // A false result means no refusal: https, http, mailto and tel URLs pass, while the list
    // below, upper-case HTTPS and a bare path included, is refused with the URL quoted.
    for (const char* url : {"https://example.org/", "http://x", "mailto:a@b.c", "tel:+1"})
        EXPECT_FALSE(shell::check_open_url(scope, url, false)) << url;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x/", "HTTPS://x/", "/etc"})
        EXPECT_EQ(shell::check_open_url(scope, url, false), "Not allowed to open url " + std::string(url));
    // With the third argument set to true even an allowed URL is refused, and the message may
    // continue after the URL.
    EXPECT_TRUE(shell::check_open_url(scope, "https://example.org/", true)
                    ->starts_with("Not allowed to open url https://example.org/"));

    const struct {
        const char* text;
        bool allowed;
    } shell_cases[] = {
        {"https://example.org", true},
        {"http://a.b", true},
        {"mailto:someone@example.org", true},
        {"tel:12", true},
        {"https://\u00fcber.example", true},
        {"https://_x", true},
        {"https://-x.example", false},
        {"tel:1", false},
        {"tel:", false},
        {"https://", false},
        {"https://a", false},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"HTTPS://example.org", false},
        {"ftp://example.org", false},
        {"https://a.b\nrm -rf /", false},
        {"mailto:.x", false},
    };
    // The table pins edge cases: a one-letter host fails where _x and a.b pass, a host cannot
    // start with a hyphen, tel:1 fails where tel:12 passes, a non-ASCII host passes, and an
    // embedded newline refuses the whole text.
    for (const auto& test : shell_cases)
        EXPECT_EQ(shell::shell_open_allowed(test.text), test.allowed) << test.text;
}

}  // namespace
