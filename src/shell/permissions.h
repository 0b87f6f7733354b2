#pragma once

// Who may call which native operation: the own-page test, the window-label
// patterns and the command list of a grant, and the scopes of the two
// opening services.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.h"
#include "url/url.h"

namespace shell {

// A page is one of the application's own when it has the scheme, host and
// port of the frontend URL.
bool is_own_page(const url::Url& page, const url::Url& frontend_url);

// A glob over the whole text: '*' matches any run of characters, '/' included;
// '?' matches one character.
bool glob_matches(std::string_view pattern, std::string_view text);

struct CallOrigin {
    std::string window_label;
    // The document that was committed in the window when the call arrived,
    // and the document that the calling script runs in.
    std::optional<url::Url> committed_page;
    std::optional<url::Url> calling_page;
};

// Nothing when the call is allowed; otherwise the error text for the page.
std::optional<std::string> check_permission(const Grant& grant, const url::Url& frontend_url,
                                            const CallOrigin& origin, std::string_view command);

std::string not_allowed_by_acl(std::string_view command);

// The open-URL service's own check: nothing when `url` may be opened.
std::optional<std::string> check_open_url(const std::vector<std::string>& scope, std::string_view url,
                                          bool names_a_program);

// The shell-open service's validation: the whole text must match
// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ with Unicode word characters.
bool shell_open_allowed(std::string_view text);

}  // namespace shell
