/*
 * Tests that the sign-in override script is evaluated on both the committed and finished load
 * events of a page whose serialised URL contains the lower-case product domain, and that the
 * script text carries its callback address.
 */
#include "app/oauth_override.h"

#include <gtest/gtest.h>

#include "support/fake_web_view.h"

namespace {

TEST(OAuthOverride, EvaluatesInPagesWhoseAddressHoldsTheProductDomain) {
    const struct {
        const char* page;
        bool evaluated;
    } cases[] = {
        {"https://quorvi.app/", true},
        {"https://app.quorvi.app/login", true},
        {"https://QUORVI.APP/", true},  // the serialised host is lower case
        {"https://accounts.google.com/?next=https://quorvi.app/", true},
        {"https://accounts.google.com/#quorvi.app", true},
        {"https://accounts.google.com/?next=QUORVI.APP", false},
        {"https://accounts.google.com/Quorvi.App", false},
        {"https://quorvi.ap/", false},
        {"about:blank", false},
    };
    // The match is case-sensitive on the serialised URL: parsing lower-cases only the host of a
    // special scheme, so an upper-case domain in a query or path does not match.
    for (const auto& test : cases) {
        FakeWebView web_view;
        inject_oauth_override(web_view, shell::PageLoadEvent::committed, *url::parse(test.page));
        inject_oauth_override(web_view, shell::PageLoadEvent::finished, *url::parse(test.page));
        // Two load events per page, so a matching page gets exactly two evaluations of the same
        // script.
        EXPECT_EQ(web_view.scripts.size(), test.evaluated ? 2u : 0u) << test.page;
        for (const auto& script : web_view.scripts) EXPECT_EQ(script, oauth_override_script());
    }
}

TEST(OAuthOverride, TheScriptCarriesTheCallbackPort) {
    const std::string& script = oauth_override_script();
    EXPECT_NE(script.find("\"http://localhost:19543/auth/callback\""), std::string::npos);
    // No {{ remains, so no template placeholder was left unfilled.
    EXPECT_EQ(script.find("{{"), std::string::npos);
}

}  // namespace
