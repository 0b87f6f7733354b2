/*
 * Resolves a window's content path into the URL it loads, where "index.html" stands for the
 * frontend URL itself, and copies the embedded bridge scripts into strings.
 */
#include "shell/app_context.h"

#include "embedded.h"

namespace shell {

std::optional<url::Url> resolve_content_url(const url::Url& frontend_url, const std::string& content) {
    if (content == "index.html") return frontend_url;
    return url::parse(content, &frontend_url);
}

BridgeScripts bridge_scripts() {
    return {std::string(embedded::bridge_relay), std::string(embedded::bridge_internals),
            std::string(embedded::print), std::string(embedded::bridge_global)};
}

}  // namespace shell
