"""A sign-in that the browser completes reaches the main window: Chromium
opens the callback page on the app's loopback server, the page posts the
fragment, and the window lands on the app URL with it."""

import unittest

from harness import ARTIFACTS, WindowTest, browse, wait_until

CALLBACK = "http://localhost:19543/auth/callback"
NO_TOKENS = "No se recibieron tokens de autenticación"


class SignInCallbackTest(WindowTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        wait_until(lambda: "listening on port 19543" in cls.app.stdout(), 20, "the callback server")
        ARTIFACTS.mkdir(parents=True, exist_ok=True)

    def landed(self, fragment):
        """Waits until the main window shows the app URL with `fragment`: a new
        load, or a fragment change when the window is on the app URL already."""
        href = "https://quorvi.app/app" + fragment
        return self.server.wait_for_report(lambda r: r["event"] in ("loaded", "hashchange") and r["href"] == href)

    def test_a_fragment_without_tokens_shows_the_error_and_posts_nothing(self):
        for fragment in ("", "#", "#error=access_denied&error_description=denied"):
            report = browse({"url": CALLBACK + fragment})
            self.assertEqual(report["shown"], ["error"], fragment)
            self.assertEqual(report["errorMessage"], NO_TOKENS, fragment)
            self.assertEqual(report["posts"], [], fragment)

    def test_a_completed_sign_in_navigates_the_main_window(self):
        fragment = "#access_token=TOKEN-ALPHA&refresh_token=TOKEN-BETA&expires_in=3600&token_type=bearer"
        report = browse({"url": CALLBACK + fragment, "screenshot": str(ARTIFACTS / "callback-page-done.png")})
        self.assertEqual(report["shown"], ["done"])
        self.assertEqual(report["posts"], [{"method": "POST", "body": fragment}])
        self.landed(fragment)
        self.assertEqual(self.server.run_in_page("return location.href"), "https://quorvi.app/app" + fragment)
        self.app.screenshot("window-after-sign-in", self.server)
        output = self.app.stdout() + self.app.stderr()
        self.assertIn(f"[Quorvi] Auth complete, hash length: {len(fragment)}\n", output)
        self.assertIn("[Quorvi] Auth tokens received, injecting into WebView\n", output)
        self.assertNotIn("TOKEN-", output)

    def test_three_completions_navigate_in_the_order_sent(self):
        fragments = [f"#access_token=ORDER-{n}" for n in range(3)]
        for fragment in fragments:
            self.assertEqual(browse({"url": CALLBACK + fragment})["shown"], ["done"])
        loads = []
        for fragment in fragments:
            report = self.landed(fragment)
            loads.append(self.server.reports.index(report))
        self.assertEqual(loads, sorted(loads))

    def test_the_reply_status_does_not_matter_but_a_network_failure_does(self):
        for status in ("404", "500"):
            report = browse({"url": CALLBACK + "#access_token=X", "completion": status})
            self.assertEqual(report["shown"], ["done"], status)
        report = browse({"url": CALLBACK + "#access_token=X", "completion": "abort",
                         "screenshot": str(ARTIFACTS / "callback-page-error.png")})
        self.assertEqual(report["shown"], ["error"])
        self.assertEqual(report["errorMessage"], "Failed to fetch")

    def test_another_origin_cannot_post_a_session(self):
        # A text/plain no-cors POST needs no preflight; the page cannot read
        # the reply, but the browser sees its status.
        report = browse({"url": "https://evil.com/", "evaluate":
                         "fetch('http://localhost:19543/auth/complete', {method: 'POST', mode: 'no-cors', "
                         "body: '#access_token=FORGED'}).then(() => 'sent')"})
        self.assertEqual(report["value"], "sent")
        self.assertEqual(report["completionStatuses"], [403])
        self.assertIn("[Quorvi] Refused an auth completion that did not come from the callback page\n",
                      self.app.stdout())
        self.assertFalse(any("FORGED" in r.get("href", "") for r in self.server.reports))


if __name__ == "__main__":
    unittest.main()
