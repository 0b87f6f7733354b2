#include "app/navigation_policy.h"

#include <gtest/gtest.h>

#include "support/fake_web_view.h"

namespace {

using shell::NavigationDecision;

struct NavigationCase {
    const char* url;
    NavigationDecision expected;
};

constexpr auto allow = NavigationDecision::allow;
constexpr auto refuse = NavigationDecision::refuse;

const NavigationCase navigation_cases[] = {
    // The product domain and anything below it, at any depth.
    {"https://quorvi.app/", allow},
    {"https://QUORVI.App/", allow},  // special schemes lower-case the host
    {"https://app.quorvi.app/x", allow},
    {"https://a.b.c.quorvi.app:8443/x?y#z", allow},
    {"https://quorvi.app/app#access_token=A&refresh_token=B", allow},
    {"ftp://quorvi.app/", allow},             // the scheme plays no part
    {"https://evil.com@quorvi.app/", allow},  // userinfo is not the host
    // Loopback by name and by every IPv4 form that serialises to 127.0.0.1.
    {"http://localhost:19543/auth/callback", allow},
    {"http://127.0.0.1:8080/", allow},
    {"http://2130706433/", allow},
    {"http://0x7f.1/", allow},
    {"http://0177.1/", allow},
    {"http://[::1]/", refuse},
    // Sign-in providers and the authentication backend: hosts below them only.
    {"https://project.supabase.co/auth/v1", allow},
    {"https://project.supabase.com/", allow},
    {"https://supabase.co/", refuse},
    {"https://supabase.com/", refuse},
    {"https://accounts.google.com/o/oauth2", allow},
    {"https://www.google.com/", allow},
    {"https://google.com/", refuse},
    {"https://oauth2.googleapis.com/", allow},
    {"https://googleapis.com/", refuse},
    {"https://ssl.gstatic.com/", allow},
    {"https://appleid.apple.com/", allow},
    {"https://apple.com/", refuse},
    // Look-alikes and URL-confusion forms.
    {"https://quorvi.app@evil.com/", refuse},
    {"https://evil.com\\@quorvi.app/", refuse},
    {"https://evil.com#@quorvi.app/", refuse},
    {"https://evil.com?@quorvi.app/", refuse},
    {"https://quorvi.app.evil.com/", refuse},
    {"https://evilquorvi.app/", refuse},
    {"https://quorvi.app./", refuse},
    {"https://quorvi%2Eapp.evil.com/", refuse},
    {"https://quorvi\u3002app.evil.com/", refuse},
    {"https://quorv\u0456.app/", refuse},  // Cyrillic i, compared in punycode
    {"https://example.com/", refuse},
    // URLs without a host.
    {"about:blank", refuse},
    {"data:text/html,<p>hi</p>", refuse},
    {"blob:https://quorvi.app/1b9d6bcd", refuse},
    {"file:///etc/passwd", refuse},
    // Non-special schemes keep the host as written, and the match is case-sensitive.
    {"quorvi://quorvi.app/", allow},
    {"quorvi://QUORVI.APP/", refuse},
    {"custom://LOCALHOST/", refuse},
};

TEST(NavigationPolicy, DecidesByHostAndLogsEachRefusal) {
    for (const auto& test : navigation_cases) {
        const auto target = url::parse(test.url);
        ASSERT_TRUE(target) << test.url;
        FakeWebView web_view;
        testing::internal::CaptureStdout();
        const auto decision = guard_navigation(web_view, *target);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(decision, test.expected) << test.url;
        const std::string expected_output =
            test.expected == refuse ? "[Quorvi] Blocked navigation to: " + target->href() + "\n" : "";
        EXPECT_EQ(output, expected_output) << test.url;
        EXPECT_TRUE(web_view.navigations.empty() && web_view.scripts.empty());
    }
}

TEST(NavigationPolicy, HostAllowedComparesBytesExactly) {
    EXPECT_TRUE(host_allowed("quorvi.app"));
    EXPECT_FALSE(host_allowed(""));
    EXPECT_FALSE(host_allowed(".quorvi.app."));
    EXPECT_TRUE(host_allowed(".quorvi.app"));  // an empty label still ends in ".quorvi.app"
    EXPECT_FALSE(host_allowed("Quorvi.app"));
    EXPECT_FALSE(host_allowed("localhost:19543"));
    EXPECT_FALSE(host_allowed(" quorvi.app"));
}

}  // namespace
