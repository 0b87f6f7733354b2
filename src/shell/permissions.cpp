#include "shell/permissions.h"

#include <glib.h>

#include <algorithm>

namespace shell {

bool is_own_page(const url::Url& page, const url::Url& frontend_url) {
    return page.scheme == frontend_url.scheme && page.host == frontend_url.host &&
           page.port == frontend_url.port;
}

bool glob_matches(std::string_view pattern, std::string_view text) {
    // Iterative matching with one backtrack point for the last '*'.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p, ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string not_allowed_by_acl(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::optional<std::string> check_permission(const Grant& grant, const url::Url& frontend_url,
                                            const CallOrigin& origin, std::string_view command) {
    const bool granted =
        std::find(grant.permissions.begin(), grant.permissions.end(), command) != grant.permissions.end();
    // The page that made the call must be an own page, and so must the page the
    // window shows, so a call still in flight from a page that is going away is
    // judged by that page.
    const auto own = [&](const std::optional<url::Url>& page) {
        return page && is_own_page(*page, frontend_url);
    };
    const bool own_pages = !grant.own_pages_only || (own(origin.committed_page) && own(origin.calling_page));
    const bool window_matches =
        std::any_of(grant.windows.begin(), grant.windows.end(),
                    [&](const std::string& pattern) { return glob_matches(pattern, origin.window_label); });
    if (granted && own_pages && window_matches) return std::nullopt;
    return not_allowed_by_acl(command);
}

std::optional<std::string> check_open_url(const std::vector<std::string>& scope, std::string_view url,
                                          bool names_a_program) {
    const bool in_scope =
        std::any_of(scope.begin(), scope.end(), [&](const std::string& p) { return glob_matches(p, url); });
    if (in_scope && !names_a_program) return std::nullopt;
    return "Not allowed to open url " + std::string(url) + (names_a_program ? " with a program" : "");
}

namespace {

// \w as Unicode defines it: alphabetic, marks, decimal digits, connector
// punctuation and the joiners.
bool is_word_character(gunichar c) {
    static constexpr GUnicodeType word_types[] = {
        G_UNICODE_LOWERCASE_LETTER, G_UNICODE_UPPERCASE_LETTER,    G_UNICODE_TITLECASE_LETTER,
        G_UNICODE_MODIFIER_LETTER,  G_UNICODE_OTHER_LETTER,        G_UNICODE_LETTER_NUMBER,
        G_UNICODE_SPACING_MARK,     G_UNICODE_ENCLOSING_MARK,      G_UNICODE_NON_SPACING_MARK,
        G_UNICODE_DECIMAL_NUMBER,   G_UNICODE_CONNECT_PUNCTUATION,
    };
    const GUnicodeType type = g_unichar_type(c);
    return std::find(std::begin(word_types), std::end(word_types), type) != std::end(word_types) ||
           c == 0x200C || c == 0x200D;
}

}  // namespace

bool shell_open_allowed(std::string_view text) {
    const std::string owned(text);
    if (!g_utf8_validate(owned.c_str(), static_cast<gssize>(owned.size()), nullptr)) return false;
    std::size_t prefix = 0;
    for (const std::string_view scheme : {"mailto:", "tel:", "http://", "https://"})
        if (text.starts_with(scheme)) prefix = scheme.size();
    if (prefix == 0) return false;
    // One word character, then at least one more character; '.' matches
    // anything but a line feed.
    const char* rest = owned.c_str() + prefix;
    const char* end = owned.c_str() + owned.size();
    if (rest == end || !is_word_character(g_utf8_get_char(rest))) return false;
    rest = g_utf8_next_char(rest);
    if (rest == end) return false;
    return std::find(rest, end, '\n') == end;
}

}  // namespace shell
