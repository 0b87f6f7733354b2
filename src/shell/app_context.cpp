#include "shell/app_context.h"

namespace shell {

std::optional<url::Url> resolve_content_url(const url::Url& frontend_url, const std::string& content) {
    if (content == "index.html") return frontend_url;
    return url::parse(content, &frontend_url);
}

}  // namespace shell
