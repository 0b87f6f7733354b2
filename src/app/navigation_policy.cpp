/*
 * Decides which hosts the web view may load, using a fixed list of eleven rules, each either an
 * exact host or any host below a domain. host_allowed walks the rules in order and stops at the
 * first match. guard_navigation applies it to the target's host and logs the full address of each
 * refused navigation.
 */
#include "app/navigation_policy.h"

#include <array>
#include <cstdio>

#include "app/settings.h"

namespace {

enum class Match { exact, subdomain };

struct Rule {
    Match match;
    std::string_view host;
};

// Exact and subdomain rules for one domain are listed separately, because a subdomain rule does
// not match the bare domain.
constexpr std::array<Rule, 11> allow_list{{
    {Match::exact, settings::product_domain},
    {Match::subdomain, settings::product_domain},
    {Match::exact, "localhost"},
    {Match::exact, "127.0.0.1"},
    {Match::subdomain, settings::auth_backend_domains[0]},
    {Match::subdomain, settings::auth_backend_domains[1]},
    {Match::exact, settings::google_account_host},
    {Match::subdomain, settings::google_domain},
    {Match::subdomain, settings::google_api_domain},
    {Match::subdomain, settings::google_static_domain},
    {Match::subdomain, settings::apple_domain},
}};

// True when `host` ends with "." followed by `domain`; `domain` alone does not match.
bool is_below(std::string_view host, std::string_view domain) {
    // Example: host "app.example.com" with domain "example.com" has '.' at index 15-11-1 = 3 and
    // matches, while "badexample.com" has 'd' there and does not.
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

bool host_allowed(std::string_view host) {
    for (const Rule& rule : allow_list) {
        if (rule.match == Match::exact ? host == rule.host : is_below(host, rule.host)) return true;
    }
    return false;
}

shell::NavigationDecision guard_navigation(shell::WebView& /*web_view*/, const url::Url& target) {
    // A target without a host is checked as the empty string.
    if (host_allowed(target.host ? std::string_view(*target.host) : std::string_view())) {
        return shell::NavigationDecision::allow;
    }
    std::printf("[Quorvi] Blocked navigation to: %s\n", target.href().c_str());
    std::fflush(stdout);
    return shell::NavigationDecision::refuse;
}
