#pragma once

// Keeps the web view on the product's own hosts, the loopback host, the
// sign-in providers and the authentication backend.

#include <string_view>

#include "shell/plugin.h"
#include "url/url.h"

// True when `host` (as the URL parser serialises it) is on the allow-list.
// Byte-for-byte and case-sensitive; allocates nothing.
bool host_allowed(std::string_view host);

// The navigation hook: allows navigations to allowed hosts, and refuses the
// rest with a line on standard output.
shell::NavigationDecision guard_navigation(shell::WebView& web_view, const url::Url& target);
