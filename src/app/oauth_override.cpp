/*
 * Builds the sign-in override script once, with the callback port written into its placeholder,
 * and runs it in pages whose address mentions the product domain.
 */
#include "app/oauth_override.h"

#include "app/settings.h"
#include "embedded.h"

const std::string& oauth_override_script() {
    // Built on the first call only, and the static's initialisation is thread-safe; only the first
    // placeholder is replaced.
    static const std::string script = [] {
        static constexpr std::string_view hole = "{{CALLBACK_PORT}}";
        std::string text(embedded::oauth_override);
        text.replace(text.find(hole), hole.size(), std::to_string(settings::callback_port));
        return text;
    }();
    return script;
}

void inject_oauth_override(shell::WebView& web_view, shell::PageLoadEvent, const url::Url& page) {
    // Case-sensitive on purpose: a serialised URL's scheme and host are already lower case.
    if (page.href().find(settings::product_domain) == std::string::npos) return;
    web_view.evaluate_script(oauth_override_script());
}
